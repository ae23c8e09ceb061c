#include "commands.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QtTest>

// Waits out the erase window of Commands with the real clock.
class TestCommandsEraseTimeout : public QObject
{
    Q_OBJECT

private slots:
    void eraseWindowEndsByItself()
    {
        Commands c;
        QElapsedTimer sinceBeforeErase;
        sinceBeforeErase.start();
        c.qmlUiErase(4096);
        QVERIFY(c.isEraseInProgress());

        QTRY_VERIFY_WITH_TIMEOUT(!c.isEraseInProgress(), 30000);
        // Measured from before the request, so this holds however late the
        // check above got to run.
        QVERIFY(sinceBeforeErase.elapsed() >= 20000);
    }
};

QTEST_GUILESS_MAIN(TestCommandsEraseTimeout)
#include "tst_commands_erase_timeout.moc"
