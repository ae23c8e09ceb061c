/*
 * Checks the key derivation from two directions, with one fixed vector and with random inputs
 * compared against the openssl program, then the token, side and request line built from a secret.
 * The cases share no state, so their order does not matter. One of them needs an openssl command
 * on the path whose kdf subcommand offers HKDF.
 */
#include "relaykeys.h"

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

// HKDF against RFC 5869 and against openssl's own HKDF, and the values the
// relay handshake is made of.
class TestRelayKeys : public QObject
{
    Q_OBJECT

private:
    static QByteArray randomBytes(int n)
    {
        QByteArray b(n, '\0');
        for (char &c : b) {
            c = char(QRandomGenerator::global()->bounded(256));
        }
        return b;
    }

    // Returns an empty array when openssl is absent, fails or takes over 20 seconds. No salt is
    // passed, to match hkdfSha256, which takes none.
    static QByteArray opensslHkdf(const QByteArray &ikm, const QByteArray &info, int length)
    {
        QStringList args{QStringLiteral("kdf"),
                         QStringLiteral("-keylen"),
                         QString::number(length),
                         QStringLiteral("-kdfopt"),
                         QStringLiteral("digest:SHA256"),
                         QStringLiteral("-kdfopt"),
                         QStringLiteral("hexkey:") + QString::fromLatin1(ikm.toHex())};
        if (!info.isEmpty()) {
            args << QStringLiteral("-kdfopt") << QStringLiteral("hexinfo:") + QString::fromLatin1(info.toHex());
        }
        args << QStringLiteral("HKDF");
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            return {};
        }
        // The output is hex with colons between the bytes; both they and the final newline go
        // before decoding.
        return QByteArray::fromHex(p.readAllStandardOutput().trimmed().replace(':', ""));
    }

private slots:
    void rfc5869WithoutSalt()
    {
        const QByteArray okm = hkdfSha256(QByteArray(22, '\x0b'), QByteArray(), 42);
        QCOMPARE(okm.toHex(),
                 QByteArray("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a"
                            "96c8"));
    }

    void matchesOpenssl_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("1") << 1;
        QTest::newRow("40") << 40;
        // 8160 is 255 × 32, the most HKDF can give with SHA-256, as its block counter is one byte.
        QTest::newRow("8160") << 8160;
    }

    void matchesOpenssl()
    {
        QFETCH(int, length);
        const QByteArray ikm = randomBytes(32);
        const QByteArray info = randomBytes(21);
        const QByteArray expected = opensslHkdf(ikm, info, length);
        // Comes first so that a failed openssl run shows as a wrong size, not as a derivation
        // mismatch.
        QCOMPARE(expected.size(), length);
        QCOMPARE(hkdfSha256(ikm, info, length), expected);
        // 40 bytes are T(1) and the first 8 bytes of T(2).
        QCOMPARE(hkdfSha256(ikm, info, 40).left(32), hkdfSha256(ikm, info, 32));
    }

    void refusedLengthsAndSecrets()
    {
        // Just outside both ends of the valid range, 1 to 8160.
        QVERIFY(hkdfSha256("k", "i", 0).isEmpty());
        QVERIFY(hkdfSha256("k", "i", 8161).isEmpty());
        for (int n : {0, 31, 33}) {
            QVERIFY(hubRelayToken(QByteArray(n, 'x')).isEmpty());
            QVERIFY(hubToolSide(QByteArray(n, 'x')).isEmpty());
        }
    }

    void handshakeLine()
    {
        const QByteArray secret
            = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        const QByteArray token = hubRelayToken(secret);
        const QByteArray side = hubToolSide(secret);
        QCOMPARE(token.size(), 32);
        QCOMPARE(side.size(), 8);
        // The side must not simply repeat the start of the token.
        QVERIFY(token.left(8) != side);
        const QByteArray line = hubRelayRequest(token, side);
        // 13 for "please relay ", 64 token digits, 10 for " for side ", 16 side digits and the
        // newline.
        QCOMPARE(line.size(), 104);
        QCOMPARE(line, "please relay " + token.toHex() + " for side " + side.toHex() + "\n");
        QVERIFY(line == line.toLower());
    }
};

QTEST_MAIN(TestRelayKeys)
#include "tst_relaykeys.moc"
