#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>

// Stands before the desktop's URL opener for the schemes a browser, a mail
// program or a file manager takes: a URL that code from a board or a
// package opens (Qt.openUrlExternally, or a program function it calls) is
// refused; the program's own opens go on to the desktop.
class OutsideUrlOpener : public QObject
{
    Q_OBJECT

public:
    // Once, before the first outside code is made; later calls do nothing.
    static void install();
    static QStringList schemes();

public slots:
    void open(const QUrl &url);

private:
    using QObject::QObject;
};
