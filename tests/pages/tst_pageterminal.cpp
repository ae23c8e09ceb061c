// The terminal page on the simulated controller: commands out, printed text
// in, the not-connected line and the command history.
#include "commands.h"
#include "historylineedit.h"
#include "kelbinterface.h"
#include "kelbtestenv.h"
#include "ktextbrowser.h"
#include "pagerig.h"
#include "pageterminal.h"
#include "testsession.h"

#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>

namespace {

struct Terminal
{
    PageTerminal page;
    HistoryLineEdit *edit() { return page.findChild<HistoryLineEdit *>(QStringLiteral("terminalEdit")); }
    KTextBrowser *out() { return page.findChild<KTextBrowser *>(QStringLiteral("terminalBrowser")); }
    QPushButton *button(const char *name) { return page.findChild<QPushButton *>(QString::fromLatin1(name)); }
    void enter(const QString &text)
    {
        edit()->setText(text);
        QTest::keyClick(edit(), Qt::Key_Return);
    }
};

}

class TstPageTerminal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { mSettings = kelbtest::freshSettings(); }

    void commandsOnTheSimulator()
    {
        PageRig rig;
        QVERIFY(rig.start());
        Terminal t;
        t.page.setKelb(rig.kelb.get());
        t.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.page));
        QTRY_VERIFY(t.edit()->hasFocus());

        const qsizetype from = rig.requests.size();
        t.enter(QStringLiteral("faults"));
        QCOMPARE(t.edit()->text(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(t.out()->toPlainText().contains(QStringLiteral("No faults registered since startup")),
                                 3000);
        // What was sent shows above its answer, under the link it went over.
        const QString link = testsession::kelbOf(rig.kelb.get())->getConnectedPortName();
        QVERIFY2(link.startsWith(QLatin1String("Connected (TCP) to 127.0.0.1:")), qPrintable(link));
        QCOMPARE(t.out()->toPlainText(), link + QStringLiteral("\n> faults\nNo faults registered since startup\n"));
        t.page.clearTerminal();
        t.button("helpButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            t.out()->toPlainText(),
            QStringLiteral("> help\nSimulated controller: this terminal answers only \"faults\"\n"), 3000);
        // A command forwarded over CAN says where it went.
        t.page.clearTerminal();
        QVERIFY(rig.kelb->commands()->setSendCan(true, 5));
        t.enter(QStringLiteral("faults"));
        QTRY_VERIFY(t.out()->toPlainText().startsWith(QStringLiteral("> faults  (to CAN 5)\n")));
        QVERIFY(rig.kelb->commands()->setSendCan(false));
        // Whatever answer the forwarded command still gets lands before the
        // simulator answers a reading asked now.
        QVERIFY(settle::boardAnswered(rig.kelb.get()));

        t.enter(QString());
        QTRY_VERIFY_WITH_TIMEOUT(rig.since(from).contains(QByteArray(1, char(20))), 3000);
        QVERIFY(rig.since(from).contains(QByteArray("\x14"
                                                    "faults")));
        // The simulator answers the empty command too; let that answer land
        // before the printed lines below are checked on a cleared terminal.
        QTRY_VERIFY_WITH_TIMEOUT(t.out()->toPlainText().endsWith(QStringLiteral("only \"faults\"\n")), 3000);

        // Printed texts end their own lines.
        t.page.clearTerminal();
        QVERIFY(t.edit()->hasFocus());
        emit rig.kelb->commands()->printReceived(QStringLiteral("one"));
        emit rig.kelb->commands()->printReceived(QStringLiteral("two"));
        QTRY_COMPARE(t.out()->toPlainText(), QStringLiteral("one\ntwo\n"));
    }

    // Opened empty, the terminal draws what to type instead of a blank
    // page; the hint goes once there is text.
    void emptyTerminalSaysWhatToType()
    {
        Terminal t;
        t.page.resize(700, 400);
        t.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.page));
        auto inkOf = [&t]() {
            const QImage shot = t.out()->viewport()->grab().toImage();
            const QRgb ground = shot.pixel(shot.width() - 2, shot.height() - 2);
            int ink = 0;
            for (int y = 0; y < shot.height(); y++) {
                for (int x = 0; x < shot.width(); x++) {
                    ink += shot.pixel(x, y) != ground;
                }
            }
            return ink;
        };
        QVERIFY(inkOf() > 200);
        QVERIFY(t.out()->placeholderText().contains(QLatin1String("help lists every command")));
        QVERIFY(t.edit()->placeholderText().contains(QLatin1String("help")));
    }

    void notConnected()
    {
        const auto kelb = testsession::make();
        Terminal t;
        t.page.setKelb(kelb.get());
        // Output still waiting in the queue comes after the refusal.
        emit kelb->commands()->printReceived(QStringLiteral("late"));
        t.button("helpButton")->click();
        QCOMPARE(t.edit()->text(), QStringLiteral("help"));
        QTRY_COMPARE(t.out()->toPlainText(), QStringLiteral("KELB not connected\nlate\n"));

        Terminal bare;
        bare.enter(QStringLiteral("x"));
        QCOMPARE(bare.out()->toPlainText(), QStringLiteral("KELB not connected\n"));
        QCOMPARE(bare.edit()->text(), QStringLiteral("x"));
    }

    void history()
    {
        PageRig rig;
        QVERIFY(rig.start());
        Terminal t;
        t.page.setKelb(rig.kelb.get());
        t.enter(QStringLiteral("first"));
        t.enter(QStringLiteral("second"));
        t.enter(QStringLiteral("second"));
        t.edit()->setText(QStringLiteral("clicked"));
        t.button("sendButton")->click();
        t.edit()->setText(QStringLiteral("typing"));
        auto key = [&](Qt::Key k) {
            QTest::keyClick(t.edit(), k);
            return t.edit()->text();
        };
        QCOMPARE(key(Qt::Key_Up), QStringLiteral("second"));
        QCOMPARE(key(Qt::Key_Up), QStringLiteral("first"));
        QCOMPARE(key(Qt::Key_Up), QStringLiteral("first"));
        QCOMPARE(key(Qt::Key_Down), QStringLiteral("second"));
        QCOMPARE(key(Qt::Key_Down), QStringLiteral("typing"));
    }

private:
    std::unique_ptr<QTemporaryDir> mSettings;
};

QTEST_MAIN(TstPageTerminal)
#include "tst_pageterminal.moc"
