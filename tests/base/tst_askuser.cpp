/*
 * Checks what a HeadlessAskUser answers when there is no user, and that AskUser::current() falls
 * back to one. The question rows run through headlessDeclines(), which compares the returned
 * button and demands the logged warning, while text and file requests must come back empty. The
 * last test installs a second object with setCurrent() and lets it go out of scope, so it needs
 * the process-wide pointer to be untouched when it starts.
 */
#include "askuser.h"
#include "headlessaskuser.h"

#include <QtTest/QtTest>

// The process-wide seam and the answers given when nobody can be asked.
class TestAskUser : public QObject
{
    Q_OBJECT

private slots:
    void headlessDeclines_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes/no") << int(AskUser::Yes | AskUser::No) << int(AskUser::No);
        QTest::newRow("yes/cancel") << int(AskUser::Yes | AskUser::Cancel) << int(AskUser::Cancel);
        QTest::newRow("ok/cancel") << int(AskUser::Ok | AskUser::Cancel) << int(AskUser::Cancel);
        QTest::newRow("open/close") << int(AskUser::Open | AskUser::Close) << int(AskUser::Close);
        QTest::newRow("ok only") << int(AskUser::Ok) << int(AskUser::Ok);
        // A lone Yes offers no way to decline, so the answer is NoButton rather than the one
        // button there is. Ok is accepted when it stands alone, but loses to Cancel in the row
        // above that has both.
        QTest::newRow("yes only") << int(AskUser::Yes) << int(AskUser::NoButton);
        QTest::newRow("save/open") << int(AskUser::Save | AskUser::Open) << int(AskUser::NoButton);
        QTest::newRow("none") << int(AskUser::NoButton) << int(AskUser::NoButton);
    }

    void headlessDeclines()
    {
        QFETCH(int, buttons);
        QFETCH(int, expected);
        HeadlessAskUser headless;
        // Must be registered before the call. The test also fails if no warning with exactly this
        // title, colon and text is logged.
        QTest::ignoreMessage(QtWarningMsg, "Remove: Remove it from the board?");
        QCOMPARE(
            int(headless.question(nullptr, AskUser::Icon::Question, QStringLiteral("Remove"),
                                  QStringLiteral("Remove it from the board?"), AskUser::Buttons::fromInt(buttons))),
            expected);
    }

    // Nothing is entered or chosen, and a message goes to the log.
    void headlessChoosesNothing()
    {
        HeadlessAskUser headless;
        // Starts as true so that the check below proves the call wrote false.
        bool ok = true;
        QVERIFY(headless.inputText(nullptr, QStringLiteral("Add UUID"), QStringLiteral("UUID:"), &ok).isEmpty());
        QCOMPARE(ok, false);
        QVERIFY(headless.openFile(nullptr, QStringLiteral("Open"), QStringLiteral("/tmp"), QString()).isEmpty());
        QVERIFY(headless.saveFile(nullptr, QStringLiteral("Save"), QStringLiteral("/tmp"), QString()).isEmpty());
        QVERIFY(headless.folder(nullptr, QStringLiteral("Choose Directory")).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "Upload Error: No firmware is selected.");
        headless.critical(nullptr, QStringLiteral("Upload Error"), QStringLiteral("No firmware is selected."));
    }

    // Without an installed seam the headless one answers; an installed one
    // that goes away does not stay current.
    void currentFallsBackToHeadless()
    {
        AskUser *const fallback = AskUser::current();
        QVERIFY(dynamic_cast<HeadlessAskUser *>(fallback));
        // Held as a plain address, because the object is already destroyed when the comparison is
        // made.
        const void *gone = nullptr;
        {
            HeadlessAskUser installed;
            AskUser::setCurrent(&installed);
            QCOMPARE(AskUser::current(), &installed);
            gone = &installed;
        }
        QVERIFY(static_cast<const void *>(AskUser::current()) != gone);
        // The very same fallback object must return, not just another headless one.
        QCOMPARE(AskUser::current(), fallback);
    }
};

QTEST_GUILESS_MAIN(TestAskUser)
#include "tst_askuser.moc"
