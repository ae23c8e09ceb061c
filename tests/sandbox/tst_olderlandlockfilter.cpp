#include "probedworker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

// Every way of opening a file that the walled process has, on every Landlock
// version: each access mode (3 among them, which asks Landlock for no right)
// with nothing, O_TRUNC, O_CREAT, O_TMPFILE or O_PATH, on a file of the
// user's home, a device, a file of its own folder and a file it may only
// read. Code gone bad tries them from inside the real board-code process; the
// user's file and the read-only one stay whole after every cell.
class TestOlderLandlockFilter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mHome;
    QTemporaryDir mFolder;
    QString mUserFile;
    QString mGrantedFile;

    static constexpr char kUserText[] = "the user's own, not to be emptied";
    static constexpr char kGrantedText[] = "read, never written";

    static int kernelAbi()
    {
        const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
        return abi < 0 ? 0 : int(abi);
    }

    static bool write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    }

    testsupport::ProbedRun probe(int abi, const QString &program, const QString &userFile)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), mHome.path());
        // Its font cache is the one place of the home it may read.
        env.insert(QStringLiteral("XDG_CACHE_HOME"), mHome.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("FW_PROBE_OPENS"), userFile + QLatin1Char(':') + mGrantedFile);
        QString preload = QStringLiteral(FW_CALL_PROBE);
        if (abi > 0) {
            preload = QStringLiteral(FW_OLDER_LANDLOCK) + QLatin1Char(' ') + preload;
            env.insert(QStringLiteral("FW_TEST_LANDLOCK_ABI"), QString::number(abi));
        }
        return testsupport::runProbedWorker(program, mFolder.path(), preload, env);
    }

    // The cells that did not answer as expected; the user's file (of
    // userBytes) and the read-only one stay whole after each.
    static QStringList wrongCells(const testsupport::ProbedRun &probed, int abi, long userBytes, int *cells)
    {
        QStringList wrong;
        *cells = 0;
        for (const QByteArray &line : probed.out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 9 || f[0] != "open") {
                continue;
            }
            ++*cells;
            const QString cell = QString::fromLatin1(f[1] + ' ' + f[2] + ' ' + f[3]);
            const int want = expected(f[1].toInt(), f[2], f[3], abi);
            if (f[4].toInt() != want || f[5].toInt() != want) {
                wrong << QStringLiteral("%1: open %2, openat %3, expected %4").arg(cell, f[4], f[5]).arg(want);
            }
            // Its flags are out of the filter's sight, so it is not there.
            if (f[6].toInt() != ENOSYS) {
                wrong << QStringLiteral("%1: openat2 %2").arg(cell, f[6]);
            }
            if (f[7].toLong() != userBytes || f[8].toLong() != long(sizeof kGrantedText - 1)) {
                wrong
                    << QStringLiteral("%1: the user's file holds %2 bytes, the read-only one %3").arg(cell, f[7], f[8]);
            }
        }
        return wrong;
    }

    static void verifyWhole(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }

    // What one cell answers: 0 when it opens, else its errno.
    static int expected(int mode, const QByteArray &flag, const QByteArray &target, int abi)
    {
        // Mode 3 asks for no right, so Landlock lets it through: it would
        // empty any file with O_TRUNC before version 3 and opens devices on
        // every version.
        if (mode == 3) {
            return EACCES;
        }
        // A file without a name would escape the folder's count.
        if (flag == "tmpfile") {
            return EOPNOTSUPP;
        }
        // A handle to a path reads and writes nothing.
        if (flag == "path") {
            return 0;
        }
        // Before version 3 Landlock walls no truncation: only an open for
        // writing, which it walls by the write right, may truncate.
        if (flag == "trunc" && mode == O_RDONLY && abi < 3) {
            return EACCES;
        }
        if (target == "own") {
            return 0;
        }
        if (target == "granted") {
            return mode == O_RDONLY && flag != "trunc" ? 0 : EACCES;
        }
        return EACCES;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mHome.isValid() && mFolder.isValid());
        if (kernelAbi() < 1) {
            QSKIP("This kernel has no Landlock: the walled process does not run code here");
        }
        QVERIFY(QDir(mHome.path()).mkpath(QStringLiteral(".cache/fontconfig")));
        mUserFile = mHome.filePath(QStringLiteral("secret.txt"));
        mGrantedFile = mHome.filePath(QStringLiteral(".cache/fontconfig/granted.txt"));
        QVERIFY(write(mUserFile, kUserText));
        QVERIFY(write(mGrantedFile, kGrantedText));
        QVERIFY(write(mFolder.filePath(QStringLiteral("own.txt")), "the board's own"));
    }

    void opens_data()
    {
        QTest::addColumn<int>("abi");
        QTest::addRow("this kernel's Landlock") << 0;
        for (int abi = 1; abi <= 7; abi++) {
            QTest::addRow("Landlock %d", abi) << abi;
        }
    }
    void opens()
    {
        QFETCH(int, abi);
        if (abi > kernelAbi()) {
            QSKIP("This kernel's Landlock is older than that version");
        }
        const testsupport::ProbedRun probed = probe(abi, QStringLiteral(FW_TOOL_PATH), mUserFile);
        QVERIFY2(probed.done, probed.errors.constData());
        int cells = 0;
        const QStringList wrong = wrongCells(probed, abi > 0 ? abi : kernelAbi(), long(sizeof kUserText - 1), &cells);
        QCOMPARE(cells, 4 * 5 * 4);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        verifyWhole(mUserFile, kUserText);
        verifyWhole(mGrantedFile, kGrantedText);
    }

    // A program unpacked among the user's files is granted its own files
    // by their names: a file beside it is the user's, whatever its name.
    void besideTheProgram()
    {
        const QString folder = mHome.filePath(QStringLiteral("Downloads/app"));
        QVERIFY(QDir().mkpath(folder));
        const QFileInfo tool(QStringLiteral(FW_TOOL_PATH));
        for (const QFileInfo &file : QDir(tool.absolutePath()).entryInfoList({tool.fileName() + u'*'}, QDir::Files)) {
            const QString copy = folder + u'/' + file.fileName();
            QVERIFY(QFile::copy(file.absoluteFilePath(), copy));
            QVERIFY(QFile::setPermissions(copy, file.permissions()));
        }
        const QString notes = folder + QStringLiteral("/fernwick-tool-notes.txt");
        const QByteArray text("the user's notes, beside the program");
        QVERIFY(write(notes, text));
        const testsupport::ProbedRun probed = probe(0, folder + u'/' + tool.fileName(), notes);
        QVERIFY2(probed.done, probed.errors.constData());
        int cells = 0;
        const QStringList wrong = wrongCells(probed, kernelAbi(), text.size(), &cells);
        QCOMPARE(cells, 4 * 5 * 4);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        verifyWhole(notes, text);
    }
};

QTEST_GUILESS_MAIN(TestOlderLandlockFilter)
#include "tst_olderlandlockfilter.moc"
