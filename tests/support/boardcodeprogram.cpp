#include "boardcodeview.h"
#include "watchscale.h"

#include <QtCore/QCoreApplication>

// The suites that show board code run it in the built program's board-code
// process (a suite's own binary is no such program). On a machine emulated
// instruction by instruction (FW_TEST_WATCH_SCALE, set by the kernel run)
// the process takes that many times longer for everything, loading its
// scene above all: the times it is watched by are given as much room.
static void useBuiltProgram()
{
    BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
    const int scale = kelbtest::watchScale();
    if (scale > 1) {
        BoardCodeView::WatchTimes times = BoardCodeView::watchTimes();
        for (int *ms : {&times.startMs, &times.answerMs, &times.lateMs, &times.lateWindowMs, &times.cpuWindowMs}) {
            *ms *= scale;
        }
        BoardCodeView::setWatchTimes(times);
    }
}
Q_CONSTRUCTOR_FUNCTION(useBuiltProgram)
