#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the release server which build is current on a channel and whether it
// is newer than the running one, fetches a channel's change history and
// renders a run of it as HTML. Keeps only the running build's identity.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    explicit UpdateCheck(QObject *parent = nullptr);

    QString buildCommit() const { return mBuildCommit; }
    QString buildDate() const { return mBuildDate; }
    // Another identity for the running build, for comparisons in tests.
    void setBuildIdentity(const QString &commit, const QString &date);

    Q_INVOKABLE void check(QString channel);
    Q_INVOKABLE void checkChannelRelease(QString channel);
    Q_INVOKABLE void fetchChanges(QString channel);

    static bool autoCheckEnabled();
    static void setAutoCheckEnabled(bool enabled);
    static QString lastNotifiedRelease();
    static void setLastNotifiedRelease(QString release);
    static QString defaultReleasesBaseUrl();
    // KT_RELEASES_BASE_URL when set, else the built-in base, ending in "/";
    // empty when neither names a server.
    static QString releasesBaseUrl();
    static QString releaseCommit(QString release);
    static QJsonArray releasesBetween(QJsonObject history, QString fromCommit, QString toCommit);
    static QString changesToHtml(QJsonArray entries);
    // Whether a channel's build is newer than the running one (commit and
    // date of the running build).
    static bool isNewer(const QJsonObject &channelFile, const QString &commit, const QString &date);

    // Largest channel file or change history that is read.
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr int kReplyTimeoutMs = 10000;

signals:
    void finished(bool ok, bool newer, QString release, QString channel, QString error);
    void channelReleaseChecked(bool ok, bool isRelease, QString channel);
    void changesFetched(bool ok, QJsonObject history);

private:
    struct Answer
    {
        int status = 0;
        bool networkError = false;
        QString errorText;
        QByteArray body;
    };
    // GET of base + path; done runs once with the answer, unless this object
    // is destroyed first. False (and nothing requested) without a base.
    bool request(const QString &path, std::function<void(const Answer &)> done);
    void checkChannel(const QString &channel, bool fallback);
    void fetchChannelChanges(const QString &channel, bool fallback);

    QNetworkAccessManager *mManager = nullptr;
    QString mBuildCommit;
    QString mBuildDate;
};
