/*
 * Calls the autoconnect wrapper with nothing plugged in and checks its result, the message shown
 * and the dialogs left behind. initTestCase first points QSettings at a temporary directory, which
 * must come before any session opens its settings. One test passes no connection; the other passes
 * a real session whose autoconnect fails, and listens to its messages while the call runs.
 */
#include "autoconnectdialog.h"
#include "testsession.h"

#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QWidget>

// The autoconnect wrapper on a machine where no controller is plugged in.
class TestAutoconnectDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mStore;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(mStore.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mStore.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mStore.path());
    }

    void noConnectionGivesFalseAtOnce()
    {
        QWidget parent;
        // The callable would return true, so the false can only come from the missing connection.
        QVERIFY(!AutoconnectDialog::autoconnectWithProgressDialog(
            nullptr, [] { return true; }, &parent));
        QVERIFY(parent.findChildren<QProgressDialog *>().isEmpty());
    }

    void failureShowsTheMessageOnceWhileTheBusyDialogIsUp()
    {
        const auto session = testsession::make();
        BoardSession &kelb = *session;
        // The connection's own autoconnect, called as its QML face calls it.
        bool invoked = false;
        const auto autoconnect = [&kelb, &invoked] {
            bool ok = false;
            // invokeMethod returns false when the name or signature is unknown, which would
            // otherwise look the same as an autoconnect that failed; invoked keeps the two apart.
            invoked = QMetaObject::invokeMethod(&kelb, "autoconnect", Q_RETURN_ARG(bool, ok));
            return ok;
        };
        QWidget parent;
        parent.show();

        QStringList busyLabels;
        QList<QList<QVariant>> messages;
        // Sender and receiver share a thread, so this runs inside the emission and sees the
        // dialogs as they are at that moment.
        connect(&kelb, &BoardSession::messageDialog, this, [&](QString title, QString msg, bool isGood, bool richText) {
            messages.append({title, msg, isGood, richText});
            for (QProgressDialog *d : parent.findChildren<QProgressDialog *>()) {
                // A range of 0 to 0 is what makes a QProgressDialog a busy indicator.
                if (d->isVisible() && d->maximum() == 0 && d->minimum() == 0) {
                    busyLabels.append(d->labelText());
                }
            }
        });

        QVERIFY(!AutoconnectDialog::autoconnectWithProgressDialog(&kelb, autoconnect, &parent));
        QVERIFY(invoked);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().at(0).toString(), QStringLiteral("Autoconnect"));
        QCOMPARE(messages.first().at(1).toString(),
                 QStringLiteral("Could not autoconnect. Make sure that the USB cable is plugged in and "
                                "that the Kelb is powered."));
        QCOMPARE(messages.first().at(2).toBool(), false);
        QCOMPARE(messages.first().at(3).toBool(), false);
        QCOMPARE(busyLabels, QStringList{QStringLiteral("Autoconnecting...")});

        // Closed and gone afterwards; the connection stays down.
        QVERIFY(parent.findChildren<QProgressDialog *>().isEmpty());
        QVERIFY(!kelb.isPortConnected());
    }
};

QTEST_MAIN(TestAutoconnectDialog)
#include "tst_autoconnectdialog.moc"
