#pragma once

#include <QtCore/QCoreApplication>

#include <functional>

class BoardSession;
class QWidget;

// A busy dialog while a connection autoconnects.
class AutoconnectDialog
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    // Runs autoconnect (the connection's own) under the dialog; a failure is
    // reported through the session's message dialog.
    static bool autoconnectWithProgressDialog(BoardSession *kelb, const std::function<bool()> &autoconnect,
                                              QWidget *parent);
};
