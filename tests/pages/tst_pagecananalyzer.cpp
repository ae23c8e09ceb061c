// The CAN analyzer page: frames a board reports, frames sent through it and
// the baud-rate switch, against a scripted board and the simulator.
#include "commands.h"
#include "fakeboard.h"
#include "kelbtestenv.h"
#include "pagecananalyzer.h"
#include "pagerig.h"
#include "paramtable.h"
#include "scriptedaskuser.h"
#include "setkelb.h"
#include "settle.h"
#include "virtualkelb.h"

#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTableWidget>

namespace {

// Builds the payload a board sends for one received frame: command byte 85 (0x55), the id in four
// bytes with the highest first, a flag byte of 1 for an extended id, then the data. Each char()
// cast keeps only the low eight bits, so canFrame(0x123, false, 01ab) gives 55 00 00 01 23 00 01
// ab.
QByteArray canFrame(quint32 id, bool ext, const QByteArray &data)
{
    QByteArray p;
    p.append(char(85));
    p.append(char(id >> 24));
    p.append(char(id >> 16));
    p.append(char(id >> 8));
    p.append(char(id));
    p.append(char(ext ? 1 : 0));
    p.append(data);
    return p;
}

// A cell without an item reads as an empty string, so a comparison treats it like a cell whose
// text is empty.
QStringList rowTexts(QTableWidget *t, int row)
{
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) {
        out << (t->item(row, c) ? t->item(row, c)->text() : QString());
    }
    return out;
}

// A connection manager on a scripted board that answers the firmware read.
struct BoardSetup
{
    // Members are destroyed in reverse order: the page goes first, then the session it points to,
    // then the board at the other end of the link.
    FakeBoard board;
    std::unique_ptr<BoardSession> kelb = testsession::make({.skipCustomConfigs = true});
    PageCanAnalyzer page;

    // The firmware reply is set before listening and the page is attached before connecting, so
    // neither misses the start of the link. It returns false if the board cannot listen, or if
    // within 5 s the port is not open or the firmware request has not arrived.
    bool start(HW_TYPE type = HW_TYPE_KELB)
    {
        board.setReply(COMM_GET_FW_VERSION,
                       kelbtest::fwReply(6, 6, QStringLiteral("HW60"), QByteArray::fromHex("0102030405060708090a0b0c"),
                                         false, type));
        if (!board.listen()) {
            return false;
        }
        pagetest::setKelb(page, kelb.get());
        testsession::connectTcp(kelb.get(), board.port());
        return QTest::qWaitFor(
            [this] { return kelb->isPortConnected() && board.receivedCount(COMM_GET_FW_VERSION) > 0; }, 5000);
    }
    QTableWidget *table() { return page.findChild<QTableWidget *>(QStringLiteral("msgTable")); }
};

}

class TstPageCanAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The temporary settings stay in a member so that they last through every test of the
        // class.
        mSettings = kelbtest::freshSettings();
        mAsk.onAsk = [this](const ScriptedAskUser::Asked &a) { mAsked << a.title; };
    }

    void framesListed()
    {
        BoardSetup s;
        QVERIFY(s.start());
        s.board.sendPayload(canFrame(0x123, false, QByteArray::fromHex("01ab")));
        s.board.sendPayload(canFrame(0x1ABCDEF0, true, QByteArray()));
        s.board.sendPayload(canFrame(5, false, QByteArray::fromHex("00112233445566778899")));
        // Frames arrive over TCP while the event loop runs, so the rows are read only once all
        // three are there.
        QTRY_COMPARE_WITH_TIMEOUT(s.table()->rowCount(), 3, 5000);
        // A row has eleven columns: extended or not, id, data length and eight data bytes. Two
        // data bytes therefore leave six cells empty.
        QCOMPARE(rowTexts(s.table(), 0),
                 (QStringList{"No", "0x00000123", "2", "0x01", "0xab", "", "", "", "", "", ""}));
        QCOMPARE(rowTexts(s.table(), 1).mid(0, 4), (QStringList{"Yes", "0x1abcdef0", "0", ""}));
        // The third frame carries ten bytes. The length column says 10, but only 0x00 to 0x77 have
        // a column, so 0x88 and 0x99 are not shown.
        QCOMPARE(
            rowTexts(s.table(), 2),
            (QStringList{"No", "0x00000005", "10", "0x00", "0x11", "0x22", "0x33", "0x44", "0x55", "0x66", "0x77"}));
        s.page.findChild<QPushButton *>(QStringLiteral("clearRxButton"))->click();
        QCOMPARE(s.table()->rowCount(), 0);
    }

    void tableIsBounded()
    {
        PageCanAnalyzer page;
        auto *t = page.findChild<QTableWidget *>(QStringLiteral("msgTable"));
        // The page gets a size and is shown so that the table is laid out and its scroll bar has a
        // real range.
        page.resize(600, 600);
        page.show();
        // Ids run from 0 to kMaxRows, one frame more than the table holds. The oldest row must go,
        // which leaves id 1 in row 0.
        for (int i = 0; i < PageCanAnalyzer::kMaxRows + 1; ++i) {
            QMetaObject::invokeMethod(&page, "canFrameRx", Q_ARG(QByteArray, QByteArray(1, char(i))),
                                      Q_ARG(uint, uint(i)), Q_ARG(bool, false));
        }
        QCOMPARE(t->rowCount(), PageCanAnalyzer::kMaxRows);
        QCOMPARE(t->item(0, 1)->text(), QStringLiteral("0x00000001"));
        QCOMPARE(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());

        // Without autoscroll the view stays where it is.
        page.findChild<QCheckBox *>(QStringLiteral("autoScrollBox"))->setChecked(false);
        // The view is moved away from the bottom first; otherwise a page that still scrolled would
        // look the same as one that did not.
        t->verticalScrollBar()->setValue(0);
        QMetaObject::invokeMethod(&page, "canFrameRx", Q_ARG(QByteArray, QByteArray()), Q_ARG(uint, 1u),
                                  Q_ARG(bool, false));
        QCOMPARE(t->verticalScrollBar()->value(), 0);
    }

    // Covers both notations and the limits of 32 bits: 4294967295 is the largest id accepted and
    // one more is refused. Blanks inside the number are dropped, signs are refused, and a hex
    // digit needs the 0x prefix. In the refused rows the id column is only a filler.
    void parseId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("id");
        QTest::newRow("hex upper digits") << "0x7FF" << true << 2047u;
        QTest::newRow("upper X") << "0X10" << true << 16u;
        QTest::newRow("blanks") << "1 2 3" << true << 123u;
        QTest::newRow("max") << "4294967295" << true << 4294967295u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("too big") << "4294967296" << false << 0u;
        QTest::newRow("hex digit in decimal") << "12a" << false << 0u;
        QTest::newRow("bare prefix") << "0x" << false << 0u;
        QTest::newRow("negative") << "-1" << false << 0u;
        QTest::newRow("plus") << "+5" << false << 0u;
    }
    void parseId()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint32, id);
        const std::optional<quint32> got = PageCanAnalyzer::parseId(text);
        // A mismatch ends the test here, so the dereference below is reached only when there is a
        // value.
        QCOMPARE(got.has_value(), ok);
        if (ok) {
            QCOMPARE(*got, id);
        }
    }

    void sendFrame()
    {
        BoardSetup s;
        QVERIFY(s.start());
        QSignalSpy dialogs(s.kelb.get(), &BoardSession::messageDialog);
        auto *idEdit = s.page.findChild<QLineEdit *>(QStringLiteral("sendIdEdit"));
        // The negative third byte ends the data: the expected frame carries 01 02 and the 4 behind
        // the gap is not sent.
        const int values[] = {1, 2, -1, 4};
        for (int i = 0; i < 4; ++i) {
            s.page.findChild<QSpinBox *>(QStringLiteral("sendD%1Box").arg(i))->setValue(values[i]);
        }
        auto *send = s.page.findChild<QPushButton *>(QStringLiteral("sendButton"));
        idEdit->setText(QStringLiteral("12a"));
        send->click();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(), QStringLiteral("Send CAN"));
        QCOMPARE(dialogs.at(0).at(1).toString(),
                 QStringLiteral("Unable to parse ID. ID must be a decimal number, or a hexadecimal number starting "
                                "with 0x"));
        idEdit->setText(QStringLiteral("0x7FF"));
        send->click();
        // Exactly one frame in total also shows that the click with the unreadable id sent
        // nothing.
        QTRY_COMPARE_WITH_TIMEOUT(s.board.received(85).size(), 1, 3000);
        QCOMPARE(s.board.received(85).at(0), QByteArray::fromHex("550000 07ff 00 0102"));
    }

    void baudUpdate_data()
    {
        QTest::addColumn<int>("hwType");
        QTest::addColumn<QByteArray>("readBack");
        // The last column is the request the page must send to read the settings back, which
        // differs between the two hardware types.
        QTest::newRow("controller") << int(HW_TYPE_KELB) << QByteArray::fromHex("11");
        QTest::newRow("battery board") << int(HW_TYPE_KELB_BMS) << QByteArray::fromHex("5d00");
    }
    void baudUpdate()
    {
        QFETCH(int, hwType);
        QFETCH(QByteArray, readBack);
        PageRig rig;
        // The identity is set before the rig starts, because the page's choice of read-back rests
        // on the hardware type the session learned while connecting.
        rig.peer.kelb()->setIdentity(QByteArrayLiteral("VIRTUALKELB1"), hwType);
        // A board that does not know the command stays silent.
        rig.peer.addScript(QByteArray::fromHex("9e"), {});
        QVERIFY(rig.start());
        PageCanAnalyzer page;
        pagetest::setKelb(page, rig.kelb.get());
        QCOMPARE(int(rig.kelb->getLastFwRxParams().hwType), hwType);
        auto *box = page.findChild<QComboBox *>(QStringLiteral("canBaudBox"));
        auto *button = page.findChild<QPushButton *>(QStringLiteral("updateCanBaudButton"));
        box->setCurrentIndex(2);

        mAsk.answer = AskUser::No;
        button->click();
        QVERIFY(button->isEnabled());
        // Declined: a baud change would have reached the board before this.
        QVERIFY(rig.flushed());
        QTest::qWait(100);
        // The request is 9e followed by two 16-bit numbers, 01f4 (500) and 03e8 (1000).
        QVERIFY(!rig.requests.contains(QByteArray::fromHex("9e01f403e8")));

        mAsk.answer = AskUser::Yes;
        QSignalSpy status(rig.kelb.get(), &BoardSession::statusMessage);
        const qsizetype from = rig.requests.size();
        // With Yes, the click returns only after the page has waited for an answer that never
        // comes, so the request and the time-out message can both be checked straight after it.
        button->click();
        QVERIFY(button->isEnabled());
        QVERIFY(rig.requests.mid(from).contains(QByteArray::fromHex("9e01f403e8")));
        bool timedOut = false;
        for (const QList<QVariant> &args : status) {
            timedOut |= args.at(0).toString() == QStringLiteral("Waiting for baud update timed out");
        }
        QVERIFY(timedOut);
        // Counting starts after the click has returned, so only a read-back sent once the wait is
        // over satisfies the check.
        const qsizetype after = rig.requests.size();
        QTRY_VERIFY_WITH_TIMEOUT(rig.requests.mid(after).contains(readBack), 20000);
    }

    void pageDestroyedDuringBaudWait()
    {
        BoardSetup s;
        QVERIFY(s.start());
        auto *page = new PageCanAnalyzer();
        pagetest::setKelb(*page, s.kelb.get());
        mAsk.answer = AskUser::Yes;
        // The timer is armed before the slot is called, because the slot blocks. It fires inside
        // the slot's own wait and deletes the page under it.
        QTimer::singleShot(500, [page] { delete page; });
        QPointer<PageCanAnalyzer> watch = page;
        QMetaObject::invokeMethod(page, "on_updateCanBaudButton_clicked");
        // The call came back although its object is gone, so nothing after the wait may touch the
        // page's members.
        QVERIFY(!watch);
        // What the wait left behind runs against no page: the queued work,
        // what was sent reaching the board (a keep-alive sent now comes after
        // it), then the rest of the page's own wait.
        QVERIFY(settle::queuedWorkRan());
        const int alive = s.board.receivedCount(COMM_SEND_ALIVE);
        s.kelb->commands()->sendAlive();
        QTRY_VERIFY_WITH_TIMEOUT(s.board.receivedCount(COMM_SEND_ALIVE) > alive, 20000);
        QTest::qWait(1200);
    }

    void parameterRows()
    {
        PageRig rig;
        QVERIFY(rig.start());
        PageCanAnalyzer page;
        pagetest::setKelb(page, rig.kelb.get());
        auto *table = page.findChild<ParamTable *>(QStringLiteral("paramTable"));
        QCOMPARE(table->rowCount(), 2);
        page.reloadParams();
        // A second reload has to replace the rows; appending them would give four.
        QCOMPARE(table->rowCount(), 2);
    }

private:
    // Destruction runs from the bottom up, so mAsk, whose callback writes to mAsked, goes before
    // that list.
    std::unique_ptr<QTemporaryDir> mSettings;
    QStringList mAsked;
    ScriptedAskUser mAsk;
};

QTEST_MAIN(TstPageCanAnalyzer)
#include "tst_pagecananalyzer.moc"
