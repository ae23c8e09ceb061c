#include "autoconnectdialog.h"

#include "kelbinterface.h"

#include <QtWidgets/QProgressDialog>

bool AutoconnectDialog::autoconnectWithProgressDialog(KelbInterface *kelb, QWidget *parent)
{
    if (!kelb) {
        return false;
    }

    // A busy indicator only: autoconnect runs its own nested event loops,
    // which keep the dialog painted while the ports are tried.
    QProgressDialog dialog(tr("Autoconnecting..."), QString(), 0, 0, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.show();

    const bool connected = kelb->autoconnect();
    if (!connected) {
        kelb->emitMessageDialog(tr("Autoconnect"),
                                tr("Could not autoconnect. Make sure that the USB cable is plugged in and "
                                   "that the Kelb is powered."),
                                false, false);
    }

    dialog.close();
    return connected;
}
