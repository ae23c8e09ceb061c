#include "autoconnectdialog.h"

#include "boardsession.h"

#include <QtWidgets/QProgressDialog>

bool AutoconnectDialog::autoconnectWithProgressDialog(BoardSession *kelb, const std::function<bool()> &autoconnect,
                                                      QWidget *parent)
{
    if (!kelb || !autoconnect) {
        return false;
    }

    // A busy indicator only: autoconnect runs its own nested event loops,
    // which keep the dialog painted while the ports are tried.
    QProgressDialog dialog(tr("Autoconnecting..."), QString(), 0, 0, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.show();

    const bool connected = autoconnect();
    if (!connected) {
        kelb->emitMessageDialog(tr("Autoconnect"),
                                tr("Could not autoconnect. Make sure that the USB cable is plugged in and "
                                   "that the Kelb is powered."),
                                false, false);
    }

    dialog.close();
    return connected;
}
