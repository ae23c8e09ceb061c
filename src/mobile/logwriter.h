#pragma once

#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QString>

// Lets QML scripts write a text file in the script output folder, or at a
// full path; each write is on disk when it returns.
class LogWriter : public QObject
{
    Q_OBJECT

public:
    explicit LogWriter(QObject *parent = nullptr);

    Q_INVOKABLE bool openLogFile(const QString &fileName);
    Q_INVOKABLE bool openLogFileFullPath(const QString &filePath);
    Q_INVOKABLE bool writeToLogFile(const QString &text);
    Q_INVOKABLE void closeLogFile();
    Q_INVOKABLE bool isLogOpen() const { return mFile.isOpen(); }

private:
    bool openPath(const QString &path);

    QFile mFile;
};
