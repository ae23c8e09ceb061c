#include "friendids.h"
#include "hubidentity.h"
#include "hubpairings.h"
#include "ownerfiles.h"
#include "smalltmpfs.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <memory>
#include <vector>

// The identity files and the pairing store in a temporary configuration
// folder, checked against what openssl reads from them.
class TestHubIdentity : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mConfig;

    static QString openssl(const QStringList &args, const QByteArray &input = QByteArray(), int *exitCode = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(30000);
        if (exitCode) {
            *exitCode = p.exitCode();
        }
        return QString::fromUtf8(p.readAll());
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }

    static void clearHub() { QDir(HubIdentity::hubDataDir()).removeRecursively(); }

    static HubPairing record(const QString &name, const QByteArray &cert, char fill = 's')
    {
        HubPairing p;
        p.name = name;
        p.cert = cert;
        p.secret = QByteArray(32, fill);
        p.relayHost = QStringLiteral("relay.example");
        p.relayPort = 65103;
        return p;
    }

    static QByteArray freshCert(const QString &cn)
    {
        QByteArray cert;
        QByteArray key;
        HubIdentity::makeKeyAndCert(cn, &cert, &key);
        return cert;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mConfig.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(mConfig.path()));
        QCoreApplication::setApplicationName(QStringLiteral("tst_hubidentity"));
        QVERIFY(HubIdentity::hubDataDir().startsWith(mConfig.path()));
    }

    void subjectNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("cn");
        QTest::newRow("blanks and brackets") << "my laptop (home)"
                                             << "my-laptop--home-";
        QTest::newRow("empty") << ""
                               << "kelb-tool";
        QTest::newRow("kept") << "box_1.lan-x"
                              << "box_1.lan-x";
        QTest::newRow("60 cut to 48") << QString(60, QLatin1Char('a')) << QString(48, QLatin1Char('a'));
        QTest::newRow("non-ASCII") << QStringLiteral("k\u00f6nig") << "k-nig";
    }
    void subjectNames()
    {
        QFETCH(QString, host);
        QFETCH(QString, cn);
        QCOMPARE(HubIdentity::subjectNameFor(host), cn);
    }

    void generatedIdentity()
    {
        clearHub();
        HubIdentity::setHostNameSource([] { return QStringLiteral("my laptop (home)"); });
        const mode_t old = ::umask(0);
        HubIdentity id;
        const bool loaded = id.load();
        ::umask(old);
        HubIdentity::setHostNameSource({});
        QVERIFY(loaded);
        QVERIFY(id.certPem.endsWith('\0'));
        QVERIFY(id.keyPem.endsWith('\0'));

        QCOMPARE(modeOf(HubIdentity::hubDataDir()), mode_t(0700));
        QCOMPARE(modeOf(HubIdentity::keyPath()), mode_t(0600));
        QFile key(HubIdentity::keyPath());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray keyText = key.readAll();
        QVERIFY(!keyText.endsWith('\0'));
        QVERIFY(keyText.startsWith("-----BEGIN EC PRIVATE KEY-----"));

        const QString text = openssl({"x509", "-noout", "-text", "-in", HubIdentity::certPath()});
        QVERIFY2(text.contains(QLatin1String("Version: 3 (0x2)")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("Subject: CN = my-laptop--home-")));
        QVERIFY(text.contains(QLatin1String("Issuer: CN = my-laptop--home-")));
        QVERIFY(text.contains(QLatin1String("ASN1 OID: prime256v1")));
        QVERIFY(text.contains(QLatin1String("Signature Algorithm: ecdsa-with-SHA256")));
        QVERIFY(text.contains(QLatin1String("CA:FALSE")));
        QVERIFY(text.contains(QLatin1String("Not Before: Jan  1 00:00:00 1970 GMT")));
        QVERIFY(text.contains(QLatin1String("Not After : Dec 31 23:59:59 2099 GMT")));
        int code = -1;
        const QString verified = openssl(
            {"verify", "-check_ss_sig", "-CAfile", HubIdentity::certPath(), HubIdentity::certPath()}, {}, &code);
        QVERIFY2(code == 0, qPrintable(verified));
        // Both signature algorithm fields name ECDSA with SHA-256 and carry
        // no parameters, not even a NULL.
        const QByteArray certDer = QSslCertificate(id.certPem.chopped(1), QSsl::Pem).toDer();
        const QByteArray oid = QByteArray::fromHex("06082a8648ce3d040302");
        QCOMPARE(certDer.count(QByteArray::fromHex("300a") + oid), 2);
        QVERIFY(!certDer.contains(oid + QByteArray::fromHex("0500")));
        const QString check = openssl({"ec", "-check", "-noout", "-in", HubIdentity::keyPath()}, {}, &code);
        QCOMPARE(code, 0);
        QVERIFY2(check.contains(QLatin1String("valid")), qPrintable(check));

        const QString der = openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", HubIdentity::certPath()});
        QCOMPARE(id.fingerprintText().size(), 95);
        QVERIFY2(der.trimmed().endsWith(id.fingerprintText()), qPrintable(der));

        // A second load reads the same identity back; regenerate makes a new one.
        HubIdentity again;
        QVERIFY(again.load());
        QCOMPARE(again.fingerprintText(), id.fingerprintText());
        QVERIFY(again.regenerate());
        QVERIFY(again.fingerprintText() != id.fingerprintText());
        HubIdentity third;
        QVERIFY(third.load());
        QCOMPARE(third.fingerprintText(), again.fingerprintText());
    }

    // Instances of the program started together on a fresh installation
    // print one friend ID, the one stored, however their starts interleave.
    void concurrentFirstStarts()
    {
        constexpr int kRounds = 3;
        constexpr int kInstances = 4;
        for (int round = 0; round < kRounds; round++) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
            env.insert(QStringLiteral("HOME"), home.path());
            std::vector<std::unique_ptr<QProcess>> tools;
            for (int i = 0; i < kInstances; i++) {
                tools.push_back(std::make_unique<QProcess>());
                tools.back()->setProcessEnvironment(env);
            }
            for (auto &tool : tools) {
                tool->start(QStringLiteral(FW_TOOL_PATH), {QStringLiteral("--hubFriendId")});
            }
            QSet<QString> ids;
            for (auto &tool : tools) {
                QVERIFY(tool->waitForFinished(60000));
                QCOMPARE(tool->exitCode(), 0);
                const QString err = QString::fromUtf8(tool->readAllStandardError());
                const qsizetype at = err.indexOf(QLatin1String("fernwick-friend:"));
                QVERIFY2(at >= 0, qPrintable(err));
                ids.insert(err.mid(at).section(QLatin1Char('\n'), 0, 0).trimmed());
            }
            QVERIFY2(ids.size() == 1, qPrintable(QStringList(ids.values()).join(QLatin1Char('\n'))));
            QFile cert(home.filePath(QStringLiteral("config/Fernwick/Fernwick Tool/hub/tool_cert.pem")));
            QVERIFY(cert.open(QIODevice::ReadOnly));
            QCOMPARE(friendIdFromCert(cert.readAll()), *ids.begin());
        }
    }

    // What load does with each kind of damage to the files.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("sameIdentity");
        QTest::newRow("key missing") << "key missing" << true << false;
        QTest::newRow("certificate garbage") << "cert garbage" << true << false;
        QTest::newRow("key garbage") << "key garbage" << true << false;
        QTest::newRow("key open to others") << "key 644" << false << true;
        QTest::newRow("key unreadable") << "key 000" << false << true;
    }
    void damagedFiles()
    {
        QFETCH(QString, damage);
        QFETCH(bool, loads);
        QFETCH(bool, sameIdentity);
        clearHub();
        HubIdentity first;
        QVERIFY(first.load());
        QFile::Permissions perms;
        if (damage == QLatin1String("key missing")) {
            QVERIFY(QFile::remove(HubIdentity::keyPath()));
        } else if (damage.endsWith(QLatin1String("garbage"))) {
            QFile f(damage.startsWith(QLatin1String("cert")) ? HubIdentity::certPath() : HubIdentity::keyPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("-----BEGIN GARBAGE-----\nnot a pem\n");
        } else {
            ::chmod(QFile::encodeName(HubIdentity::keyPath()).constData(),
                    damage.endsWith(QLatin1String("644")) ? 0644 : 0);
        }
        if (::geteuid() == 0 && damage == QLatin1String("key 000")) {
            QSKIP("root reads every file");
        }
        QFile before(HubIdentity::keyPath());
        const QByteArray keyBefore = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();

        HubIdentity second;
        QCOMPARE(second.load(), loads);
        if (loads) {
            QVERIFY(second.isUsable());
            QVERIFY(second.fingerprintText() != first.fingerprintText());
            QCOMPARE(modeOf(HubIdentity::keyPath()), mode_t(0600));
        } else {
            QVERIFY(!second.isUsable());
            QVERIFY(second.lastReadBlocked());
            // Left alone: the same files are still there.
            QFile cert(HubIdentity::certPath());
            QVERIFY(cert.open(QIODevice::ReadOnly));
            QCOMPARE(fingerprintToText(hubCertFingerprint(cert.readAll())), first.fingerprintText());
            QVERIFY(sameIdentity);
        }
        ::chmod(QFile::encodeName(HubIdentity::keyPath()).constData(), 0600);
        QFile after(HubIdentity::keyPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll() == keyBefore, sameIdentity);
    }

    void storeRoundTrip()
    {
        clearHub();
        HubPairings store;
        QVERIFY(store.load());
        QVERIFY(store.records().isEmpty());

        const QByteArray certA = freshCert(QStringLiteral("board-a"));
        QByteArray noFinalNewline = certA;
        noFinalNewline.chop(2); // the NUL and the line feed
        HubPairing owner = record(QStringLiteral("Board A"), noFinalNewline);
        QVERIFY(store.addOrReplace(owner));
        HubPairing friendly = record(QStringLiteral("Board B"), freshCert(QStringLiteral("board-b")), 't');
        friendly.isFriend = true;
        QVERIFY(store.addOrReplace(friendly));
        QCOMPARE(modeOf(HubPairings::filePath()), mode_t(0600));

        QFile f(HubPairings::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray array = QJsonDocument::fromJson(f.readAll()).array();
        QCOMPARE(array.size(), 2);
        QVERIFY(!array.at(0).toObject().contains(QLatin1String("friend")));
        QCOMPARE(array.at(1).toObject().value(QLatin1String("friend")), QJsonValue(true));
        QCOMPARE(array.at(0).toObject().value(QLatin1String("secret")).toString(),
                 QString::fromLatin1(QByteArray(32, 's').toHex()));
        QVERIFY(array.at(0).toObject().value(QLatin1String("cert")).toString().endsWith(QLatin1String("-----")));

        HubPairings reread;
        QVERIFY(reread.load());
        QCOMPARE(reread.records().size(), 2);
        QCOMPARE(reread.records().at(0).cert, certA);
        QCOMPARE(reread.records().at(1).isFriend, true);
        QVERIFY(reread.save());
        QFile saved(HubPairings::filePath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(saved.readAll())
                    .array()
                    .at(0)
                    .toObject()
                    .value(QLatin1String("cert"))
                    .toString()
                    .endsWith(QLatin1String("-----\n")));
        QCOMPARE(reread.find(owner.fingerprint()).name, QStringLiteral("Board A"));
        const HubPairing none = reread.find(QByteArray(32, 'x'));
        QCOMPARE(none.relayPort, 65103);
        QVERIFY(!none.isValid());

        // A new certificate under an old name replaces; a new name appends.
        HubPairing renewed = record(QStringLiteral("Board A"), freshCert(QStringLiteral("board-a2")));
        QVERIFY(reread.addOrReplace(renewed));
        QCOMPARE(reread.records().size(), 2);
        QCOMPARE(reread.records().at(0).fingerprint(), renewed.fingerprint());
        QVERIFY(!reread.removeByFingerprint(QByteArray(32, 'x')));
        QVERIFY(reread.removeByFingerprint(friendly.fingerprint()));
        QCOMPARE(reread.records().size(), 1);
    }

    void storeRefusals()
    {
        clearHub();
        const QByteArray cert = freshCert(QStringLiteral("board"));
        QJsonArray array;
        QJsonObject shortSecret;
        shortSecret.insert(QLatin1String("name"), QStringLiteral("Short"));
        shortSecret.insert(QLatin1String("cert"), QString::fromUtf8(cert.chopped(1)));
        shortSecret.insert(QLatin1String("secret"), QString::fromLatin1(QByteArray(31, 'a').toHex()));
        array.append(shortSecret);
        QJsonObject good = shortSecret;
        good.insert(QLatin1String("name"), QStringLiteral("Good"));
        good.insert(QLatin1String("secret"), QString::fromLatin1(QByteArray(32, 'a').toHex()));
        array.append(good);
        QVERIFY(ensureOwnerOnlyDir(HubIdentity::hubDataDir()));
        QVERIFY(writeOwnerOnlyFile(HubPairings::filePath(), QJsonDocument(array).toJson()));

        HubPairings store;
        QTest::ignoreMessage(
            QtWarningMsg, "hub pairings: skipping the record for Short: certificate parses, secret is 31 bytes of 32");
        QVERIFY(store.load());
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().at(0).name, QStringLiteral("Good"));
        QCOMPARE(store.records().at(0).relayPort, 65103);

        // An object instead of an array is refused and never written over.
        const QByteArray object = "{\"name\": \"not a list\"}";
        QVERIFY(writeOwnerOnlyFile(HubPairings::filePath(), object));
        HubPairings refused;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not readable JSON \\(.*\\), leaving it alone"));
        QVERIFY(!refused.load());
        QVERIFY(!refused.addOrReplace(record(QStringLiteral("New"), cert)));
        QFile f(HubPairings::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), object);
        f.close();

        // A file others may read is refused as well.
        QVERIFY(writeOwnerOnlyFile(HubPairings::filePath(), "[]"));
        ::chmod(QFile::encodeName(HubPairings::filePath()).constData(), 0644);
        HubPairings open;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("may be read by others"));
        QVERIFY(!open.load());
        QVERIFY(!open.addOrReplace(record(QStringLiteral("New"), cert)));
    }

    // A save that fails leaves the list as it was, so what the store holds
    // is what the next start will find.
    void failedSaveKeepsTheList()
    {
        clearHub();
        HubPairings store;
        QVERIFY(store.load());
        QVERIFY(store.addOrReplace(record(QStringLiteral("One"), freshCert(QStringLiteral("one")))));
        // A folder where the file should be: nothing can be renamed over it.
        QVERIFY(QFile::remove(HubPairings::filePath()));
        QVERIFY(QDir().mkdir(HubPairings::filePath()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("hub pairings: could not write"));
        QVERIFY(!store.addOrReplace(record(QStringLiteral("Two"), freshCert(QStringLiteral("two")))));
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().at(0).name, QStringLiteral("One"));
        QVERIFY(QDir(HubIdentity::hubDataDir()).entryList({QStringLiteral("pairings.json.*")}, QDir::Files).isEmpty());
    }

    // A configuration folder on a full disk: the warning names the disk with
    // the system's reason, never another instance, and an identity already
    // there is still read.
    void fullDiskIsNamed_data()
    {
        QTest::addColumn<bool>("identityThere");
        QTest::newRow("a first start") << false;
        QTest::newRow("an identity made before") << true;
    }

    void fullDiskIsNamed()
    {
        QFETCH(bool, identityThere);
        SmallTmpfs disk;
        if (!disk.mounted()) {
            QSKIP("No tmpfs can be mounted here (needs root); tst_settingsfolder injects the full disk instead");
        }
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.filePath(QStringLiteral("config"))));
        const auto restore = qScopeGuard([&config]() { qputenv("XDG_CONFIG_HOME", config); });
        QByteArray madeCert;
        if (identityThere) {
            HubIdentity made;
            QVERIFY(made.load());
            madeCert = made.certPem;
        }
        disk.fill();

        QStringList warnings;
        static QStringList *sink = nullptr;
        sink = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { sink->append(text); });
        HubIdentity identity;
        const bool loaded = identity.load();
        qInstallMessageHandler(previous);

        QCOMPARE(loaded, identityThere);
        QCOMPARE(identity.certPem, madeCert);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings.first().startsWith(QStringLiteral("hub identity: could not write in %1: No space left on device; "
                                                       "free some space")
                                            .arg(HubIdentity::hubDataDir())),
            qPrintable(warnings.first()));
    }
};

QTEST_GUILESS_MAIN(TestHubIdentity)
#include "tst_hubidentity.moc"
