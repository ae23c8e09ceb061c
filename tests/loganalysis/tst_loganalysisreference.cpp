/*
 * Writes a log with one python3 script, has a second script work out its figures as JSON, loads
 * the same log into LogAnalysisModel and compares the two answers entry by entry. Both sides read
 * the one file in a temporary directory, so a difference comes from reading or calculating and not
 * from the input. Each list is checked for equal length before it is walked by index, so the order
 * of the entries counts as well as their content.
 */
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "loganalysismodel.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// The model on a realtime log with odd cells, short lines, a comma-separated
// line and CR LF ends gives the same statistics and ride figures as the plain
// python3 reference that the benchmark times it against.
class TstLogAnalysisReference : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mSettings;

    // Runs one script to its end, for at most two minutes, and returns what it printed. A script
    // that does not start, takes too long or exits with a code other than 0 gives an empty array
    // and a warning with its error output, so the caller has to check for the result it needs.
    static QByteArray python(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("python3"), args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            qWarning() << p.readAllStandardError();
            return {};
        }
        return p.readAllStandardOutput();
    }

private slots:
    void init() { mSettings = kelbtest::freshSettings(); }

    void engineAgreesWithReference()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
            QSKIP("python3 is not installed");
        }
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("odd.csv"));
        python({QStringLiteral(FW_BENCH_DIR "/make_rtlog.py"), log, QStringLiteral("--rows"), QStringLiteral("3000"),
                QStringLiteral("--odd")});
        QVERIFY(QFile::exists(log));
        // An empty array from a failed run parses to an empty object, which the next check
        // catches.
        const QJsonObject ref
            = QJsonDocument::fromJson(python({QStringLiteral(FW_BENCH_DIR "/loganalysis_reference.py"), log})).object();
        QVERIFY(!ref.isEmpty());

        // The callback below holds kelb by reference, so kelb is declared before the model and
        // destroyed after it.
        KelbInterface kelb;
        kelb.setSkipTestNotice(true);
        LogAnalysisModel model;
        model.setKelb(&kelb, {[&kelb] { return kelb.getRtLogData(); }});
        QVERIFY2(model.openFile(log), qPrintable(model.error()));
        QCOMPARE(model.sampleCount(), ref.value("rows").toInt());
        QVERIFY(model.sampleCount() > 2500); // the short lines are gone, the rest stay
        QCOMPARE(int(model.logData().track.size()), ref.value("trackPoints").toInt());

        const QVariantList stats = model.statRows();
        const QJsonArray refStats = ref.value("stats").toArray();
        QCOMPARE(stats.size(), refStats.size());
        for (int i = 0; i < stats.size(); ++i) {
            const QVariantMap row = stats.at(i).toMap();
            QCOMPARE(row.value("name").toString(), refStats.at(i).toArray().at(0).toString());
            // Compared as text, so rounding and number format have to agree, not just the numbers.
            QCOMPARE(row.value("value").toString(), refStats.at(i).toArray().at(1).toString());
        }

        const QVariantMap figures = model.rideStats();
        const QVariantList peaks = figures.value("peaks").toList();
        const QJsonArray refPeaks = ref.value("peaks").toArray();
        QCOMPARE(peaks.size(), refPeaks.size());
        for (int i = 0; i < peaks.size(); ++i) {
            const QVariantMap p = peaks.at(i).toMap();
            QCOMPARE(p.value("what").toString(), refPeaks.at(i).toArray().at(0).toString());
            QCOMPARE(p.value("value").toDouble(), refPeaks.at(i).toArray().at(1).toDouble());
            QCOMPARE(p.value("unit").toString(), refPeaks.at(i).toArray().at(2).toString());
        }
        const QVariantList sprints = figures.value("sprints").toList();
        const QJsonArray refSprints = ref.value("sprints").toArray();
        QCOMPARE(sprints.size(), refSprints.size());
        // Two empty lists would agree without comparing a single time, so the log must yield at
        // least one sprint.
        QVERIFY(!sprints.isEmpty());
        for (int i = 0; i < sprints.size(); ++i) {
            const QVariantMap s = sprints.at(i).toMap();
            QCOMPARE(s.value("what").toString(), refSprints.at(i).toArray().at(0).toString());
            QVERIFY(std::abs(s.value("seconds").toDouble() - refSprints.at(i).toArray().at(1).toDouble()) < 1e-9);
        }
    }
};

QTEST_MAIN(TstLogAnalysisReference)
#include "tst_loganalysisreference.moc"
