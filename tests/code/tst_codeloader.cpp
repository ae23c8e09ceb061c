/*
 * Runs a loader against an emulated board over a real loopback connection and judges it from both
 * ends: the requests the board received and the bytes it ended up holding, and the signals and
 * messages shown to the user. Each test builds its own rig, which connects, waits for the firmware
 * version and then clears the request record, so counts start at zero. Faults such as silent,
 * shifted, cut or refused replies are set up on the emulated store before the loader call they
 * should hit. Loader calls are made directly and their results checked on return; tests that act
 * in the middle of a transfer do so from slots on its progress signals.
 */
#include "codeloader.h"
#include "commands.h"
#include "fakeboard.h"
#include "fakecodestore.h"
#include "fakeflash.h"
#include "kbytearray.h"
#include "kelbtestenv.h"
#include "legacyscriptnames.h"
#include "pkgstoreformat.h"
#include "scriptedaskuser.h"
#include "scriptpacking.h"
#include "storedimage.h"
#include "testsession.h"
#include "updatebackup.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A board with its code areas and package store on loopback TCP, and a
// loader on a connection that has read the firmware version.
struct Rig
{
    // Members are destroyed in reverse order, so the spy goes first, then the loader, the session,
    // the emulated parts and the board, and the settings folder last. Keep that order when adding
    // a member: the loader holds a plain pointer to the session, and the flash and store hold one
    // to the board.
    std::unique_ptr<QTemporaryDir> settings = kelbtest::freshSettings();
    FakeBoard board;
    FakeFlash flash{&board};
    FakeCodeStore store{&board};
    // These three stay null until start() has run, so a test must check start() before it touches
    // them.
    std::unique_ptr<BoardSession> k;
    std::unique_ptr<CodeLoader> loader;
    std::unique_ptr<QSignalSpy> dialogs;

    // Handlers that should shape the connection itself, such as another firmware version reply,
    // have to be set on the board before this call. Everything else is set afterwards, on a
    // connection that is already up.
    bool start()
    {
        flash.setUuid(QByteArray());
        if (!board.listen()) {
            return false;
        }
        k = testsession::make();
        testsession::connectTcp(k.get(), board.port());
        // Waits up to 15 seconds in steps of 10 ms. qWait runs the event loop, without which no
        // socket data would be handled and the version could not arrive.
        QDeadlineTimer deadline(15000);
        while (!k->fwRx() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        loader = std::make_unique<CodeLoader>();
        loader->setKelb(k.get());
        // The spy starts after the connection is up, so messages raised while connecting are not
        // in the list that tests compare.
        dialogs = std::make_unique<QSignalSpy>(k.get(), &BoardSession::messageDialog);
        // Drops the requests of the connection phase. Tests compare exact counts and offsets,
        // which those requests would upset.
        board.clearReceived();
        // A timeout ends the loop above without an error of its own; it shows here as false.
        return k->fwRx();
    }

    // Joins title and text of each message, as in "Upload Code / Write failed". Tests compare the
    // whole list, so a message too many fails them just as a missing or reworded one does.
    QStringList dialogTexts() const
    {
        QStringList out;
        for (const QList<QVariant> &d : *dialogs) {
            out.append(d.at(0).toString() + QStringLiteral(" / ") + d.at(1).toString());
        }
        return out;
    }

    // Offsets of the requests of one id (after the id, a 32-bit offset).
    QList<quint32> offsets(int id, int at = 1) const
    {
        // Resent requests are kept, in the order they came, so a chunk tried five times gives its
        // offset five times. The offset is big endian and is read without a size check: use an id
        // whose requests hold at least at + 4 bytes.
        QList<quint32> out;
        for (const QByteArray &r : board.received(id)) {
            out.append(qFromBigEndian<quint32>(r.constData() + at));
        }
        return out;
    }
};

// An image whose stored form has exactly framedSize bytes.
QByteArray imageFramedTo(int framedSize)
{
    // Framing adds 6 bytes, so imageFramedTo(1000) returns 994. The first two bytes are zero, as
    // in the script images built further down, so framedSize must be at least 8.
    QByteArray image(framedSize - 6, 'x');
    image[0] = 0;
    image[1] = 0;
    return image;
}

// Takes the first argument of each signal, the bytes done so far; the second is the total.
QList<qint64> progressValues(const QSignalSpy &spy)
{
    QList<qint64> out;
    for (const QList<QVariant> &p : spy) {
        out.append(p.at(0).toLongLong());
    }
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name without the ending. The column names there must match the QFETCH names and
// types.
class TestCodeLoader : public QObject
{
    Q_OBJECT

private slots:
    void uploadSizeLimit_data();
    void uploadSizeLimit();
    void uploadChunksAndProgress();
    void uploadRetries_data();
    void uploadRetries();
    void failedUploadPutsTheScriptBack_data();
    void failedUploadPutsTheScriptBack();
    void eraseTries_data();
    void eraseTries();
    void qmlUpload_data();
    void qmlUpload();
    void legacyInstallKeepsItsName();
    void streamStopsOnResult();
    void readSavesImportsInsideFolder();
    void readWithoutAnswerSavesNothing();
    void busyLoaderRefusesSecondTransfer();
    void storeReportOfRawAreas();
    void storeReadAndWriteMatching();
    void storeSilentBoard();
    void removePackage_data();
    void removePackage();
    void packageFromPath();
    void planWithoutStore();
    void planRoomReinstallAndCache();
    void planLegacyScript();
    void installReadsBack();
    void installOnForwardedBoard();
    void installFailures();
    void installHandsEarlierCodeFirst_data();
    void installHandsEarlierCodeFirst();
    void wholeAreasRefuseTooLarge_data();
    void wholeAreasRefuseTooLarge();
    void uploadFromPath_data();
    void uploadFromPath();
};

void TestCodeLoader::uploadSizeLimit_data()
{
    QTest::addColumn<int>("framed");
    QTest::addColumn<bool>("ok");
    // The limit counts the framed size. 131066 framed bytes are an image of 131060, and the limit
    // itself lies 6 bytes below the 131072 that the package report further down gives as free.
    QTest::newRow("131066 fits") << 131066 << true;
    QTest::newRow("131067 does not") << 131067 << false;
}

void TestCodeLoader::uploadSizeLimit()
{
    QFETCH(int, framed);
    QFETCH(bool, ok);
    Rig rig;
    QVERIFY(rig.start());
    QSignalSpy progress(rig.loader.get(), &CodeLoader::lispUploadProgress);

    const QByteArray image = imageFramedTo(framed);
    QCOMPARE(rig.loader->lispUpload(image), ok);
    if (ok) {
        QCOMPARE(rig.store.codeArea().left(framed), StoredImage::frame(image));
        // Progress is counted in framed bytes, so it ends at 131066 and not at the 131060 bytes of
        // the image.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(framed));
    } else {
        // The size is checked before anything is sent: a refused image causes one message, no
        // write request and not even the progress signal for zero bytes.
        QCOMPARE(rig.dialogTexts(), QStringList{"Upload Code / Not enough space"});
        QCOMPARE(rig.board.receivedCount(COMM_LISP_WRITE_CODE), 0);
        QCOMPARE(progress.size(), 0);
    }
}

void TestCodeLoader::uploadChunksAndProgress()
{
    Rig rig;
    QVERIFY(rig.start());
    QSignalSpy progress(rig.loader.get(), &CodeLoader::lispUploadProgress);

    QVERIFY(rig.loader->lispUpload(imageFramedTo(1000)));
    // Chunks hold 384 bytes, so 1000 framed bytes go out from 0, 384 and 768, and the last one
    // carries 1000 - 768 = 232.
    QCOMPARE(rig.offsets(COMM_LISP_WRITE_CODE), (QList<quint32>{0, 384, 768}));
    QList<int> sizes;
    for (const QByteArray &r : rig.board.received(COMM_LISP_WRITE_CODE)) {
        // Takes off the id byte and the four offset bytes, which leaves the chunk's data.
        sizes.append(int(r.size()) - 5);
    }
    QCOMPARE(sizes, (QList<int>{384, 384, 232}));
    // Three chunks give four signals: one for zero bytes before the first chunk, then one after
    // each chunk.
    QCOMPARE(progressValues(progress), (QList<qint64>{0, 384, 768, 1000}));
}

void TestCodeLoader::uploadRetries_data()
{
    QTest::addColumn<int>("silent");
    QTest::addColumn<int>("shifted");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("firstChunkSends");

    // A chunk gets five tries in all. Four dropped requests still leave one that is answered; with
    // five dropped the upload gives up and sends no sixth.
    QTest::newRow("fifth try answered") << 4 << 0 << true << 5;
    QTest::newRow("five silent tries") << 5 << 0 << false << 5;
    // A reply naming another offset is no answer to this chunk.
    QTest::newRow("reply for another offset") << 0 << 1 << true << 2;
}

void TestCodeLoader::uploadRetries()
{
    QFETCH(int, silent);
    QFETCH(int, shifted);
    QFETCH(bool, ok);
    QFETCH(int, firstChunkSends);
    Rig rig;
    QVERIFY(rig.start());
    // Both faults are armed in every row; a count of 0 means that fault does not occur.
    rig.store.dropNext(COMM_LISP_WRITE_CODE, silent);
    rig.store.shiftOffsetNext(COMM_LISP_WRITE_CODE, shifted);
    QSignalSpy progress(rig.loader.get(), &CodeLoader::lispUploadProgress);

    const QByteArray image = imageFramedTo(500);
    QCOMPARE(rig.loader->lispUpload(image), ok);
    // Counts only the sends for offset 0. The 500 framed bytes make two chunks, and the second
    // one, at 384, must not be mixed into the number of tries.
    QCOMPARE(rig.offsets(COMM_LISP_WRITE_CODE).count(0u), firstChunkSends);
    // The last signal equals the total even when the upload failed, so it means the transfer has
    // ended, not that it worked. Success is told by the return value alone.
    QCOMPARE(progress.last().at(0).toLongLong(), 500);
    if (ok) {
        QCOMPARE(rig.store.codeArea().left(500), StoredImage::frame(image));
    } else {
        QCOMPARE(rig.dialogTexts(), QStringList{"Upload Code / Write failed"});
    }
}

// An upload that fails midway, after the erase that made room for it, does
// not leave the board without its script, and says what became of it; as the
// command-line job and the script page upload: erase, then upload.
void TestCodeLoader::failedUploadPutsTheScriptBack_data()
{
    QTest::addColumn<bool>("hadScript");
    QTest::addColumn<bool>("writesComeBack");
    QTest::addColumn<bool>("targetChanges");
    QTest::addColumn<QString>("said");
    QTest::newRow("put back") << true << true << false
                              << "Upload Code / Write failed. The board's earlier script was put back.";
    QTest::newRow("board refuses the way back too")
        << true << false << false
        << "Upload Code / Write failed. The board's earlier script could not be put back either: the board has no "
           "working script now.";
    QTest::newRow("no script before") << false << true << false
                                      << "Upload Code / Write failed. The board had no script before and has none now.";
    // Switched to a board on the CAN bus while the upload failed: its own
    // script is not replaced with another board's.
    QTest::newRow("CAN target changed")
        << true << true << true
        << "Upload Code / Write failed. Nothing was put back: the upload's target changed, so the board it began on "
           "may have no working script now.";
}

void TestCodeLoader::failedUploadPutsTheScriptBack()
{
    QFETCH(bool, hadScript);
    QFETCH(bool, writesComeBack);
    QFETCH(bool, targetChanges);
    QFETCH(QString, said);
    Rig rig;
    QVERIFY(rig.start());
    // 1500 framed bytes, so 1494 here. The letters repeat every 26 bytes and 384 is not a multiple
    // of 26, so neighbouring chunks differ and one put back in the wrong place shows in the
    // comparison. The loop starts at 2 to keep the two leading zero bytes.
    QByteArray earlier = imageFramedTo(1500);
    for (qsizetype i = 2; i < earlier.size(); i++) {
        earlier[i] = char('a' + i % 26);
    }
    // Without this the area stays as the emulated store starts out, which is the case of a board
    // that had no script. The command marks the earlier script as running before the upload
    // replaces it.
    if (hadScript) {
        rig.store.setCodeArea(StoredImage::frame(earlier));
        rig.store.answer(QByteArray(1, char(COMM_LISP_SET_RUNNING)) + QByteArray(1, 1));
    }
    // The fourth chunk of the new script and every write after it are
    // refused; with writesComeBack the board takes writes again once the
    // upload has given up.
    rig.store.refuseWritesAfter(COMM_LISP_WRITE_CODE, 3);
    // Stays -1 until the target is switched, which lets the slot switch only once and lets the
    // test check that it did happen.
    qsizetype sentBeforeTheChange = -1;
    connect(rig.loader.get(), &CodeLoader::lispUploadProgress, &rig.store, [&](qint64 bytes, qint64 total) {
        // The signal with bytes equal to total comes when the upload has given up, before the way
        // back is tried. That makes it the moment to let writes through again; -1 takes the
        // refusal away.
        if (writesComeBack && bytes == total) {
            rig.store.refuseWritesAfter(COMM_LISP_WRITE_CODE, -1);
        }
        if (targetChanges && bytes == total && sentBeforeTheChange < 0) {
            // Remembers how many requests had come in when the target changed, so that the check
            // below looks only at what was sent later.
            sentBeforeTheChange = rig.board.received().size();
            rig.k->commands()->setSendCan(true, 7);
        }
    });

    const QByteArray image = imageFramedTo(3000);
    // The loader can put a script back only after an erase of its own, so the order of these two
    // calls is part of the test. The erase asks for 2994 + 100 bytes, which also covers the 6
    // bytes of framing.
    QVERIFY(rig.loader->lispErase(int(image.size()) + 100));
    QVERIFY(!rig.loader->lispUpload(image));
    QCOMPARE(rig.dialogTexts(), QStringList{said});
    if (targetChanges) {
        QVERIFY(sentBeforeTheChange >= 0);
        // After the switch nothing may be written, erased or forwarded over CAN: any of these
        // could hit the script of the board now chosen.
        const QList<QByteArray> after = rig.board.received().mid(sentBeforeTheChange);
        for (const QByteArray &p : after) {
            const int id = p.isEmpty() ? -1 : quint8(p.at(0));
            QVERIFY2(id != COMM_FORWARD_CAN && id != COMM_LISP_WRITE_CODE && id != COMM_LISP_ERASE_CODE,
                     qPrintable(QString("sent command %1 after the target changed").arg(id)));
        }
        // The checks that follow expect the connected board to be the target still, which no
        // longer holds in this row.
        return;
    }
    // When the board refuses the way back too, neither branch applies: that row is judged by its
    // message only.
    if (hadScript && writesComeBack) {
        QCOMPARE(rig.store.codeArea().left(earlier.size() + 6), StoredImage::frame(earlier));
        QTRY_VERIFY(rig.store.scriptRunning());
    } else if (!hadScript) {
        // The first three chunks, 3 * 384 = 1152 bytes, were accepted before the refusal. With no
        // script to put back the area must be blank again from end to end, so those bytes have to
        // be gone too.
        QCOMPARE(rig.store.codeArea(), QByteArray(FakeCodeStore::kAreaSize, char(0xFF)));
    }

    // A later upload without an erase of its own puts nothing back.
    rig.dialogs->clear();
    // Zero refuses the very first write. The plain message expected below, with no sentence about
    // an earlier script, shows that the loader no longer has one to restore from the erase above.
    rig.store.refuseWritesAfter(COMM_LISP_WRITE_CODE, 0);
    QVERIFY(!rig.loader->lispUpload(image));
    QCOMPARE(rig.dialogTexts(), QStringList{"Upload Code / Write failed"});
}

void TestCodeLoader::eraseTries_data()
{
    QTest::addColumn<int>("silent");
    QTest::addColumn<bool>("ok");
    QTest::newRow("second request answered") << 1 << true;
    QTest::newRow("silent twice") << 2 << false;
}

void TestCodeLoader::eraseTries()
{
    QFETCH(int, silent);
    QFETCH(bool, ok);
    Rig rig;
    QVERIFY(rig.start());
    rig.store.dropNext(COMM_LISP_ERASE_CODE, silent);

    QCOMPARE(rig.loader->lispErase(16), ok);
    // Both rows end at two requests: the first because the second try is answered, the other
    // because the loader stops after two.
    QCOMPARE(rig.board.receivedCount(COMM_LISP_ERASE_CODE), 2);
    QCOMPARE(rig.dialogTexts(), ok ? QStringList() : QStringList{"Erase LispBM / Erase timed out"});
}

void TestCodeLoader::qmlUpload_data()
{
    QTest::addColumn<int>("framed");
    QTest::addColumn<bool>("fullscreen");
    QTest::addColumn<bool>("ok");
    // The limit of the interface area is 122880 framed bytes. The full-screen row shows that the
    // flag takes no extra room.
    QTest::newRow("122880, normal") << 122880 << false << true;
    QTest::newRow("122880, full screen") << 122880 << true << true;
    QTest::newRow("122881") << 122881 << false << false;
}

void TestCodeLoader::qmlUpload()
{
    QFETCH(int, framed);
    QFETCH(bool, fullscreen);
    QFETCH(bool, ok);
    Rig rig;
    QVERIFY(rig.start());

    // 8 bytes are added on the way to the board: the 6 of the frame and a two-byte word in front
    // of the compressed data.
    const QByteArray compressed(framed - 8, 'q');
    QCOMPARE(rig.loader->qmlUpload(compressed, fullscreen), ok);
    if (!ok) {
        QCOMPARE(rig.dialogTexts(), QStringList{"Upload Qml / Not enough space"});
        QCOMPARE(rig.board.receivedCount(COMM_QML_UI_WRITE), 0);
        return;
    }
    const QByteArray stored = rig.store.qmlArea().left(framed);
    // The frame fills bytes 0 to 5 and the word bytes 6 and 7, so byte 7 is its low half: 1 for a
    // normal interface, 2 for full screen.
    QCOMPARE(quint8(stored.at(7)), fullscreen ? 2 : 1);
    // The word is inside the CRC: the stored image checks out as it is.
    QCOMPARE(StoredImage::unwrap(stored).mid(2), compressed);
}

void TestCodeLoader::streamStopsOnResult()
{
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.loader->lispStreamString(QString(500, QLatin1Char('s')), 0));
    QCOMPARE(rig.store.streamed(), QByteArray(500, 's'));

    rig.store.setStreamResult(3);
    QVERIFY(!rig.loader->lispStreamString(QString(500, QLatin1Char('s')), 0));
    // Counts both calls: two requests for the first 500 characters and one for the second, which
    // stops at its first refused chunk. Had it gone on, there would be four. The 3 in the message
    // is the result set above and has nothing to do with this count.
    QCOMPARE(rig.board.receivedCount(COMM_LISP_STREAM_CODE), 3);
    QCOMPARE(rig.dialogTexts(), QStringList{"Stream Code / Stream failed. Result: 3"});
}

void TestCodeLoader::readSavesImportsInsideFolder()
{
    Rig rig;
    QVERIFY(rig.start());
    QTemporaryDir dir;
    QTemporaryDir outside;
    // The link lies inside the chosen folder but leads out of it. A check of the path's text alone
    // would accept link/x.bin, so this needs the loader to look at where the path really ends up.
    QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("link"))));

    // Names and paths as a board could send them: one plain, one with a
    // path below the folder, three that would leave it.
    const QString code = QStringLiteral(
        "(import \"lib/b.lisp\" 'b)\n(import \"../up.bin\" 'up)\n"
        "(import \"/tmp/abs.bin\" 'abs)\n(import \"link/x.bin\" 'lnk)\n(import \"link/new/y.bin\" 'deep)\n(+ 1 2)\n");
    // The tags "a" and "../evil" have no import line in the code, so their file names can come
    // only from the tags. The others are named by the path in their import line.
    const QList<LispImport> imports = {{"a", "AAA"},   {"b", "BBB"},     {"up", "UP"},       {"abs", "ABS"},
                                       {"lnk", "LNK"}, {"deep", "DEEP"}, {"../evil", "EVIL"}};
    const QByteArray image = ScriptPacking::packImage(code.toLocal8Bit(), imports);
    rig.store.setCodeArea(StoredImage::frame(image));

    ScriptedAskUser ask;
    QStringList asked;
    // Keeps only the questions; other prompts, such as the one for the folder, go by unrecorded.
    ask.onAsk = [&asked](const ScriptedAskUser::Asked &a) {
        if (a.kind == ScriptedAskUser::Kind::Question) {
            asked.append(a.title + QStringLiteral(": ") + a.text);
        }
    };
    ask.path = dir.path();

    const QVariantMap read = rig.loader->lispReadWithPath();
    QCOMPARE(read.value("code").toString(), code);
    // The count covers everything in the image, also the imports that are then not written.
    QCOMPARE(asked.first(), QStringLiteral("Imports: 7 imports found. Do you want to save them as files?"));
    // The loader reports the resolved folder. The temporary folder may itself be reached through a
    // link, so the expected path is resolved too before it is compared.
    QCOMPARE(read.value("path").toString(), QDir(dir.path()).canonicalPath() + QStringLiteral("/From KELB.lbm"));

    // Returns empty bytes for a file that cannot be opened, so a missing file fails the
    // comparisons below, none of which expects empty content.
    auto content = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // No import line names this one, so its file is the tag with .bin added. The next one keeps
    // the path of its import line, and its subfolder has to be created for it.
    QCOMPARE(content(dir.filePath(QStringLiteral("a.bin"))), QByteArray("AAA"));
    QCOMPARE(content(dir.filePath(QStringLiteral("lib/b.lisp"))), QByteArray("BBB"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("../up.bin"))));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/abs.bin")));
    // One check for both link paths: the folder must hold neither x.bin nor a subfolder "new" made
    // on the way to y.bin.
    QVERIFY(QDir(outside.path()).isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("../evil.bin"))));
}

void TestCodeLoader::readWithoutAnswerSavesNothing()
{
    Rig rig;
    QVERIFY(rig.start());
    const QByteArray image = ScriptPacking::packImage("(+ 1 2)", {{"a", "AAA"}});
    rig.store.setCodeArea(StoredImage::frame(image));
    // Without a QApplication the standard seam answers No.
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // The working directory is moved to an empty folder, so that a file saved under a relative
    // name would turn up there.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QVariantMap read = rig.loader->lispReadWithPath();
    // Goes back before the checks, since a failing QCOMPARE returns from the test at once and
    // would leave later tests in a folder that is about to be deleted.
    QDir::setCurrent(before);
    QCOMPARE(read.value("code").toString(), QStringLiteral("(+ 1 2)"));
    // With nothing saved the path is only a title, without folder and without the .lbm ending of a
    // file.
    QCOMPARE(read.value("path").toString(), QStringLiteral("From KELB"));
    QVERIFY(QDir(dir.path()).isEmpty());

    // An empty area reads as an empty text without a message.
    rig.store.setCodeArea(QByteArray());
    QCOMPARE(rig.loader->lispReadWithPath().value("code").toString(), QString());
    QVERIFY(rig.dialogTexts().isEmpty());
}

void TestCodeLoader::busyLoaderRefusesSecondTransfer()
{
    Rig rig;
    QVERIFY(rig.start());
    // Starts as true so that the test also fails if the slot never runs.
    bool secondResult = true;
    connect(rig.loader.get(), &CodeLoader::lispUploadProgress, rig.loader.get(),
            [&rig, &secondResult](qint64 bytes, qint64 total) {
                // Calls the loader again from inside its own progress signal, after the first of
                // three chunks. The condition holds once, so there is exactly one second attempt
                // and one message.
                if (bytes == 384 && total == 1000) {
                    secondResult = rig.loader->lispUpload(imageFramedTo(100));
                }
            });
    const QByteArray image = imageFramedTo(1000);
    QVERIFY(rig.loader->lispUpload(image));
    QVERIFY(!secondResult);
    // The refusal must not disturb the running transfer: the outer image still arrives whole.
    QCOMPARE(rig.store.codeArea().left(1000), StoredImage::frame(image));
    QCOMPARE(rig.dialogTexts(), QStringList{"Upload Code / Another transfer is still running on this loader."});
}

void TestCodeLoader::storeReportOfRawAreas()
{
    Rig rig;
    QVERIFY(rig.start());
    // Written raw: a legacy script first, then a package with a header.
    const QByteArray legacy = StoredImage::frame(ScriptPacking::packImage("(legacy)", {}));
    const QByteArray blob = StoredImage::frame(ScriptPacking::packImage("(pkg)", {}));
    // Fills up with 0xFF to the next multiple of 16, where the package header starts. 20 bytes get
    // 12 more; a length that is already a multiple of 16 gets a full 16.
    QByteArray area = legacy + QByteArray(16 - legacy.size() % 16, char(0xFF));
    area += FakeCodeStore::packageHeader(QStringLiteral("Float"), QStringLiteral("1.2"), int(blob.size()), 4, 6) + blob;
    rig.store.setCodeArea(area);

    const QVariantMap info = rig.loader->pkgInfo();
    QVERIFY(info.value("supported").toBool());
    const QVariantList packages = info.value("packages").toList();
    QCOMPARE(packages.size(), 2);
    QVERIFY(packages.at(0).toMap().value("legacy").toBool());
    QCOMPARE(packages.at(1).toMap().value("name").toString(), QStringLiteral("Float"));
    // The 6 is the last number given to packageHeader above.
    QCOMPARE(packages.at(1).toMap().value("settingsCount").toInt(), 6);
    // What comes back is the framed image alone, without the header in front of it.
    QCOMPARE(rig.loader->pkgReadData(PkgStoreFormat::KindCode, QStringLiteral("Float")), blob);

    // A part the board says is larger than the area it reported is not read.
    rig.board.clearReceived();
    // Replaces the store's own handler for this command. The reply is well formed, with status 0
    // and the right offset, so that the stated size is the one thing wrong with it.
    rig.board.setHandler(FakeCodeStore::kPkgCommand, [](const QByteArray &request) {
        KByteArray r;
        r.appendUint8(FakeCodeStore::kPkgCommand);
        r.appendUint8(PkgStoreFormat::Read);
        r.appendUint8(0);
        r.appendUint32(FakeCodeStore::kAreaSize + 1);
        // Echoes the offset of the request. The search for the zero that ends the name starts at
        // index 3, past the id, the subcommand and the kind, so that a zero byte among those is
        // not taken for it.
        r.append(request.mid(request.indexOf('\0', 3) + 1, 4));
        r.append(QByteArray(400, 'z'));
        return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(r)};
    });
    QVERIFY(rig.loader->pkgReadData(PkgStoreFormat::KindCode, QStringLiteral("Float")).isEmpty());
    // One request is enough to refuse: the size comes with the first part, and the loader must not
    // go on to ask for the second.
    QCOMPARE(rig.board.receivedCount(FakeCodeStore::kPkgCommand), 1);
}

void TestCodeLoader::storeReadAndWriteMatching()
{
    Rig rig;
    QVERIFY(rig.start());
    const QByteArray blob = StoredImage::frame(imageFramedTo(1000).left(994));
    rig.store.setQmlArea(FakeCodeStore::packageHeader(QStringLiteral("p"), QString(), 1000, 0, 0) + blob);
    QCOMPARE(rig.loader->pkgReadData(PkgStoreFormat::KindQml, QStringLiteral("p")), blob);
    QList<quint32> readOffsets;
    for (const QByteArray &r : rig.board.received(FakeCodeStore::kPkgCommand)) {
        readOffsets.append(qFromBigEndian<quint32>(r.constData() + r.indexOf('\0', 3) + 1));
    }
    // Parts hold 400 bytes, so 1000 bytes need requests at 0, 400 and 800, the last of them
    // bringing 200.
    QCOMPARE(readOffsets, (QList<quint32>{0, 400, 800}));

    // A write reply naming another offset is ignored; the next try is answered.
    rig.board.clearReceived();
    rig.store.shiftOffsetNext(FakeCodeStore::kPkgCommand, 1, PkgStoreFormat::Write);
    const QByteArray reply = rig.loader->pkgRequest(PkgStoreFormat::writeRequest(0, 16, "x"), 300, 5);
    QCOMPARE(rig.board.receivedCount(FakeCodeStore::kPkgCommand), 2);
    // The offset in a write reply follows the id, the subcommand and the status, so it starts at
    // byte 3. 16 is the place asked for, which shows that the shifted reply was not the one
    // returned.
    QCOMPARE(qFromBigEndian<quint32>(reply.constData() + 3), 16u);
    // With zero tries nothing is sent and the result is empty, so the count stays at two.
    QVERIFY(rig.loader->pkgRequest(PkgStoreFormat::infoRequest(), 300, 0).isEmpty());
    QCOMPARE(rig.board.receivedCount(FakeCodeStore::kPkgCommand), 2);

    // A part that adds nothing or names the wrong place ends the read.
    rig.store.cutNext(FakeCodeStore::kPkgCommand, 1, PkgStoreFormat::Read);
    QVERIFY(rig.loader->pkgReadData(PkgStoreFormat::KindQml, QStringLiteral("p")).isEmpty());
    QVERIFY(rig.loader->pkgReadData(PkgStoreFormat::KindQml, QStringLiteral("missing")).isEmpty());
}

void TestCodeLoader::storeSilentBoard()
{
    Rig rig;
    QVERIFY(rig.start());
    // From here on package requests get no reply. The loader takes this for a board without a
    // package table: room for one script, nothing listed, and a single request rather than several
    // tries.
    rig.store.setStoreEnabled(false);
    const QVariantMap info = rig.loader->pkgInfo();
    QVERIFY(!info.value("supported").toBool());
    QCOMPARE(info.value("max").toInt(), 1);
    QVERIFY(info.value("packages").toList().isEmpty());
    QCOMPARE(rig.board.receivedCount(FakeCodeStore::kPkgCommand), 1);
}

void TestCodeLoader::removePackage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("settingsSpace");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<bool>("settingsNote");
    QTest::addColumn<bool>("legacy");

    // An empty name stands for the script without a header. The rows differ in settings space
    // because the note about settings left behind is expected with 64 but not with 1024.
    QTest::newRow("unnamed script") << QString() << 64 << true << QStringList() << false << true;
    QTest::newRow("settings left behind") << "Float" << 64 << true << QStringList() << true << true;
    QTest::newRow("large settings space") << "Float" << 1024 << true << QStringList() << false << true;
    QTest::newRow("not found") << "Nope" << 64 << false
                               << QStringList{"Remove Package / The board could not remove Nope."} << false << true;
    QTest::newRow("no unnamed script") << QString() << 64 << false
                                       << QStringList{"Remove Package / The board could not remove the unnamed script."}
                                       << false << false;
}

void TestCodeLoader::removePackage()
{
    QFETCH(QString, name);
    QFETCH(int, settingsSpace);
    QFETCH(bool, ok);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, settingsNote);
    QFETCH(bool, legacy);
    Rig rig;
    QVERIFY(rig.start());
    rig.store.setSettingsSpace(settingsSpace);
    const QByteArray legacyImage = StoredImage::frame(ScriptPacking::packImage("(legacy)", {}));
    const QByteArray blob = StoredImage::frame(ScriptPacking::packImage("(pkg)", {}));
    // Without the legacy script the package header moves to the very start of the area, and
    // removing the empty name then has nothing to find.
    const QByteArray front = legacy ? legacyImage + QByteArray(16 - legacyImage.size() % 16, char(0xFF)) : QByteArray();
    rig.store.setCodeArea(
        front + FakeCodeStore::packageHeader(QStringLiteral("Float"), QString(), int(blob.size()), 0, 6) + blob);
    QSignalSpy status(rig.k.get(), &BoardSession::statusMessage);

    QCOMPARE(rig.loader->pkgRemove(name), ok);
    QCOMPARE(rig.dialogTexts(), dialogs);
    // The remove request must be the last one sent to the store, so the loader asks for nothing
    // after it. removeRequest leaves out the command id, hence the byte put in front.
    QCOMPARE(rig.board.received(FakeCodeStore::kPkgCommand).last(),
             QByteArray(1, char(166)) + PkgStoreFormat::removeRequest(name.toUtf8()));
    // The note is a status message, not a dialog. Other status messages may come as well, so it is
    // searched for by its beginning.
    bool noted = false;
    for (const QList<QVariant> &s : status) {
        noted = noted || s.at(0).toString().startsWith(QStringLiteral("Float's 6 settings are not erased"));
    }
    QCOMPARE(noted, settingsNote);
    if (ok) {
        // One entry is left in each successful row: Float when the unnamed script went, the
        // unnamed script when Float went. What is left must be running again.
        QCOMPARE(FakeCodeStore::packagesIn(rig.store.codeArea()).size(), 1);
        QVERIFY(rig.store.scriptRunning());
    }
}

void TestCodeLoader::packageFromPath()
{
    Rig rig;
    QVERIFY(rig.start());
    QTemporaryDir dir;
    KelbPackage pkg;
    pkg.name = QStringLiteral("Named");
    QFile good(dir.filePath(QStringLiteral("good.kelbpkg")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    // A package with nothing but a name still unpacks, so loading does not depend on code or an
    // interface being there.
    good.write(CodeLoader::packKelbPackage(pkg));
    good.close();
    QFile bad(dir.filePath(QStringLiteral("bad.kelbpkg")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a package");
    bad.close();

    // The file name behind the prefix is absolute. The loader has to take off the prefix and keep
    // the slash that follows it, or the path would become a relative one.
    QCOMPARE(rig.loader->unpackKelbPackageFromPath(QStringLiteral("file:/") + good.fileName()).name,
             QStringLiteral("Named"));
    QVERIFY(!rig.loader->unpackKelbPackageFromPath(bad.fileName()).loadOk);
    QVERIFY(!rig.loader->unpackKelbPackageFromPath(dir.filePath(QStringLiteral("none"))).loadOk);
    // Two messages for three calls: the good file causes none, and a file that cannot be opened is
    // told apart from one with bad content.
    QCOMPARE(rig.dialogTexts(),
             (QStringList{"Unpack KELB Package / Invalid package file.",
                          "Unpack KELB Package / Could not open package file for reading."}));

    // A good package with junk after it installs nothing at all.
    pkg.lispData = QByteArray(2, '\0') + QByteArray("(print 1)");
    QFile padded(dir.filePath(QStringLiteral("padded.kelbpkg")));
    QVERIFY(padded.open(QIODevice::WriteOnly));
    // Adds 1 MiB behind a package that is valid by itself, so the refusal can come only from the
    // extra bytes.
    padded.write(CodeLoader::packKelbPackage(pkg) + QByteArray(1 << 20, char(0x5a)));
    padded.close();
    rig.dialogs->clear();
    rig.board.clearReceived();
    QVERIFY(!rig.loader->installKelbPackageFromPath(padded.fileName()));
    QCOMPARE(rig.dialogTexts(), QStringList{"Write Package / Package is not valid."});
    // Covers both ways to install, through the package table and over the whole areas: neither may
    // have begun.
    QVERIFY(rig.board.received(FakeCodeStore::kPkgCommand).isEmpty());
    QVERIFY(rig.board.received(COMM_LISP_ERASE_CODE).isEmpty());
    QVERIFY(rig.board.received(COMM_LISP_WRITE_CODE).isEmpty());
}

namespace {

// A valid package whose code defines what text says, padded with spaces to
// codeSize bytes when given.
KelbPackage codePackage(const QString &name, const QByteArray &text, int codeSize = 0, const QString &qml = QString())
{
    // loadOk is set by hand because nothing unpacks this package. codeSize counts the two leading
    // zero bytes, so when given it must be at least the length of the text plus 2.
    KelbPackage pkg;
    pkg.name = name;
    pkg.loadOk = true;
    pkg.lispData = QByteArray(2, '\0') + text;
    if (codeSize > 0) {
        pkg.lispData += QByteArray(codeSize - pkg.lispData.size(), ' ');
    }
    pkg.qmlFile = qml;
    return pkg;
}

// The subcommand is the second byte of a package request, after the id. The size test keeps at(1)
// off a request that is only an id.
QList<QByteArray> storeRequests(const Rig &rig, int sub)
{
    QList<QByteArray> out;
    for (const QByteArray &r : rig.board.received(FakeCodeStore::kPkgCommand)) {
        if (r.size() > 1 && r.at(1) == sub) {
            out.append(r);
        }
    }
    return out;
}

// Asks the board anew on each call, which adds a request to the record: count requests before
// calling this. A name that is not listed gives an empty map.
QVariantMap reportEntry(CodeLoader *loader, const QString &name)
{
    for (const QVariant &p : loader->pkgInfo().value("packages").toList()) {
        if (p.toMap().value("name").toString() == name) {
            return p.toMap();
        }
    }
    return QVariantMap();
}

const QString kLegacyLabel = QStringLiteral("Script (installed before package lists)");

} // namespace

void TestCodeLoader::planWithoutStore()
{
    Rig rig;
    QVERIFY(rig.start());
    const QVariantMap invalid = rig.loader->pkgCheckInstallData("not a package");
    QVERIFY(!invalid.value("ok").toBool());
    QVERIFY(!invalid.value("supported").toBool());
    QCOMPARE(invalid.value("message").toString(), QStringLiteral("Package is not valid."));
    // Bad data is turned down before the board is asked, which is also why "supported" is false
    // here although the store is answering.
    QCOMPARE(rig.board.receivedCount(FakeCodeStore::kPkgCommand), 0);

    rig.store.setStoreEnabled(false);
    const QVariantMap silent = rig.loader->pkgCheckInstall(codePackage("A", "(def a 1)"));
    QVERIFY(silent.value("ok").toBool());
    QVERIFY(silent.value("fits").toBool());
    QVERIFY(!silent.value("replaces").toBool());
    // On a board without a package table the message is there but empty, while a plan without
    // objections on a board with one has no message at all, as the next test checks.
    QVERIFY(silent.contains("message"));
    QCOMPARE(silent.value("message").toString(), QString());
}

void TestCodeLoader::planRoomReinstallAndCache()
{
    Rig rig;
    QVERIFY(rig.start());
    const KelbPackage alpha = codePackage("Alpha", "(def alpha 1)(eeprom-store-i 40 1)", 100);

    // No free slot: the message still names the code room, 100 bytes of code
    // needing 176 with its header and alignment.
    rig.store.setMaxPackages(0);
    QVariantMap plan = rig.loader->pkgCheckInstall(alpha);
    QVERIFY(!plan.value("ok").toBool());
    QVERIFY(!plan.value("fits").toBool());
    // Of the 176 bytes, 106 are the code with its 6 bytes of framing; header and alignment make up
    // the other 70. There is plenty of room, so it is the missing slot that makes the plan fail.
    QCOMPARE(plan.value("message").toString(),
             QStringLiteral("The board has no room for Alpha next to what is installed (131072 bytes free for code, "
                            "176 needed)."));

    rig.store.setMaxPackages(1);
    QVERIFY(rig.loader->installUnpackedPackage(alpha, CodeLoader::InstallAdd));

    // Again under the same name: its own room is free, it takes no new slot
    // and its globals are its own.
    plan = rig.loader->pkgCheckInstall(alpha);
    QVERIFY(plan.value("ok").toBool());
    QVERIFY(plan.value("replaces").toBool());
    QVERIFY(plan.value("clashes").toStringList().isEmpty());
    QVERIFY(!plan.contains("message"));

    rig.store.setMaxPackages(8);
    // Defines alpha with defun where the installed package used def: both count as a global. The
    // clash is listed as the global's name with its owner in brackets.
    const KelbPackage beta = codePackage("Beta", "(def beta 1)(defun alpha () 2)");
    plan = rig.loader->pkgCheckInstall(beta);
    QVERIFY(!plan.value("ok").toBool());
    QCOMPARE(plan.value("clashes").toStringList(), QStringList{"alpha (Alpha)"});
    QCOMPARE(plan.value("message").toString(),
             QStringLiteral("Beta defines globals another installed package defines too: alpha (Alpha)"));

    // The installed code was read once; a second plan asks for the report only.
    rig.board.clearReceived();
    // The whole plan must be equal, so the clash is found again from what the loader kept of the
    // installed code.
    QCOMPARE(rig.loader->pkgCheckInstall(beta), plan);
    QCOMPARE(rig.board.receivedCount(FakeCodeStore::kPkgCommand), 1);

    // A Lua package on a LispBM firmware goes in with a note.
    KelbPackage lua = codePackage("Lua", "print(1)");
    // The second byte of the image tells the script language; codePackage leaves it at 0 for
    // LispBM, and 1 makes this a Lua package.
    lua.lispData[1] = 1;
    plan = rig.loader->pkgCheckInstall(lua);
    QVERIFY(plan.value("ok").toBool());
    QCOMPARE(plan.value("message").toString(),
             QStringLiteral("Lua is written for the other script engine than this firmware runs; it will be installed "
                            "but not run."));
}

void TestCodeLoader::planLegacyScript()
{
    Rig rig;
    QVERIFY(rig.start());
    const QByteArray legacy = StoredImage::frame(ScriptPacking::packImage("(def gamma 1)(def other 2)", {}));
    rig.store.setCodeArea(legacy);
    const KelbPackage pkg = codePackage("Gamma", "(def gamma 3)");

    // The second argument says whether the install would take over the legacy script. Left in
    // place, that script counts as an installed package with globals of its own.
    QVariantMap plan = rig.loader->pkgCheckInstall(pkg, false);
    QVERIFY(plan.value("legacy").toBool());
    QVERIFY(!plan.value("ok").toBool());
    QCOMPARE(plan.value("clashes").toStringList(), QStringList{"gamma (" + kLegacyLabel + ")"});
    // Tells the caller that the same package would go in if the legacy script were taken over, so
    // that choice can be offered. The plan further down, made with true, bears it out.
    QVERIFY(plan.value("takeLegacyOk").toBool());
    QVERIFY(plan.value("legacyClashesOnly").toBool());

    plan = rig.loader->pkgCheckInstall(pkg, true);
    QVERIFY(plan.value("ok").toBool());
    QVERIFY(plan.value("clashes").toStringList().isEmpty());
    QCOMPARE(plan.value("legacyClashesOnly").toBool(), plan.value("takeLegacyOk").toBool());

    // Left in place, the legacy script takes the only slot.
    rig.store.setMaxPackages(1);
    // This package shares no global with the legacy script, so the slot is the only thing in its
    // way.
    plan = rig.loader->pkgCheckInstall(codePackage("Free", "(def free 1)"), false);
    QVERIFY(!plan.value("fits").toBool());
    QVERIFY(!plan.value("ok").toBool());

    // Only the code image's begin carries the take-over flag.
    rig.store.setMaxPackages(8);
    rig.board.clearReceived();
    QVERIFY(rig.loader->installUnpackedPackage(codePackage("Gamma", "(def gamma 3)", 0, "Item {}"),
                                               CodeLoader::InstallAddTakeLegacy));
    const QList<QByteArray> begins = storeRequests(rig, PkgStoreFormat::Begin);
    // Code comes first, then the interface. In a begin request byte 2 is the kind and the last
    // byte the take-over flag.
    QCOMPARE(begins.size(), 2);
    QCOMPARE(begins.at(0).at(2), char(PkgStoreFormat::KindCode));
    QCOMPARE(begins.at(0).back(), char(1));
    QCOMPARE(begins.at(1).at(2), char(PkgStoreFormat::KindQml));
    QCOMPARE(begins.at(1).back(), char(0));
}

// A board without a package table stores no name: the install keeps it for
// the text the board now holds, and an erase of that area drops it.
void TestCodeLoader::legacyInstallKeepsItsName()
{
    Rig rig;
    QVERIFY(rig.start());
    rig.store.setStoreEnabled(false);
    QVERIFY(rig.loader->installUnpackedPackage(codePackage("Lights", "(def lights 1)", 0, "Item { id: lights }"),
                                               CodeLoader::InstallAdd));
    QVERIFY(rig.dialogTexts().isEmpty());
    const QString held = CodeLoader::qmlFromPkgData(rig.store.qmlArea());
    QVERIFY(held.endsWith(QStringLiteral("Item { id: lights }")));
    // The name is found by the exact text the board holds: one space more, as in the next check,
    // and there is none.
    QCOMPARE(LegacyScriptNames::forQml(held), QStringLiteral("Lights"));
    QCOMPARE(LegacyScriptNames::forQml(held + QLatin1Char(' ')), QString());
    QVERIFY(rig.loader->qmlErase(64));
    QCOMPARE(LegacyScriptNames::forQml(held), QString());
}

void TestCodeLoader::installReadsBack()
{
    Rig rig;
    QVERIFY(rig.start());
    KelbPackage pkg = codePackage("Alpha", "(def alpha 1)(eeprom-store-i 40 1)", 0, "Item { }");
    pkg.qmlIsFullscreen = true;
    QSignalSpy progress(rig.loader.get(), &CodeLoader::pkgInstallProgress);
    QSignalSpy cancelable(rig.loader.get(), &CodeLoader::pkgInstallCancelable);

    QVERIFY(rig.loader->installKelbPackage(CodeLoader::packKelbPackage(pkg)));
    QVERIFY(rig.dialogTexts().isEmpty());
    QVERIFY(rig.store.scriptRunning());

    const QVariantMap entry = reportEntry(rig.loader.get(), "Alpha");
    // The package has no version of its own, so the report shows the CRC of its code as four hex
    // digits, with leading zeros: a CRC of 0x2f would read 002f.
    QCOMPARE(entry.value("version").toString(),
             QStringLiteral("%1").arg(StoredImage::crc(pkg.lispData), 4, 16, QLatin1Char('0')));
    // A range of 48 settings runs from 0 to 47 and so takes in index 40, which the script stores
    // to.
    QCOMPARE(entry.value("settingsCount").toInt(), 48);
    QVERIFY(entry.value("hasQml").toBool());
    QCOMPARE(rig.loader->pkgReadData(PkgStoreFormat::KindCode, "Alpha"), StoredImage::frame(pkg.lispData));
    bool fullscreen = false;
    QVERIFY(CodeLoader::qmlFromPkgData(rig.loader->pkgReadData(PkgStoreFormat::KindQml, "Alpha"), &fullscreen)
                .endsWith(QStringLiteral("Item { }")));
    QVERIFY(fullscreen);

    // At least the start, one step and the end. Over the whole install the total stays the same
    // and the count never goes back, though code and interface are written one after the other.
    QVERIFY(progress.size() >= 3);
    const qint64 total = progress.first().at(1).toLongLong();
    QCOMPARE(progress.first().at(0).toLongLong(), 0);
    QCOMPARE(progress.last().at(0).toLongLong(), total);
    qint64 last = 0;
    for (const QList<QVariant> &p : progress) {
        QVERIFY(p.at(0).toLongLong() >= last);
        QCOMPARE(p.at(1).toLongLong(), total);
        last = p.at(0).toLongLong();
    }
    // Cancelling is offered from the start and must be withdrawn by the end, or a caller would
    // keep showing it after the install.
    QCOMPARE(cancelable.first().at(0).toBool(), true);
    QCOMPARE(cancelable.last().at(0).toBool(), false);
}

void TestCodeLoader::installOnForwardedBoard()
{
    // The connected board is a motor controller; the one behind it on CAN 5
    // is not, so its package gets the larger settings range of other boards.
    Rig rig;
    QVERIFY(rig.start());
    rig.store.setSettingsSpace(2048);
    FakeBoard *board = &rig.board;
    board->setHandler(COMM_FORWARD_CAN, [board](const QByteArray &req) -> QList<FakeBoard::Reply> {
        // A forwarded request holds the command id, the CAN id and then the inner command.
        // Requests for a CAN id other than 5, or with nothing inside, get no reply.
        const QByteArray inner = req.mid(2);
        if (inner.isEmpty() || quint8(req.at(1)) != 5) {
            return {};
        }
        if (quint8(inner.at(0)) == COMM_GET_FW_VERSION) {
            return {FakeBoard::Reply::payload(
                kelbtest::fwReply(7, 1, QStringLiteral("BMS"), QByteArray(12, '\5'), false, HW_TYPE_KELB_BMS))};
        }
        // Everything but the firmware version goes to the handlers of the connected board, so both
        // share one store. The handler is looked up at each call, and a command without one stays
        // unanswered.
        const FakeBoard::Handler h = board->handler(quint8(inner.at(0)));
        return h ? h(inner) : QList<FakeBoard::Reply>{};
    });
    QVERIFY(rig.k->commands()->setSendCan(true, 5));
    QVERIFY(rig.loader->installUnpackedPackage(codePackage("Beta", "(def beta 1)(eeprom-store-i 40 1)"),
                                               CodeLoader::InstallAdd));
    QVERIFY(rig.dialogTexts().isEmpty());
    // Shows that the install did go over CAN; the same store would also have answered direct
    // requests.
    QVERIFY(rig.board.receivedCount(COMM_FORWARD_CAN) > 0);
    // The same index 40 leads to 48 settings on the motor controller in the test before; the 512
    // here show that the range follows the forwarded board's type.
    QCOMPARE(reportEntry(rig.loader.get(), "Beta").value("settingsCount").toInt(), 512);
}

void TestCodeLoader::installFailures()
{
    Rig rig;
    QVERIFY(rig.start());
    const KelbPackage pkg = codePackage("Delta", "(def delta 1)", 0, "Item { }");

    // A cancel while the plan is read: nothing that changes the board is sent.
    auto cancel = connect(rig.loader.get(), &CodeLoader::pkgInstallCancelable, rig.loader.get(), [&rig](bool on) {
        // The signal comes with true when cancelling becomes possible and with false when it ends;
        // only the first may trigger the cancel.
        if (on) {
            rig.loader->abortDownloadUpload();
        }
    });
    QVERIFY(!rig.loader->installUnpackedPackage(pkg, CodeLoader::InstallAdd));
    // No message is shown for a cancel, so this flag is how a caller tells it from a failed
    // install.
    QVERIFY(rig.loader->installWasCancelled());
    QVERIFY(storeRequests(rig, PkgStoreFormat::Begin).isEmpty());
    QVERIFY(rig.dialogTexts().isEmpty());
    // Left connected, the slot would cancel the installs that follow as well.
    disconnect(cancel);

    // A second install while the first one writes is refused.
    bool inner = true;
    auto again = connect(rig.loader.get(), &CodeLoader::lispUploadProgress, rig.loader.get(), [&]() {
        inner = rig.loader->installUnpackedPackage(codePackage("Other", "(def other 1)"), CodeLoader::InstallAdd);
    });
    QVERIFY(rig.loader->installUnpackedPackage(pkg, CodeLoader::InstallAdd));
    QVERIFY(!rig.loader->installWasCancelled());
    disconnect(again);
    QVERIFY(!inner);
    QStringList refusals = rig.dialogTexts();
    // The slot runs at every progress signal of the first install, so the same refusal can come
    // several times; only its wording matters here.
    refusals.removeDuplicates();
    QCOMPARE(refusals, QStringList{"Install Package / Another transfer is still running on this loader."});
    QCOMPARE(FakeCodeStore::packagesIn(rig.store.codeArea()).size(), 1);

    // The board has no settings range: the QML image is not written.
    rig.dialogs->clear();
    rig.board.clearReceived();
    rig.store.setStatus(PkgStoreFormat::Begin, -5);
    QVERIFY(!rig.loader->installUnpackedPackage(codePackage("Echo", "(def echo 1)", 0, "Item { }"),
                                                CodeLoader::InstallAdd));
    QCOMPARE(rig.dialogTexts(), QStringList{"Install Package / Could not install Echo: no settings range free."});
    const QList<QByteArray> begins = storeRequests(rig, PkgStoreFormat::Begin);
    // The refusal answers the begin for the code. No second begin for the interface may follow,
    // and no data for either.
    QCOMPARE(begins.size(), 1);
    QCOMPARE(begins.at(0).at(2), char(PkgStoreFormat::KindCode));
    QVERIFY(storeRequests(rig, PkgStoreFormat::Write).isEmpty());

    rig.dialogs->clear();
    QVERIFY(!rig.loader->installKelbPackage("garbage"));
    QCOMPARE(rig.dialogTexts(), QStringList{"Write Package / Package is not valid."});
}

void TestCodeLoader::installHandsEarlierCodeFirst_data()
{
    QTest::addColumn<bool>("table");
    QTest::newRow("package table") << true;
    QTest::newRow("whole areas") << false;
}

void TestCodeLoader::installHandsEarlierCodeFirst()
{
    // Before an install changes anything, the hook gets what the board holds:
    // on a board with a package table its packages, else its script and its
    // interface as the areas hold them. A hook that cannot keep them stops the
    // install with the board untouched (one that can lets it go on: the
    // command-line suites install through it).
    QFETCH(bool, table);
    Rig rig;
    // The board reports a full-screen interface.
    rig.board.setHandler(COMM_GET_FW_VERSION, [](const QByteArray &) {
        KByteArray vb(kelbtest::fwReply(6, 5));
        vb.appendUint8(0);
        vb.appendUint8(0);
        vb.appendUint8(2);
        return QList<FakeBoard::Reply>{FakeBoard::Reply::payload(vb)};
    });
    QVERIFY(rig.start());
    const QByteArray muCode = StoredImage::frame(QByteArray(2, '\0') + "(def mu 1)");
    const QByteArray muQml
        = StoredImage::frame(StoredImage::qmlImage(CodeLoader::qmlCompress(QStringLiteral("Item { id: mu }")), true));
    if (table) {
        rig.store.setCodeArea(FakeCodeStore::packageHeader("Mu", "1.0", int(muCode.size()), 0, 0) + muCode);
        rig.store.setQmlArea(FakeCodeStore::packageHeader("Mu", "1.0", int(muQml.size()), 0, 0) + muQml);
    } else {
        rig.store.setStoreEnabled(false);
        rig.store.setCodeArea(muCode);
        rig.store.setQmlArea(muQml);
    }
    // Copies of both areas, to show at the end that the stopped install left every byte as it was.
    const QByteArray codeArea = rig.store.codeArea();
    const QByteArray qmlArea = rig.store.qmlArea();
    // Counts the requests that erase or write: those for the whole areas and, on a board with a
    // package table, begin and write. Reads are left out, since the loader needs them to collect
    // the earlier code.
    const auto changes = [&rig]() {
        int n = 0;
        for (const int id : {COMM_LISP_ERASE_CODE, COMM_QML_UI_ERASE, COMM_LISP_WRITE_CODE, COMM_QML_UI_WRITE}) {
            n += rig.board.receivedCount(id);
        }
        return n + storeRequests(rig, PkgStoreFormat::Begin).size() + storeRequests(rig, PkgStoreFormat::Write).size();
    };

    int calls = 0;
    // Stays -1 if the hook never runs, so the check for 0 further down cannot pass by accident.
    int changedBefore = -1;
    CodeLoader::EarlierCode seen;
    QByteArray code;
    QByteArray qml;
    rig.loader->setBeforeErase([&](const CodeLoader::EarlierCode &earlier) {
        calls++;
        changedBefore = changes();
        seen = earlier;
        // The bytes are copied while the hook runs. After that only these copies are read, and
        // seen is asked just for which parts were there.
        code = earlier.code ? *earlier.code : QByteArray();
        qml = earlier.qml ? *earlier.qml : QByteArray();
        // False means the earlier code could not be kept, which must stop the install.
        return false;
    });
    const bool installed = rig.loader->installUnpackedPackage(
        codePackage("Nu", "(def nu \"" + QByteArray(900, 'n') + "\")", 0, "Item { id: nu }"), CodeLoader::InstallAdd);
    QVERIFY(!installed);
    // Tells this stop apart from a failed or cancelled install.
    QVERIFY(rig.loader->eraseHeldBack());
    QCOMPARE(calls, 1);
    QCOMPARE(changedBefore, 0);
    QVERIFY(seen.code);
    QCOMPARE(seen.packages, table);
    if (table) {
        QList<SavedPackage> packages;
        // On a board with a package table the code handed over is a bundle of all packages, each
        // with its code and interface still framed as stored.
        QVERIFY(parsePackageBundle(code, packages));
        QCOMPARE(packages.size(), 1);
        QCOMPARE(packages.at(0).name, QStringLiteral("Mu"));
        QCOMPARE(packages.at(0).code, muCode);
        QCOMPARE(packages.at(0).qml, muQml);
    } else {
        // The script comes without its 6 bytes of framing and the 2 zero bytes in front, hence
        // mid(8), while the interface comes framed as the area holds it.
        QCOMPARE(code, muCode.mid(8));
        QVERIFY(seen.qml);
        QCOMPARE(qml, muQml);
    }
    QCOMPARE(changes(), 0);
    QCOMPARE(rig.store.codeArea(), codeArea);
    QCOMPARE(rig.store.qmlArea(), qmlArea);
}

void TestCodeLoader::wholeAreasRefuseTooLarge_data()
{
    QTest::addColumn<int>("codeSize");
    QTest::addColumn<int>("qmlChars");
    QTest::addColumn<QStringList>("dialogs");

    // Two messages are expected: the first names the part that is too large, the second ends the
    // install.
    const QStringList codeRefused{"Upload Code / Not enough space", "Install Package / Installation failed."};
    const QStringList qmlRefused{"Upload Qml / Not enough space", "Install Package / Installation failed."};
    // The stored image adds 6 bytes to the script.
    QTest::newRow("script one byte over") << 131067 - 6 << 0 << codeRefused;
    // Here one part fits and the other does not, and the next row turns it round. With both, a
    // loader that erased or wrote the fitting part before checking the other would be caught.
    QTest::newRow("script over, small QML") << 200000 << 100 << codeRefused;
    QTest::newRow("QML over, small script") << 100 << 200000 << qmlRefused;
    QTest::newRow("both fit") << 131066 - 6 << 100 << QStringList();
}

void TestCodeLoader::wholeAreasRefuseTooLarge()
{
    QFETCH(int, codeSize);
    QFETCH(int, qmlChars);
    QFETCH(QStringList, dialogs);
    Rig rig;
    QVERIFY(rig.start());
    const QByteArray oldCode = StoredImage::frame(QByteArray(2, '\0') + "(def kept 1)");
    rig.store.setCodeArea(oldCode);
    rig.store.setQmlArea(QByteArray("kept interface"));
    const QByteArray codeBefore = rig.store.codeArea();
    const QByteArray qmlBefore = rig.store.qmlArea();

    // Random text barely compresses, so its QML image stays large.
    QRandomGenerator random(7);
    QString qml;
    for (int i = 0; i < qmlChars; i++) {
        // Letters and signs from A to z, 58 of them, which need about 5.86 bits each. 200000
        // characters thus stay near 146000 bytes even when packed well, above the 122880 limit.
        // The fixed seed makes every run use the same text.
        qml.append(QChar(u'A' + random.bounded(58)));
    }
    const KelbPackage pkg = codePackage("Big", "(def big 1)", codeSize, qml);
    const bool fits = dialogs.isEmpty();
    QCOMPARE(rig.loader->installUnpackedPackage(pkg, CodeLoader::InstallReplaceAll), fits);
    QCOMPARE(rig.dialogTexts(), dialogs);
    if (fits) {
        QCOMPARE(rig.store.codeArea().left(codeSize + 6), StoredImage::frame(pkg.lispData));
        return;
    }
    // Both sizes must be known to fit before the first erase, or a refused install would cost the
    // board what it had.
    QCOMPARE(rig.board.receivedCount(COMM_QML_UI_ERASE), 0);
    QCOMPARE(rig.board.receivedCount(COMM_LISP_ERASE_CODE), 0);
    QCOMPARE(rig.store.codeArea(), codeBefore);
    QCOMPARE(rig.store.qmlArea(), qmlBefore);
}

void TestCodeLoader::uploadFromPath_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("eraseFails");
    QTest::addColumn<int>("erases");
    QTest::addColumn<QStringList>("dialogs");

    QTest::newRow("written after its erase") << 0 << false << 1 << QStringList();
    // The erase is answered, but with a cut reply. That counts as a failure at once: one request
    // and another message than the one for a silent board, which is asked twice.
    QTest::newRow("failed erase writes nothing")
        << 0 << true << 1 << QStringList{"Erase LispBM / Erasing LispBM Code failed"};
    // 140000 bytes of comment signs put the script over the 131066 limit. No erase may be sent, so
    // the size has to be checked on the packed image beforehand.
    QTest::newRow("too large erases nothing") << 140000 << false << 0 << QStringList{"Upload Code / Not enough space"};
}

void TestCodeLoader::uploadFromPath()
{
    QFETCH(int, padding);
    QFETCH(bool, eraseFails);
    QFETCH(int, erases);
    QFETCH(QStringList, dialogs);
    Rig rig;
    QVERIFY(rig.start());
    const QByteArray oldCode = StoredImage::frame(QByteArray(2, '\0') + "(def kept 1)");
    rig.store.setCodeArea(oldCode);
    const QByteArray before = rig.store.codeArea();
    if (eraseFails) {
        rig.store.cutNext(COMM_LISP_ERASE_CODE, 1);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.lisp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray text = "(def from-path 1)\n" + QByteArray(padding, ';');
    file.write(text);
    file.close();
    // The expected bytes come from the same packing with the same folder and flag as the upload
    // uses, so the test holds the upload to that packing without fixing the format itself.
    const QByteArray framed
        = StoredImage::frame(rig.loader->lispPackImports(QString::fromUtf8(text), dir.path(), false));

    const bool ok = dialogs.isEmpty();
    QCOMPARE(rig.loader->lispUploadFromPath(path, false), ok);
    QCOMPARE(rig.dialogTexts(), dialogs);
    QCOMPARE(rig.board.receivedCount(COMM_LISP_ERASE_CODE), erases);
    if (ok) {
        QCOMPARE(rig.store.codeArea().left(framed.size()), framed);
        return;
    }
    QCOMPARE(rig.board.receivedCount(COMM_LISP_WRITE_CODE), 0);
    // The old script is compared only where no erase was sent. After a failed erase the test says
    // nothing about what the area holds.
    if (erases == 0) {
        QCOMPARE(rig.store.codeArea(), before);
    }
}

// Creates an application without a GUI, which the read test without a scripted user relies on:
// there the question about saving imports has to be answered with No. The class is declared in a
// source file, so the generated moc code must be included below.
QTEST_GUILESS_MAIN(TestCodeLoader)
#include "tst_codeloader.moc"
