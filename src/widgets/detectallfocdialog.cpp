#include "detectallfocdialog.h"

#include "kelbinterface.h"

void DetectAllFocDialog::showDialog(KelbInterface *kelb, QWidget *parent)
{
    Q_UNUSED(parent)
    if (kelb) {
        kelb->emitMessageDialog(tr("Setup motors FOC"),
                                tr("The FOC detection of all motors is not part of this build."), false, false);
    }
}
