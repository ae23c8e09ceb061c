/*
 * Runs a real mosquitto broker on loopback out of a temporary folder and reads messages back with
 * mosquitto_sub. addUser() and enableTls() have to come before start(), which writes the password
 * file and, through startOnce(), a configuration that depends on both. The ports are drawn anew by
 * each start, so they are settled only once start() has returned true. Certificates, passwords and
 * configuration live in mDir, where run() also works. The destructor kills a broker that is still
 * up.
 */
#include "mosquittorig.h"

#include "testports.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

QString findMosquitto()
{
    QString path = QStandardPaths::findExecutable("mosquitto");
    if (path.isEmpty())
        path = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin"});
    return path;
}

} // namespace

bool MosquittoRig::available()
{
    return !findMosquitto().isEmpty() && !QStandardPaths::findExecutable("mosquitto_sub").isEmpty()
        && !QStandardPaths::findExecutable("mosquitto_passwd").isEmpty()
        && !QStandardPaths::findExecutable("openssl").isEmpty();
}

MosquittoRig::MosquittoRig() = default;

MosquittoRig::~MosquittoRig()
{
    stop();
}

void MosquittoRig::addUser(const QString &user, const QString &password)
{
    // A flat list of name and password in turn: entry 0 is the first name, 1 its password.
    // readRetained() logs in as this first user.
    mUsers << user << password;
}

bool MosquittoRig::run(const QString &program, const QStringList &args) const
{
    QProcess p;
    // Lets the openssl calls use bare file names.
    p.setWorkingDirectory(mDir.path());
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MosquittoRig::enableTls()
{
    const QString o = "openssl";
    auto ca = [&](const QString &name) {
        return run(o,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout",
                    name + ".key", "-out", name + ".crt"});
    };
    // Only ca signs the server certificate, so a client that trusts just other-ca rejects the
    // broker.
    mTls = ca("ca") && ca("other-ca")
        && run(o,
               {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key", "-out",
                "server.csr"});
    if (!mTls)
        return false;
    // openssl x509 -req does not take extensions over from the request by default, so the name
    // goes in by file. Clients have to connect as localhost for it to match.
    QFile ext(mDir.filePath("ext.cnf"));
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=DNS:localhost\n");
    ext.close();
    mTls = run(o,
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                "2", "-extfile", "ext.cnf", "-out", "server.crt"});
    return mTls;
}

bool MosquittoRig::start()
{
    if (!mDir.isValid())
        return false;
    if (!mUsers.isEmpty()) {
        const QString pw = mDir.filePath("passwd");
        // -c creates the file anew, so it goes with the first user only; with later ones it would
        // wipe the earlier entries. -b takes the password from the command line.
        for (int i = 0; i + 1 < mUsers.size(); i += 2) {
            QStringList args{"-b"};
            if (i == 0)
                args << "-c";
            if (!run("mosquitto_passwd", args << pw << mUsers[i] << mUsers[i + 1]))
                return false;
        }
    }
    // The broker must be told its ports (port 0 means a local socket to it); a
    // port another process took meanwhile ends the broker, and the next try
    // draws new ones.
    for (int attempt = 0; attempt < 10; ++attempt) {
        mPort = testports::candidatePort();
        mTlsPort = mTls ? testports::candidatePort() : 0;
        // Two listeners cannot share an address and port; the clash costs one of the ten attempts.
        if (mTlsPort == mPort)
            continue;
        if (startOnce())
            return true;
        // QProcess cannot start again while its old process runs.
        stop();
    }
    qWarning().noquote() << "mosquitto did not start:" << mLog;
    return false;
}

bool MosquittoRig::startOnce()
{
    QByteArray conf = "per_listener_settings false\n";
    // Run as whoever runs the test, so the broker can read the rig's files.
    if (const passwd *pw = getpwuid(getuid()))
        conf += "user " + QByteArray(pw->pw_name) + "\n";
    conf += "listener " + QByteArray::number(mPort) + " 127.0.0.1\n";
    if (mTls) {
        conf += "listener " + QByteArray::number(mTlsPort) + " 127.0.0.1\n";
        conf += "cafile " + mDir.filePath("ca.crt").toUtf8() + "\n";
        conf += "certfile " + mDir.filePath("server.crt").toUtf8() + "\n";
        conf += "keyfile " + mDir.filePath("server.key").toUtf8() + "\n";
    }
    if (mUsers.isEmpty())
        conf += "allow_anonymous true\n";
    else
        conf += "allow_anonymous false\npassword_file " + mDir.filePath("passwd").toUtf8() + "\n";
    QFile f(mDir.filePath("mosquitto.conf"));
    if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size())
        return false;
    f.close();
    // Cleared so that a line from an earlier attempt cannot pass for this one's.
    mLog.clear();
    mBroker.setProcessChannelMode(QProcess::MergedChannels);
    mBroker.start(findMosquitto(), {"-c", f.fileName()});
    if (!mBroker.waitForStarted(5000))
        return false;
    // It says it runs once every listener is bound.
    const bool running = QTest::qWaitFor(
        [&]() {
            mLog += mBroker.readAll();
            return mLog.contains(" running") || mBroker.state() == QProcess::NotRunning;
        },
        20000);
    // The wait also ends when the broker exits, so both the line and the state are checked again.
    return running && mLog.contains(" running") && mBroker.state() == QProcess::Running;
}

void MosquittoRig::stop()
{
    if (mBroker.state() != QProcess::NotRunning) {
        mBroker.kill();
        mBroker.waitForFinished(5000);
    }
}

qint64 MosquittoRig::pid() const
{
    return mBroker.processId();
}

QByteArray MosquittoRig::readOne(const QString &topic, int timeoutS) const
{
    const QStringList r = readRetained(topic, 1, timeoutS);
    return r.isEmpty() ? QByteArray() : r.first().toUtf8();
}

QStringList MosquittoRig::readRetained(const QString &filter, int count, int timeoutS) const
{
    QProcess p;
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(mPort), "-t", filter, "-W", QString::number(timeoutS),
                     "-v"};
    if (!mUsers.isEmpty())
        args << "-u" << mUsers[0] << "-P" << mUsers[1];
    // -C ends mosquitto_sub after count messages and -W after timeoutS, whichever comes first; the
    // five extra seconds below let it exit by itself. Fewer lines than count may come back.
    args << "-C" << QString::number(count);
    p.start("mosquitto_sub", args);
    p.waitForFinished((timeoutS + 5) * 1000);
    QStringList lines;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        // "-v" puts the topic first; a single topic gives only the payload back.
        const int sp = line.indexOf(' ');
        // A line "a/b 42" gives "42" for the filter "a/b" but stays whole for "a/+", where the
        // topic tells the messages apart.
        lines << (filter.indexOf('+') < 0 && filter.indexOf('#') < 0 ? QString::fromUtf8(line.mid(sp + 1))
                                                                     : QString::fromUtf8(line));
    }
    return lines;
}
