#pragma once

#include <QtCore/QObject>

class BoardSession;
class QWidget;

// Stands in for the all-motors FOC detection dialog until motor detection
// lands: showing it says that the tool is not part of this build.
class DetectAllFocDialog : public QObject
{
    Q_OBJECT

public:
    static void showDialog(BoardSession *kelb, QWidget *parent);
};
