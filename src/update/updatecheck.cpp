/*
 * Asks a release server what a channel offers and turns the history of changes into HTML. The
 * public calls build a path and pass it to request, which fetches it and hands an Answer to a
 * callback; the callback parses the JSON and emits the result as a signal. A stable channel that
 * the server does not provide is asked for once more as edge. The build's commit and date decide
 * whether an offer is newer. Picking the releases between two commits and formatting them work on
 * JSON already fetched and need no network.
 */
#include "updatecheck.h"

#include "netrequests.h"
#include "updatebuild.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <algorithm>

namespace {

const QString kNoServer = QStringLiteral("no release server is configured");

// Anything but the exact text "stable" becomes "edge", an empty or differently cased name
// included, so only these two names reach the URL by this way.
QString normalisedChannel(const QString &channel)
{
    return channel == QLatin1String("stable") ? QStringLiteral("stable") : QStringLiteral("edge");
}

bool commitsMatch(const QString &a, const QString &b)
{
    // Either commit may be the shortened one: abcdef1 matches abcdef1234. The minimum of seven
    // characters also keeps an empty text out, which would count as a prefix of everything.
    return a.size() >= 7 && b.size() >= 7
        && (a.startsWith(b, Qt::CaseInsensitive) || b.startsWith(a, Qt::CaseInsensitive));
}

QString escaped(const QString &text)
{
    QString res;
    res.reserve(text.size() + 8);
    // Each input character is looked at once, so the ampersand that begins an inserted entity is
    // not escaped again.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            res += QStringLiteral("&amp;");
            break;
        case '<':
            res += QStringLiteral("&lt;");
            break;
        case '>':
            res += QStringLiteral("&gt;");
            break;
        case '"':
            res += QStringLiteral("&quot;");
            break;
        default:
            res += c;
        }
    }
    return res;
}

QString toolCommit(const QJsonObject &channelFile)
{
    // A level that is absent or of another type yields an empty object or string in Qt, so a
    // malformed file gives an empty commit, which the callers' length tests turn down.
    return channelFile.value(QStringLiteral("commits")).toObject().value(QStringLiteral("tool")).toString();
}

} // namespace

UpdateCheck::UpdateCheck(QObject *parent)
    : QObject(parent)
    , mBuildCommit(QStringLiteral(FW_UPDATE_BUILD_ID))
    , mBuildDate(QStringLiteral(FW_UPDATE_BUILD_DATE))
{
}

void UpdateCheck::setBuildIdentity(const QString &commit, const QString &date)
{
    // Callbacks read both values when an answer arrives, so a change also affects requests already
    // under way.
    mBuildCommit = commit;
    mBuildDate = date;
}

bool UpdateCheck::autoCheckEnabled()
{
    // Checking counts as enabled until a value has been stored.
    return QSettings().value(QStringLiteral("appUpdateCheck"), true).toBool();
}

void UpdateCheck::setAutoCheckEnabled(bool enabled)
{
    QSettings().setValue(QStringLiteral("appUpdateCheck"), enabled);
}

QString UpdateCheck::lastNotifiedRelease()
{
    return QSettings().value(QStringLiteral("appUpdateLastNotified"), QString()).toString();
}

void UpdateCheck::setLastNotifiedRelease(QString release)
{
    QSettings().setValue(QStringLiteral("appUpdateLastNotified"), release);
}

QString UpdateCheck::defaultReleasesBaseUrl()
{
    return QStringLiteral(FW_RELEASES_BASE_URL);
}

QString UpdateCheck::releasesBaseUrl()
{
    // A variable that is set but empty still wins over the default and so turns the server off;
    // testing only for a non-empty value would lose that.
    QString base = qEnvironmentVariableIsSet("KT_RELEASES_BASE_URL") ? qEnvironmentVariable("KT_RELEASES_BASE_URL")
                                                                     : defaultReleasesBaseUrl();
    if (base.isEmpty()) {
        return QString();
    }
    // Callers append relative paths such as "channels/", so the address has to end in exactly this
    // separator.
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return base;
}

QString UpdateCheck::releaseCommit(QString release)
{
    const QStringList fields = release.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // The commit is the third field: 7.01.abcdef1 splits into 7, 01 and abcdef1. Empty parts are
    // kept so that an empty field does not shift the position.
    return fields.size() >= 3 ? fields.at(2) : QString();
}

bool UpdateCheck::isNewer(const QJsonObject &channelFile, const QString &commit, const QString &date)
{
    const QString release = channelFile.value(QStringLiteral("release")).toString();
    const QString tool = toolCommit(channelFile);
    // A build without a usable commit is never told of an update. The build's commit may be a
    // shortened form of the channel's, and the two then count as the same build.
    if (release.isEmpty() || tool.size() < 7 || commit.size() < 7 || tool.startsWith(commit, Qt::CaseInsensitive)) {
        return false;
    }
    // Reduces a date such as 2026-12-01, with or without a time after it, to 20261201, the form of
    // the build date, so the two compare as text.
    const QString set = channelFile.value(QStringLiteral("set")).toString().left(10).remove(QLatin1Char('-'));
    // Only a strictly earlier day rules the offer out; another commit of the same day still counts
    // as newer. When either date lacks eight characters, the commits alone decide.
    if (set.size() == 8 && date.size() == 8 && set < date) {
        return false;
    }
    return true;
}

bool UpdateCheck::request(const QString &path, std::function<void(const Answer &)> done)
{
    const QString base = releasesBaseUrl();
    if (base.isEmpty()) {
        // Here done is not called, so each caller has to report the failure itself.
        return false;
    }
    // Made on the first request: every connection owns a check, and most
    // runs (the command-line jobs) never ask anything.
    if (!mManager) {
        mManager = new QNetworkAccessManager(this);
    }
    QNetworkReply *reply = mManager->get(NetRequests::makeNetworkRequest(QUrl(base + path)));
    // Owned by the reply and deleted with it. It is not restarted by progress, so it limits the
    // whole transfer, not a pause within it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(kReplyTimeoutMs);
    // A body past the limit is cut off: the answer then fails like any
    // aborted transfer.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBodyBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)]() {
        // Deferred, because the reply is still emitting the signal that runs this code.
        reply->deleteLater();
        Answer a;
        // Without an HTTP answer the attribute is invalid and toInt gives 0, so a status of 0
        // means that the server never replied.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.networkError = reply->error() != QNetworkReply::NoError;
        a.errorText = reply->errorString();
        if (!a.networkError) {
            a.body = reply->readAll();
        }
        done(a);
    });
    return true;
}

void UpdateCheck::check(QString channel)
{
    const QString ch = normalisedChannel(channel);
    checkChannel(ch, ch == QLatin1String("stable"));
}

void UpdateCheck::checkChannel(const QString &channel, bool fallback)
{
    const bool asked = request(
        QStringLiteral("channels/") + channel + QStringLiteral(".json"), [this, channel, fallback](const Answer &a) {
            // Comes before the general error test because Qt reports 403 and 404 as network errors
            // too. The second call passes false, so a server without edge ends in an error and not
            // in a loop.
            if ((a.status == 403 || a.status == 404) && fallback) {
                checkChannel(QStringLiteral("edge"), false);
                return;
            }
            // Both parts are needed: a reply such as 204 is no network error, yet brings no
            // channel file.
            if (a.status != 200 || a.networkError) {
                emit finished(false, false, QString(), channel,
                              a.networkError ? a.errorText : QStringLiteral("HTTP %1").arg(a.status));
                return;
            }
            const QJsonDocument doc = QJsonDocument::fromJson(a.body);
            if (!doc.isObject()) {
                emit finished(false, false, QString(), channel, QStringLiteral("not a channel file"));
                return;
            }
            const QJsonObject j = doc.object();
            emit finished(true, isNewer(j, mBuildCommit, mBuildDate), j.value(QStringLiteral("release")).toString(),
                          channel, QString());
        });
    if (!asked) {
        // Emitted from the event loop, so that a caller gets the signal after its call has
        // returned, as with a real answer.
        QTimer::singleShot(0, this, [this, channel]() { emit finished(false, false, QString(), channel, kNoServer); });
    }
}

void UpdateCheck::checkChannelRelease(QString channel)
{
    const bool asked
        = request(QStringLiteral("channels/") + channel + QStringLiteral(".json"), [this, channel](const Answer &a) {
              // A failed transfer leaves the body empty, which parses to a document that is no
              // object, so parsing ahead of the status test does no harm.
              const QJsonDocument doc = QJsonDocument::fromJson(a.body);
              if (a.status != 200 || a.networkError || !doc.isObject()) {
                  emit channelReleaseChecked(false, false, channel);
                  return;
              }
              const QString tool = toolCommit(doc.object());
              const bool isRelease
                  = mBuildCommit.size() >= 7 && tool.size() >= 7 && tool.startsWith(mBuildCommit, Qt::CaseInsensitive);
              emit channelReleaseChecked(true, isRelease, channel);
          });
    if (!asked) {
        QTimer::singleShot(0, this, [this, channel]() { emit channelReleaseChecked(false, false, channel); });
    }
}

void UpdateCheck::fetchChanges(QString channel)
{
    const QString ch = normalisedChannel(channel);
    fetchChannelChanges(ch, ch == QLatin1String("stable"));
}

void UpdateCheck::fetchChannelChanges(const QString &channel, bool fallback)
{
    const bool asked = request(QStringLiteral("channels/") + channel + QStringLiteral("-changes.json"),
                               [this, fallback](const Answer &a) {
                                   if ((a.status == 403 || a.status == 404) && fallback) {
                                       fetchChannelChanges(QStringLiteral("edge"), false);
                                       return;
                                   }
                                   const QJsonDocument doc = QJsonDocument::fromJson(a.body);
                                   const bool ok = a.status == 200 && !a.networkError && doc.isObject();
                                   // A failure still emits, with an empty object, so a waiting
                                   // receiver gets an answer either way.
                                   emit changesFetched(ok, ok ? doc.object() : QJsonObject());
                               });
    if (!asked) {
        QTimer::singleShot(0, this, [this]() { emit changesFetched(false, QJsonObject()); });
    }
}

QJsonArray UpdateCheck::releasesBetween(QJsonObject history, QString fromCommit, QString toCommit)
{
    // The list is read as running from newest to oldest: the search starts at toCommit and goes on
    // towards fromCommit.
    const QJsonArray all = history.value(QStringLiteral("releases")).toArray();
    auto commitAt = [&all](qsizetype i) {
        return releaseCommit(all.at(i).toObject().value(QStringLiteral("release")).toString());
    };
    qsizetype start = 0;
    if (!toCommit.isEmpty()) {
        // Marks toCommit as not found. An unlisted target gives an empty result, while an empty
        // toCommit starts at the first entry.
        start = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (commitsMatch(commitAt(i), toCommit)) {
                start = i;
                break;
            }
        }
        if (start < 0) {
            return QJsonArray();
        }
    }
    // Stays at the list's size when fromCommit is not listed, so everything from start on is
    // returned.
    qsizetype end = all.size();
    for (qsizetype i = start; i < all.size(); ++i) {
        if (commitsMatch(commitAt(i), fromCommit)) {
            end = i;
            break;
        }
    }
    QJsonArray res;
    // fromCommit's own entry is left out. For the commits ccccccc, bbbbbbb, aaaaaaa, going from
    // aaaaaaa to ccccccc gives start 0 and end 2, so the first two are returned.
    for (qsizetype i = start; i < end; ++i) {
        res.append(all.at(i));
    }
    return res;
}

QString UpdateCheck::changesToHtml(QJsonArray entries)
{
    // The table fixes the order of the sections; a key of the entry that is not listed here is not
    // shown.
    static const std::pair<const char *, const char *> kSections[] = {
        {"app", "Fernwick Tool"},
        {"firmware", "Controller firmware"},
        {"vorarir", "KELB Vorarir firmware"},
        {"packages", "Packages"},
    };
    QString result;
    for (const QJsonValue &entryValue : std::as_const(entries)) {
        const QJsonObject entry = entryValue.toObject();
        const QJsonObject e = entry.value(QStringLiteral("entries")).toObject();
        QString h;
        for (const auto &[key, title] : kSections) {
            const QJsonArray items = e.value(QLatin1String(key)).toArray();
            if (items.isEmpty()) {
                continue;
            }
            h += QStringLiteral("<p><b>") + QLatin1String(title) + QStringLiteral("</b></p><ul>");
            int depth = 0;
            for (const QJsonValue &itemValue : items) {
                const QJsonObject item = itemValue.toObject();
                // Bounds the nesting whatever the file says: a level of 7 counts as 3, and a
                // negative one as 0.
                const int level = std::clamp(item.value(QStringLiteral("level")).toInt(0), 0, 3);
                // Opens or closes lists until depth equals the item's level. Levels 0, 2, 1 open
                // two lists before the second item and close one before the third; the loop after
                // the items closes the one left.
                while (depth < level) {
                    h += QStringLiteral("<ul>");
                    ++depth;
                }
                while (depth > level) {
                    h += QStringLiteral("</ul>");
                    --depth;
                }
                h += QStringLiteral("<li>") + escaped(item.value(QStringLiteral("text")).toString())
                    + QStringLiteral("</li>");
            }
            for (; depth > 0; --depth) {
                h += QStringLiteral("</ul>");
            }
            h += QStringLiteral("</ul>");
        }
        // A release with no items in the known sections gets no heading either.
        if (!h.isEmpty()) {
            result += QStringLiteral("<h3>") + escaped(entry.value(QStringLiteral("release")).toString())
                + QStringLiteral("</h3>") + h;
        }
    }
    return result;
}
