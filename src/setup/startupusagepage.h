#pragma once

#include "startupacceptpage.h"

// The usage information, accepted through the field "usageAccept".
class StartupUsagePage : public StartupAcceptPage
{
    Q_OBJECT

public:
    explicit StartupUsagePage(BoardSession *kelb, QWidget *parent = nullptr)
        : StartupAcceptPage(kelb, QStringLiteral("wizard_startup_usage"), QStringLiteral("usageAccept*"), 2, parent)
    {
    }
};
