// Headers of the files that plot: QCustomPlot (which pulls in Qt Print
// Support) on top of the widgets set.
#include "widgets.h"
#include <qcustomplot.h>
