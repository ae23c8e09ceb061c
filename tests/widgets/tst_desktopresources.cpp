/*
 * Guards the resources the desktop widgets rely on. One slot scans the source folders for quoted
 * icon paths and loads each one from both theme folders; the other checks that
 * DesktopFonts::load() reports the two font families. The scan reads the sources under
 * FW_SOURCE_DIR when the test runs.
 */
#include "desktopfonts.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtTest/QtTest>

// Every picture the desktop code names is there in both theme folders, and
// the fonts the widgets name come with the program.
class TestDesktopResources : public QObject
{
    Q_OBJECT

private slots:
    void everyUsedIconExistsInBothThemes()
    {
        // Finds complete literals such as "icons/a.png" and captures the path without its quotes;
        // a name put together at run time is not found.
        const QRegularExpression used(QStringLiteral("\"(icons/[^\"]+\\.png)\""));
        // A set, so an icon named in several files is checked once.
        QSet<QString> names;
        for (const char *folder : {"src/widgets", "src/pages", "src/desktop"}) {
            QDirIterator it(QStringLiteral(FW_SOURCE_DIR "/") + QString::fromLatin1(folder), {"*.cpp", "*.h"},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                auto matches = used.globalMatch(QString::fromUtf8(file.readAll()));
                while (matches.hasNext()) {
                    names.insert(matches.next().captured(1));
                }
            }
        }
        // Without a lower bound, a moved folder or a pattern that no longer matches would leave
        // nothing to check and the loop would pass.
        QVERIFY(names.size() >= 4);
        for (const QString &name : names) {
            for (const QString &theme : {QStringLiteral(":/res/"), QStringLiteral(":/res/+theme_light/")}) {
                // An image is null both when the resource is missing and when it cannot be
                // decoded.
                QVERIFY2(!QImage(theme + name).isNull(), qPrintable(theme + name + " missing"));
            }
        }
        QVERIFY(!QImage(QStringLiteral("://res/images/slider1.png")).isNull());
    }

    void fontsAreCarried()
    {
        const QStringList families = DesktopFonts::load();
        QVERIFY2(families.contains(QStringLiteral("DejaVu Sans Mono")), qPrintable(families.join(',')));
        QVERIFY2(families.contains(QStringLiteral("Roboto")), qPrintable(families.join(',')));
    }
};

QTEST_MAIN(TestDesktopResources)
#include "tst_desktopresources.moc"
