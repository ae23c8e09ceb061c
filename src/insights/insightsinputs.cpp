#include "insightsinputs.h"

#include <QtCore/QFile>
#include <QtCore/QTextStream>

bool readInsightsLogFile(const QString &path, QStringList *header, QList<QStringList> *rows)
{
    header->clear();
    rows->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream in(&file);
    if (in.atEnd()) {
        return true;
    }
    *header = in.readLine().split(QLatin1Char(';'));
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            rows->append(trimmed.split(QLatin1Char(';')));
        }
    }
    return true;
}

void splitInsightsCardLog(const QByteArray &data, QStringList *header, QList<QStringList> *rows)
{
    header->clear();
    rows->clear();
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    bool haveHeader = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        if (!haveHeader) {
            *header = line.split(QLatin1Char(';'));
            haveHeader = true;
        } else {
            rows->append(line.split(QLatin1Char(';')));
        }
    }
}

QString insightsFirmwareLine(int major, int minor, const QString &fwName, const QString &hw)
{
    return QStringLiteral("V%1.%2 %3 hw:%4").arg(major).arg(minor, 2, 10, QLatin1Char('0')).arg(fwName, hw);
}
