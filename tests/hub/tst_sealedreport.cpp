/*
 * Takes one owner key through its life, from absent to created to used for opening reports, and
 * then checks how damaged or foreign reports are refused. The cases build on each other and rely
 * on Qt Test running them in the order they are declared: missingKey needs the key file gone,
 * keyFile creates it, and opensWhatWasSealed stores the report that the refusals alter. Sealing is
 * done by a python3 process, so that interpreter and the script's package must be installed.
 */
#include "sealedreport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>

// The owner key file and the opening of reports sealed by an independent
// sealer (tests/hub/sealreport.py, Python's cryptography package).
class TestSealedReport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QByteArray mBody = QByteArray::fromHex("b0070000") + QByteArray("a crash record of some length");
    // Sealed once for another owner and this one; the sealer is slow to start.
    QByteArray mTwoOwners;

    // Seals for the given public keys, in their order. Each call writes to the same path, so the
    // result is read into memory before the next one replaces it. A failed or slow sealer gives an
    // empty array.
    QByteArray seal(const QByteArray &body, const QStringList &keys)
    {
        const QString out = mDir.filePath(QStringLiteral("report.sealed"));
        QProcess p;
        p.start(QStringLiteral("python3"),
                QStringList{QStringLiteral(FW_SEALER_PATH), out, QString::fromLatin1(body.toHex())} + keys);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            qWarning() << p.readAllStandardError();
            return {};
        }
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString otherKey()
    {
        // The public point of the scalar 1: the curve's base point.
        return QStringLiteral("046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                              "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
    }

private slots:
    void initTestCase()
    {
        // Test mode and application name both shape the QStandardPaths locations, so they are set
        // before the key path is asked for.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(QStringLiteral("tst_sealedreport"));
        // A key left by an earlier run would make missingKey fail.
        QFile::remove(crashOwnerKeyPath());
    }

    void missingKey()
    {
        QCOMPARE(crashOwnerKeyLocation(), QStringLiteral("nowhere yet"));
        const QString missing = QStringLiteral("No owner key. Create one with --crashOwnerKey.");
        QString error;
        QVERIFY(crashOwnerPublicKey(&error).isEmpty());
        QCOMPARE(error, missing);
        QVERIFY(crashOwnerRecipientId(&error).isEmpty());
        QCOMPARE(error, missing);
        // Version 1 with no recipients: 6 + 1 + 1 + 93 = 101 bytes, exactly a header of 85 and a
        // tag of 16. It is long enough not to be refused for its size, so the missing key is what
        // gets reported.
        QByteArray report = QByteArray("FWKRPT") + char(1) + char(0) + QByteArray(93, '\0');
        QVERIFY(unsealCrashReport(report, &error).isEmpty());
        QCOMPARE(error, missing);
    }

    void keyFile()
    {
        // With no umask to clear bits, mode 0600 below can only come from the code that creates
        // the file. The old mask is put back before the first check, since a failing QVERIFY
        // leaves the function.
        const mode_t old = ::umask(0);
        QString error;
        const bool made = ensureCrashOwnerKey(&error);
        ::umask(old);
        QVERIFY2(made, qPrintable(error));
        QFile key(crashOwnerKeyPath());
        QCOMPARE(key.size(), 32);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(key.fileName()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(crashOwnerKeyLocation(), key.fileName());

        const QString pub = crashOwnerPublicKey();
        // 65 bytes in hex: the 04 that marks an uncompressed point, then two coordinates of 32
        // bytes.
        QCOMPARE(pub.size(), 130);
        QVERIFY(pub.startsWith(QLatin1String("04")));
        QCOMPARE(crashOwnerRecipientId().size(), 16);
        // A second call must keep the existing key; a new one could not open reports sealed for
        // the old.
        QVERIFY(ensureCrashOwnerKey());
        QCOMPARE(crashOwnerPublicKey(), pub);

        QVERIFY(key.setPermissions(key.permissions() | QFileDevice::ReadOther));
        QVERIFY(crashOwnerPublicKey(&error).isEmpty());
        QCOMPARE(error, QStringLiteral("%1 is readable by more than its owner; chmod 600 it").arg(key.fileName()));
        // The later cases read this key, so its permissions have to be restored.
        QVERIFY(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void opensWhatWasSealed()
    {
        // The other owner comes first, so opening has to look past an entry that is not its own.
        mTwoOwners = seal(mBody, {otherKey(), crashOwnerPublicKey()});
        const QByteArray &report = mTwoOwners;
        QCOMPARE(report.size(), 85 + 2 * 56 + mBody.size() + 16);
        QString error;
        QCOMPARE(unsealCrashReport(report, &error), mBody);
        QCOMPARE(seal(QByteArray(), {crashOwnerPublicKey()}).size(), 85 + 56 + 16);
        QCOMPARE(unsealCrashReport(seal(QByteArray(), {crashOwnerPublicKey()}), &error), QByteArray());
    }

    void refusals_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        const QString altered = QStringLiteral("The report did not authenticate; it has been altered");
        const QString unwrap
            = QStringLiteral("The content key did not unwrap; wrong owner key, or the report has been altered");
        // Report: header 85 + 2 × 56 (another owner first, then this one).
        QTest::newRow("body byte") << 85 + 112 + 3 << -1 << altered;
        QTest::newRow("tag byte") << -1 << -1 << altered;
        QTest::newRow("nonce byte") << 80 << -1 << altered;
        // This entry is not needed to unwrap the key, yet changing it is still noticed: the
        // recipient list is authenticated too.
        QTest::newRow("other owner's id") << 85 << -1 << altered;
        QTest::newRow("own wrapped key") << 85 + 56 + 10 << -1 << unwrap;
        // An empty message accepts whatever error text comes, as long as there is one.
        QTest::newRow("ephemeral key") << 40 << -1 << QString();
        QTest::newRow("magic") << 0 << -1 << QStringLiteral("Not a sealed report: wrong magic");
        QTest::newRow("version") << 6 << -1 << QStringLiteral("Seal version 0, this build understands 1");
        // One byte less than the smallest report, 85 + 16 = 101.
        QTest::newRow("100 bytes") << -1 << 100 << QStringLiteral("Too short to be a sealed report");
        // Nine recipients would need 85 + 9 × 56 = 589 bytes, while this report has 246.
        QTest::newRow("count beyond length") << 7 << -1 << QStringLiteral("Truncated recipient list");
    }

    void refusals()
    {
        QFETCH(int, at);
        QFETCH(int, length);
        QFETCH(QString, message);
        QByteArray report = mTwoOwners;
        // Empty if opensWhatWasSealed did not run or its sealer failed, so a refusal row cannot be
        // run alone.
        QVERIFY(!report.isEmpty());
        if (at == 7) {
            report[7] = char(9);
        } else if (at == 6) {
            report[6] = 0;
        } else if (at >= 0) {
            // Flipping a bit changes the byte whatever its value; a fixed value might happen to be
            // there already.
            report[at] = char(report.at(at) ^ 0x01);
        } else if (length < 0) {
            // With neither offset nor length given, the last byte is altered, which belongs to the
            // tag.
            report[report.size() - 1] = char(report.at(report.size() - 1) ^ 0x80);
        }
        if (length >= 0) {
            report.truncate(length);
        }
        QString error;
        QVERIFY(unsealCrashReport(report, &error).isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(error, message);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }

    void notARecipient()
    {
        // The same bytes as in missingKey, but now a key exists, so the search through the empty
        // recipient list is reached.
        QByteArray report = QByteArray("FWKRPT") + char(1) + char(0) + QByteArray(93, '\0');
        QCOMPARE(report.size(), 101);
        QString error;
        QVERIFY(unsealCrashReport(report, &error).isEmpty());
        QCOMPARE(
            error,
            QStringLiteral("This key is not one of the 0 recipients (looked for %1)").arg(crashOwnerRecipientId()));
        QVERIFY(unsealCrashReport(seal(mBody, {otherKey()}), &error).isEmpty());
        QVERIFY(error.startsWith(QLatin1String("This key is not one of the 1 recipients")));
    }
};

QTEST_MAIN(TestSealedReport)
#include "tst_sealedreport.moc"
