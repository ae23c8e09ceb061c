#pragma once

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QString>

// Lets QML scripts read a text file from the script input folder.
class LogReader : public QObject
{
    Q_OBJECT

public:
    explicit LogReader(QObject *parent = nullptr);

    Q_INVOKABLE bool openLogFile(const QString &fileName);
    Q_INVOKABLE QString readLine();
    Q_INVOKABLE QString readAll();
    Q_INVOKABLE bool atEnd() const;
    Q_INVOKABLE void closeLogFile();
    Q_INVOKABLE bool isLogOpen() const { return mFile.isOpen(); }

private:
    QFile mFile;
};
