#pragma once

#include <QtCore/QCoreApplication>

class KelbInterface;
class QWidget;

// A busy dialog while a connection autoconnects.
class AutoconnectDialog
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    // A failure is reported through the connection's message dialog.
    static bool autoconnectWithProgressDialog(KelbInterface *kelb, QWidget *parent);
};
