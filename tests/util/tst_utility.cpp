#include "utility.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

class TestUtility : public QObject
{
    Q_OBJECT

private slots:
    void crc32c_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("empty") << QByteArray() << 0u;
        QTest::newRow("abc") << QByteArray("abc") << 0x364B3FB7u;
        QTest::newRow("digits") << QByteArray("123456789") << 0xE3069283u;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0x527D5351u;
    }

    void crc32c()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, crc);
        QCOMPARE(Utility::crc32c(data.constData(), uint32_t(data.size())), crc);
        const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
        QCOMPARE(Utility::crc32c(bytes, uint32_t(data.size())), crc);
    }

    void versionTextNamesTheBuild()
    {
        static const QRegularExpression form(QStringLiteral("^fernwick\\.\\d{8}\\.[0-9a-f]{8}$"));
        QVERIFY2(form.match(Utility::versionText()).hasMatch(), qPrintable(Utility::versionText()));
    }

    void themePathFollowsDarkMode()
    {
        Utility::setDarkMode(false);
        QCOMPARE(Utility::getThemePath(), QStringLiteral(":/res/+theme_light/"));
        Utility::setDarkMode(true);
        QCOMPARE(Utility::getThemePath(), QStringLiteral(":/res/"));
        QVERIFY(Utility::isDarkMode());
    }
};

QTEST_GUILESS_MAIN(TestUtility)
#include "tst_utility.moc"
