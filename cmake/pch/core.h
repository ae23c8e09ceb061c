// Headers nearly every file of the program and its suites parses.
#include <QtCore/QtCore>
#include <QtNetwork/QtNetwork>
#include <QtTest/qsignalspy.h>
#include <QtTest/qtestcase.h>
#include <QtTest/qtestdata.h>
