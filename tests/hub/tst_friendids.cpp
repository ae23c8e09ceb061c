#include "friendids.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Fingerprints, check codes, friend IDs and invites of certificates made by
// openssl.
class TestFriendIds : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QByteArray mPem;

    static QByteArray runShell(const QString &command)
    {
        QProcess p;
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }

    HubPairing pairing() const
    {
        HubPairing p;
        p.name = QStringLiteral("Bike");
        p.cert = mPem;
        p.secret = QByteArray(32, '\x5a');
        p.relayHost = QStringLiteral("relay.example.org");
        p.relayPort = 65103;
        return p;
    }

private slots:
    void initTestCase()
    {
        const QString pem = mDir.filePath(QStringLiteral("cert.pem"));
        runShell(QStringLiteral("cd '%1' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                                "-keyout key.pem -out cert.pem -subj /CN=board -days 2 2>/dev/null")
                     .arg(mDir.path()));
        QFile f(pem);
        QVERIFY(f.open(QIODevice::ReadOnly));
        mPem = f.readAll();
        QVERIFY(mPem.startsWith("-----BEGIN CERTIFICATE-----"));
    }

    void fingerprintMatchesOpenssl()
    {
        const QByteArray expected = runShell(QStringLiteral("openssl x509 -in '%1' -outform DER | sha256sum")
                                                 .arg(mDir.filePath(QStringLiteral("cert.pem"))));
        const QByteArray fp = hubCertFingerprint(mPem);
        QCOMPARE(fp.size(), 32);
        QCOMPARE(fp.toHex(), expected.left(64));
        QCOMPARE(hubCertFingerprint(mPem + '\0'), fp);
        QVERIFY(hubCertFingerprint("not a certificate").isEmpty());
        const QString text = fingerprintToText(fp);
        QCOMPARE(text.size(), 95);
        QCOMPARE(text, QString::fromLatin1(fp.toHex(':').toUpper()));
    }

    void checkCodes()
    {
        QCOMPARE(checkCodeText(QByteArray::fromHex("0123456789abcdef") + QByteArray(24, '\0')),
                 QStringLiteral("0123-4567-89AB"));
        QVERIFY(checkCodeText(QByteArray(5, '\1')).isEmpty());
        QVERIFY(fingerprintToText(QByteArray()).isEmpty());
    }

    void friendIdReading_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("valid");
        QTest::newRow("as made") << 0 << true;
        QTest::newRow("spaces and line breaks") << 1 << true;
        QTest::newRow("with padding") << 2 << true;
        QTest::newRow("upper-case prefix") << 3 << false;
        QTest::newRow("plus sign") << 4 << false;
        QTest::newRow("slash") << 5 << false;
        QTest::newRow("outside alphabet") << 6 << false;
    }

    void friendIdReading()
    {
        QFETCH(int, variant);
        QFETCH(bool, valid);
        const QString id = friendIdFromCert(mPem);
        QVERIFY(id.startsWith(QLatin1String("fernwick-friend:")));
        QVERIFY(!id.endsWith(QLatin1Char('=')));
        QString text = id;
        const int body = int(qstrlen(kFriendIdPrefix));
        switch (variant) {
        case 1:
            for (int at = int(text.size()) - 10; at > 3; at -= 17) {
                text.insert(at, at % 2 ? QStringLiteral("\n") : QStringLiteral(" \r\n "));
            }
            break;
        case 2:
            while (text.mid(body).size() % 4) {
                text += QLatin1Char('=');
            }
            break;
        case 3:
            text.replace(0, 8, QStringLiteral("FERNWICK"));
            break;
        case 4:
            text[body + 5] = QLatin1Char('+');
            break;
        case 5:
            text[body + 5] = QLatin1Char('/');
            break;
        case 6:
            text[body + 5] = QLatin1Char('*');
            break;
        default:
            break;
        }
        const QByteArray pem = certFromFriendId(text);
        QCOMPARE(!pem.isEmpty(), valid);
        if (valid) {
            QVERIFY(!pem.endsWith('\0'));
            QCOMPARE(hubCertFingerprint(pem), hubCertFingerprint(mPem));
        }
    }

    void invitesRoundTrip()
    {
        const HubPairing p = pairing();
        const QString invite = inviteFromPairing(p);
        QVERIFY(invite.startsWith(QLatin1String("fernwick-invite:")));
        const HubPairing read = parseInvite(invite);
        QCOMPARE(read.name, p.name);
        QCOMPARE(read.relayHost, p.relayHost);
        QCOMPARE(read.relayPort, p.relayPort);
        QCOMPARE(read.secret, p.secret);
        QVERIFY(!read.isFriend);
        QVERIFY(read.cert.endsWith('\0'));
        QCOMPARE(hubCertFingerprint(read.cert), hubCertFingerprint(mPem));
    }

    void invitesRefused()
    {
        HubPairing p = pairing();
        p.secret.chop(1);
        QVERIFY(inviteFromPairing(p).isEmpty());
        p = pairing();
        p.relayHost.clear();
        QVERIFY(inviteFromPairing(p).isEmpty());
        p = pairing();
        p.relayPort = 0;
        QVERIFY(inviteFromPairing(p).isEmpty());
        p = pairing();
        p.relayHost = QString(256, QLatin1Char('h'));
        QVERIFY(inviteFromPairing(p).isEmpty());

        // A record that is not version 1, or whose certificate does not parse.
        QByteArray record = QByteArray::fromHex("02") + QByteArray(1, '\0') + QByteArray(1, char(1)) + "h"
            + QByteArray::fromHex("ffff") + QByteArray(32, 's') + "cert";
        QVERIFY(parseInvite(encodePrefixedBase64(QLatin1String(kInvitePrefix), record)).relayHost.isEmpty());
        record[0] = 1;
        const HubPairing bad = parseInvite(encodePrefixedBase64(QLatin1String(kInvitePrefix), record));
        QVERIFY(bad.relayHost.isEmpty());
        QCOMPARE(bad.relayPort, HubPairing::kDefaultRelayPort);
        QVERIFY(parseInvite(QStringLiteral("fernwick-invite:AQ")).relayHost.isEmpty());
    }

    // Long names are cut at a character boundary within 255 bytes.
    void longNames()
    {
        HubPairing p = pairing();
        p.name = QString(150, QChar(0xE9));
        HubPairing read = parseInvite(inviteFromPairing(p));
        QCOMPARE(read.name.toUtf8().size(), 254);
        QCOMPARE(read.name, QString(127, QChar(0xE9)));
        p.name = QString(300, QLatin1Char('n'));
        read = parseInvite(inviteFromPairing(p));
        QCOMPARE(read.name, QString(255, QLatin1Char('n')));
    }
};

QTEST_MAIN(TestFriendIds)
#include "tst_friendids.moc"
