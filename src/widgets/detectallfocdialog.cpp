/*
 * Passes one notice to the given board session, under the title of the FOC setup, and does nothing
 * when the session is null.
 */
#include "detectallfocdialog.h"

#include "boardsession.h"

void DetectAllFocDialog::showDialog(BoardSession *kelb, QWidget *parent)
{
    Q_UNUSED(parent)
    if (kelb) {
        kelb->emitMessageDialog(tr("Setup motors FOC"),
                                tr("The FOC detection of all motors is not part of this build."), false, false);
    }
}
