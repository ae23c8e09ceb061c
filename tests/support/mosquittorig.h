#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

// A mosquitto broker of the test's own on loopback ports: plain, with a
// password file, or with TLS from a CA that the rig makes with openssl.
class MosquittoRig
{
public:
    static bool available();

    explicit MosquittoRig();
    ~MosquittoRig();

    // Users as "name" -> "password"; empty: anonymous access.
    void addUser(const QString &user, const QString &password);
    // Makes a CA and a server certificate for "localhost" and serves TLS too.
    bool enableTls();
    bool start();
    void stop();
    qint64 pid() const;

    int port() const { return mPort; }
    int tlsPort() const { return mTlsPort; }
    QString caFile() const { return mDir.filePath("ca.crt"); }
    QString otherCaFile() const { return mDir.filePath("other-ca.crt"); }
    QString dir() const { return mDir.path(); }

    // Reads one message of a topic (retained ones included) with mosquitto_sub.
    QByteArray readOne(const QString &topic, int timeoutS = 5) const;
    // Stops after count messages or timeoutS seconds.
    QStringList readRetained(const QString &filter, int count, int timeoutS = 5) const;

private:
    bool startOnce();
    bool run(const QString &program, const QStringList &args) const;

    QTemporaryDir mDir;
    QProcess mBroker;
    QStringList mUsers;
    QByteArray mLog;
    int mPort = 0;
    int mTlsPort = 0;
    bool mTls = false;
};
