/*
 * Reads the list of exit codes out of README.md and runs the built program once per table row to
 * see that it ends with the code the text gives. initTestCase has to come first: it fills mRows,
 * starts the simulated controller, picks a port without a listener and writes the small script
 * files. readmeRows_data names a command line, a code and a phrase for each case, and readmeRows
 * finds the matching README row through rowFor before it starts the program. The cases share one
 * controller and one temporary directory.
 */
#include "toolrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

// The README's list of exit codes, row by row, against the program: each
// case is run on the simulated controller (or without a board where the
// row is about that), and the code it ends with must be the one the README
// gives for what happened.
class TestCliReadmeExitCodes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    toolrun::SimBoard mBoard;
    // The rows of the README's list: its opening sentence and each
    // sub-bullet, each joined into one line.
    QStringList mRows;
    // A local port with no listener left on it, for the refused connection.
    quint16 mClosedPort = 0;

    // The README row that gives code for what the phrase names; empty when
    // none does.
    QString rowFor(int code, const QString &phrase) const
    {
        // The look-arounds keep a code from being found inside a longer number: -1 does not match
        // in "-12", because a digit follows. A bare 1 would turn up too easily, so that code has
        // to be followed by the word "for".
        const QRegularExpression number(code == 1 ? QStringLiteral("\\b1 for\\b")
                                                  : QStringLiteral("(?<![\\d-])%1(?!\\d)").arg(code));
        // Number and phrase must stand in the same row, and the first such row wins. Letter case
        // counts, so a phrase in the table has to be copied from the README exactly.
        for (const QString &row : mRows) {
            if (number.match(row).hasMatch() && row.contains(phrase)) {
                return row;
            }
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        QFile readme(QStringLiteral(FW_SOURCE_DIR "/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        const qsizetype start = text.indexOf(QLatin1String("- Exit codes:"));
        QVERIFY(start >= 0);
        QString row;
        // A row is stored when the next bullet begins, since a bullet may wrap over several lines.
        // The opening line starts with "- " too, but row is still empty there, so it is collected
        // and not taken for the end of the list.
        for (const QString &line : text.mid(start).split(QLatin1Char('\n')).mid(0)) {
            if (!row.isEmpty() && (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("  - ")))) {
                mRows << row.simplified();
                row.clear();
                if (line.startsWith(QLatin1String("- "))) {
                    break;
                }
            }
            row += QLatin1Char(' ') + line.trimmed();
        }
        // Fails early if the list's layout has changed so much that hardly any row is recognised.
        QVERIFY(mRows.size() > 5);
        QVERIFY(mBoard.start(toolrun::environment(mDir), mDir.filePath(QStringLiteral("sim"))));
        // Port 0 lets the system choose a free port. The listener goes away when this function
        // returns, so later connections to that port are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        mClosedPort = closed.serverPort();
        // Serves twice: as a script without content, and as a plain file standing where a
        // directory is needed, so that the backup path below it cannot be created.
        QVERIFY(toolrun::writeFile(mDir.filePath(QStringLiteral("empty.lisp")), QByteArray()));
        QVERIFY(toolrun::writeFile(mDir.filePath(QStringLiteral("small.lisp")), "(def small 1)\n"));
    }

    void readmeRows_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Words of the README row that tells of what the case does.
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("board");
        // readmeRows puts the controller's address in front only when board is true; the refused
        // port case brings its own address.
        auto row = [](const char *name, const QStringList &args, int code, const char *phrase, bool board = true) {
            QTest::newRow(name) << args << code << QString::fromUtf8(phrase) << board;
        };
        row("unknown option", {"--nosuch"}, 1, "an unknown option", false);
        row("unknown insights provider", {"--tuningInsights", "--insightsProvider", "nosuch"}, 1,
            "an insights provider that is not known", false);
        row("archive download alone", {"--downloadPackageArchive"}, 1, "`--downloadPackageArchive` alone", false);
        row("refused port", {"--kelbTcp", "@closed", "--getMcConf", "@dir/x.xml"}, -1, "could not connect", false);
        row("configuration file missing", {"--setMcConf", "@dir/missing.xml"}, -3,
            "a configuration file could not be read");
        row("script file empty", {"--uploadLisp", "@dir/empty.lisp"}, -12, "the file holds no script");
        row("script file missing", {"--uploadLisp", "@dir/missing.lisp"}, -13, "it could not be read");
        row("package file missing", {"--installPkg", "@dir/missing.kelbpkg"}, -21, "package file cannot be used");
        row("package not there to remove", {"--removePkg", "Nope"}, -23, "the package was not removed");
        // The board gets a script first (the upload runs before the backup).
        row("backup not written", {"--uploadLisp", "@dir/small.lisp", "--backupPkgs", "@dir/empty.lisp/pkgs.bin"}, -28,
            "the backup could not be written");
        row("backup to restore missing", {"--restorePkgs", "@dir/missing.bin"}, -29,
            "the backup to restore could not be read");
        row("no script copy to restore", {"--restoreScript"}, -29, "the backup to restore could not be read");
        row("bootloader image not in this build", {"--uploadBootloaderBuiltin"}, -21,
            "bootloader image chosen for the board cannot be opened");
        row("card: local file missing", {"--writeFileToSdCard", "@dir/missing.txt:/x"}, -50,
            "the local file could not be read");
        row("card: file not there", {"--readFileFromSdCard", "/nosuch.txt:@dir/out.txt"}, -52,
            "reading from it failed");
        row("card: folder not there", {"--listSdCard", "/nosuch"}, -54, "the listing failed");
        row("crash report unanswered", {"--crashReport"}, -56, "a crash dump or report could not be");
        row("no network status", {"--netStatus"}, -64, "no network status");
    }
    void readmeRows()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, phrase);
        QFETCH(bool, board);
        // Looked up before the run, so a code that the README does not explain fails at once with
        // a message of its own.
        const QString row = rowFor(code, phrase);
        QVERIFY2(!row.isEmpty(), qPrintable(QStringLiteral("no README row gives %1 for \"%2\"").arg(code).arg(phrase)));

        // Fills in what is known only at run time: "@dir/missing.txt:/x" becomes the temporary
        // directory's path followed by "/missing.txt:/x".
        for (QString &arg : args) {
            arg.replace(QLatin1String("@closed"), QStringLiteral("127.0.0.1:%1").arg(mClosedPort));
            arg.replace(QLatin1String("@dir"), mDir.path());
        }
        if (board) {
            args = QStringList{QStringLiteral("--kelbTcp"), mBoard.tcp()} + args;
        }
        const toolrun::Result r = toolrun::run(toolrun::environment(mDir), args, 60000);
        // The row and the error output go in through one arg() call, so a "%4" inside the README
        // row would not be taken for a place marker.
        QVERIFY2(
            r.code == code,
            qPrintable(
                QStringLiteral("ended with %1; the README says %2: %3\n%4").arg(r.code).arg(code).arg(row, r.err)));
    }
};

QTEST_GUILESS_MAIN(TestCliReadmeExitCodes)
#include "tst_cli_readmeexitcodes.moc"
