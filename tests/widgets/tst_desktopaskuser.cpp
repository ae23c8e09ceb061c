/*
 * Opens the real Qt dialogs behind DesktopAskUser and answers them from a timer, since each ask
 * call blocks until its dialog is closed. The order is the same throughout: whenOpen() queues an
 * answer, the ask call opens the dialog, the answer runs inside the dialog's own event loop, notes
 * what it needs and closes the dialog, and then the slot compares the notes with the value
 * returned. Notes have to be taken while the dialog is open, as it is gone afterwards. One slot
 * also saves pictures of the warnings in both themes.
 */
#include "../pages/pagetheme.h"
#include "desktopaskuser.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

// Runs `answer` on the next modal dialog of type T once it is open.
template <typename T> void whenOpen(std::function<void(T *)> answer)
{
    // A zero timer fires in the next event loop, which is the dialog's own once the ask call
    // blocks; this must therefore be called before that call. If no modal dialog of type T is
    // active yet, it queues itself again. One call answers one dialog. `answer` is copied because
    // this function returns before it runs, while whatever the answer captures by reference must
    // live until the dialog has closed.
    QTimer::singleShot(0, [answer]() {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            answer(dialog);
        } else {
            whenOpen<T>(answer);
        }
    });
}

}

// The desktop's dialogs, opened offscreen and answered as a user would.
class TestDesktopAskUser : public QObject
{
    Q_OBJECT

private slots:
    // The pressed button comes back; a window closed without one is no
    // offered button; plain text is shown as written.
    void questionPassesButtons_data()
    {
        // The two columns belong to different enumerations: the button pressed is the message
        // box's, the answer expected is the seam's.
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes") << int(QMessageBox::Yes) << int(AskUser::Yes);
        QTest::newRow("no") << int(QMessageBox::No) << int(AskUser::No);
        QTest::newRow("closed") << int(QMessageBox::NoButton) << int(AskUser::NoButton);
    }

    void questionPassesButtons()
    {
        QFETCH(int, press);
        QFETCH(int, expected);
        DesktopAskUser ask;
        const QString text = QStringLiteral("Remove <b>board</b>?");
        QString shownText;
        // This and the text format start with values that fail the checks below, so an answer that
        // never ran cannot pass for a good one.
        bool defaultIsNo = false;
        Qt::TextFormat format = Qt::AutoText;
        whenOpen<QMessageBox>([&](QMessageBox *box) {
            // Read through DesktopAskUser's own helper and compared further down with the
            // unaltered string, tags included.
            shownText = DesktopAskUser::messageText(box);
            format = box->textFormat();
            defaultIsNo = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::No);
            if (press == QMessageBox::NoButton) {
                // Ends the dialog without any button having been clicked, which has to come back
                // as NoButton and not as the default, No.
                box->done(-1);
            } else {
                box->button(QMessageBox::StandardButton(press))->click();
            }
        });
        // Blocks until the answer above has closed the box, so the captured values are complete
        // when it returns.
        const AskUser::Button chosen = ask.question(nullptr, AskUser::Icon::Question, QStringLiteral("Remove"), text,
                                                    AskUser::Yes | AskUser::No, AskUser::No, Qt::PlainText);
        QCOMPARE(int(chosen), expected);
        QCOMPARE(shownText, text);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(defaultIsNo);
    }

    void inputTextAndCancel()
    {
        DesktopAskUser ask;
        whenOpen<QInputDialog>([](QInputDialog *d) {
            d->setTextValue(QStringLiteral("spare"));
            d->accept();
        });
        // Starts false, so true can only come from the accepted dialog. It is not reset before the
        // second call, so false there can only come from the cancel.
        bool ok = false;
        QCOMPARE(ask.inputText(nullptr, QStringLiteral("Backup name"), QStringLiteral("Name:"), &ok),
                 QStringLiteral("spare"));
        QVERIFY(ok);
        whenOpen<QInputDialog>([](QInputDialog *d) { d->reject(); });
        ask.inputText(nullptr, QStringLiteral("Backup name"), QStringLiteral("Name:"), &ok);
        QVERIFY(!ok);
    }

    void saveFileNamesTheChosenPath()
    {
        QTemporaryDir dir;
        DesktopAskUser ask;
        QString caption;
        whenOpen<QFileDialog>([&](QFileDialog *d) {
            caption = d->windowTitle();
            // The folder is new and empty, so the chosen file does not exist and no question about
            // overwriting gets in the way.
            d->selectFile(dir.filePath(QStringLiteral("plot.xml")));
            // QFileDialog makes accept() protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(d, "accept");
        });
        QCOMPARE(ask.saveFile(nullptr, QStringLiteral("Save Plot"), dir.path(), QStringLiteral("Xml files (*.xml)")),
                 dir.filePath(QStringLiteral("plot.xml")));
        QCOMPARE(caption, QStringLiteral("Save Plot"));
    }

    // The program's own warnings as a person sees them, in both themes: the
    // question before cached values are written, and a refused file of the
    // display tool. Pictures kept as evidence; the default is No.
    void warningPictures()
    {
        // Creates missing parent folders too, and succeeds when the folder is already there.
        QDir().mkpath(QStringLiteral(FW_ARTIFACT_DIR));
        // The theme is shared by the whole program, so it is noted here and put back at the end
        // for the tests that follow.
        const bool wasDark = ThemeColors::isDarkMode();
        for (const bool dark : {true, false}) {
            // Set before the boxes are created, so that they are drawn in this theme.
            applyPageTheme(dark);
            DesktopAskUser ask;
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // The box is gone once question() returns: keep the default
            // button's text, not the button.
            QString defaultText;
            bool hadDefault = false;
            whenOpen<QMessageBox>([&](QMessageBox *box) {
                if (QAbstractButton *b = box->defaultButton()) {
                    hadDefault = true;
                    // Button texts may carry an ampersand marking the shortcut letter, and "&No"
                    // must compare equal to "No".
                    defaultText = b->text().remove(QLatin1Char('&'));
                }
                // The picture has to be taken before the click, which closes the box.
                QVERIFY(box->grab().save(QStringLiteral(FW_ARTIFACT_DIR "/ask-cached-write-%1.png").arg(theme)));
                box->button(QMessageBox::No)->click();
            });
            const AskUser::Button answer = ask.question(
                nullptr, AskUser::Icon::Warning, QStringLiteral("Write Configuration"),
                QStringLiteral("The values shown were kept from an earlier connection and have not been read from "
                               "this board yet. Write them anyway?"),
                AskUser::Yes | AskUser::No, AskUser::No);
            QCOMPARE(answer, AskUser::No);
            QVERIFY(hadDefault);
            QCOMPARE(defaultText, QStringLiteral("No"));
            // The questions before a write that would trip the controller and
            // before values edited and not written are dropped at exit: both
            // default to Cancel, and the exit question names its Write.
            struct Pictured
            {
                // Stem of the picture's name: with the theme added, "ask-current-check" becomes
                // ask-current-check-dark.png or ask-current-check-light.png.
                const char *file;
                const char *title;
                const char *text;
                AskUser::Buttons buttons;
                // The button texts that must be on the box, shortcut marks removed.
                QStringList labels;
            };
            const Pictured questions[] = {
                {"ask-current-check",
                 "Current Checks",
                 "Motor Current Max is 500 A against Absolute Maximum Current 150 A: the absolute maximum current "
                 "should be at "
                 "least 1.3 times the motor current (about 1.5 times is recommended). This can cause overcurrent "
                 "faults and stop the motor when high currents are requested. Write anyway?",
                 AskUser::Yes | AskUser::Cancel,
                 {QStringLiteral("Yes"), QStringLiteral("Cancel")}},
                {"ask-unwritten-config",
                 "Unwritten Configuration",
                 "Values of the motor configuration were edited and not written to the controller. Write them before "
                 "Fernwick Tool closes?",
                 AskUser::Write | AskUser::Discard | AskUser::Cancel,
                 {QStringLiteral("Write"), QStringLiteral("Discard"), QStringLiteral("Cancel")}},
            };
            for (const Pictured &q : questions) {
                QStringList labels;
                // Emptied for each question, so the default found on the box before cannot stand
                // in for this one.
                defaultText.clear();
                whenOpen<QMessageBox>([&](QMessageBox *box) {
                    for (QAbstractButton *b : box->buttons()) {
                        labels << b->text().remove(QLatin1Char('&'));
                    }
                    if (QAbstractButton *b = box->defaultButton()) {
                        defaultText = b->text().remove(QLatin1Char('&'));
                    }
                    QVERIFY(box->grab().save(
                        QStringLiteral(FW_ARTIFACT_DIR "/%1-%2.png").arg(QLatin1String(q.file), theme)));
                    // Closes the box without choosing any of the offered buttons; the return value
                    // is not looked at here, only what the box showed.
                    box->reject();
                });
                ask.question(nullptr, AskUser::Icon::Warning, QString::fromLatin1(q.title), QString::fromLatin1(q.text),
                             q.buttons, AskUser::Cancel);
                QCOMPARE(defaultText, QStringLiteral("Cancel"));
                // Looked up one by one and not compared as a list, because the order of buttons on
                // a box depends on the platform's style.
                for (const QString &label : q.labels) {
                    QVERIFY2(labels.contains(label), qPrintable(labels.join(QLatin1Char(','))));
                }
            }
            // What Exit says when the board answered but did not take the
            // write: the window stays with the edit.
            whenOpen<QMessageBox>([&](QMessageBox *box) {
                QVERIFY(box->grab().save(QStringLiteral(FW_ARTIFACT_DIR "/ask-write-not-confirmed-%1.png").arg(theme)));
                box->accept();
            });
            // Like the questions, a warning blocks until the queued answer accepts its box, so the
            // next answer is queued only after this box is gone.
            ask.warning(nullptr, QStringLiteral("Unwritten Configuration"),
                        QStringLiteral("The controller did not confirm the write of the motor configuration: it "
                                       "answered, and still holds its earlier values. Fernwick Tool stays open with "
                                       "the edited values in the fields; write them again, or Exit asks once more."));
            whenOpen<QMessageBox>([&](QMessageBox *box) {
                QVERIFY(box->grab().save(QStringLiteral(FW_ARTIFACT_DIR "/ask-refused-font-%1.png").arg(theme)));
                box->accept();
            });
            ask.warning(nullptr, QStringLiteral("Load Binary Font"),
                        QStringLiteral("Could not load /tmp/bad.bin: Invalid binary font file: its length does not "
                                       "match the glyph count and size in its header"));
        }
        applyPageTheme(wasDark);
    }

    // A colour is asked with the title given and, when asked for, the
    // toolkit's own dialog; accepted, its colour comes back.
    void colorWithTitle()
    {
        DesktopAskUser ask;
        QString title;
        bool own = false;
        whenOpen<QColorDialog>([&](QColorDialog *d) {
            title = d->windowTitle();
            own = d->testOption(QColorDialog::DontUseNativeDialog);
            // Differs from the red passed in below, so the result shows the choice and not the
            // starting colour.
            d->setCurrentColor(QColor(10, 20, 30));
            QMetaObject::invokeMethod(d, "accept");
        });
        // The last argument false asks for Qt's own dialog, which the box reports as the
        // DontUseNativeDialog option.
        QCOMPARE(ask.color(nullptr, Qt::red, QStringLiteral("Choose Color"), false), QColor(10, 20, 30));
        QCOMPARE(title, QStringLiteral("Choose Color"));
        QVERIFY(own);
    }
};

QTEST_MAIN(TestDesktopAskUser)
#include "tst_desktopaskuser.moc"
