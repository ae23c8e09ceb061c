// Headers of the files that draw: all of Qt Widgets (QCustomPlot pulls it in
// through Qt Print Support) on top of the core set.
#include "core.h"
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
#include <qcustomplot.h>
