#include "boardcodeview.h"

#include <QtCore/QCoreApplication>

// The suites that show board code run it in the built program's board-code
// process (a suite's own binary is no such program).
static void useBuiltProgram()
{
    BoardCodeView::setProgram(QStringLiteral(FW_TOOL_PATH));
}
Q_CONSTRUCTOR_FUNCTION(useBuiltProgram)
