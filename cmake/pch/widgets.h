// Headers of the files that draw: all of Qt Widgets on top of the core set.
#include "core.h"
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
