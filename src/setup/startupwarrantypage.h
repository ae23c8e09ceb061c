#pragma once

#include "startupacceptpage.h"

// The warranty statement, accepted through the field "warrantyAccept".
class StartupWarrantyPage : public StartupAcceptPage
{
    Q_OBJECT

public:
    explicit StartupWarrantyPage(BoardSession *kelb, QWidget *parent = nullptr)
        : StartupAcceptPage(kelb, QStringLiteral("wizard_startup_warranty"), QStringLiteral("warrantyAccept*"), 3,
                            parent)
    {
    }
};
