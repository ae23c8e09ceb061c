/*
 * Looks up the key for a provider choice, checks that the choice can be used, posts one message
 * and waits for the answer. A preset's key is stored under its name, a custom provider's under the
 * scheme, host and port of its base URL. askBlocking runs validate and apiKey before it builds the
 * request, gathers the reply under a size limit and then sorts out the outcome. Provider and
 * network texts pass through scrubbed before they are returned, since they may repeat the key.
 */
#include "tuningclient.h"

#include "credentialstore.h"
#include "insightsprovider.h"
#include "providerchoice.h"
#include "settingssecret.h"
#include "signalwait.h"
#include "terminaltext.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include <cstdio>

namespace {

// Whatever a server or the network layer says may quote the address with its
// user part, or echo the key back: neither reaches a message.
QString scrubbed(QString text, const QString &key)
{
    static const QRegularExpression userInfo(QStringLiteral("://[^/?#@\\s]*@"));
    text.replace(userInfo, QStringLiteral("://"));
    // A server may echo the key in another case; the shown text loses any
    // control characters so it cannot drive a terminal.
    if (!key.isEmpty()) {
        text.replace(key, QStringLiteral("[key removed]"), Qt::CaseInsensitive);
    }
    return TerminalText::printableLines(text);
}

} // namespace

TuningClient::TuningClient(QObject *parent)
    : QObject(parent)
{
}

namespace {

const QString kSharedCustomKeyName = QStringLiteral("insights/custom/key");

// A choice without a name counts as custom too, so its key is also tied to an origin.
bool isCustomSpec(const ProviderSpec &spec)
{
    return spec.name.isEmpty() || spec.name == QLatin1String("custom");
}

// The one shared custom key that earlier builds kept is bound to the first
// origin it is asked for, and the shared entry is dropped, so it can never be
// handed to a second origin. Where the binding cannot be stored the key is
// not used at all.
QString adoptSharedCustomKey(const QString &boundName, const QString &origin)
{
    // The credential store is asked first; the settings entry is opened only when the store has
    // nothing. Either way, a settings entry is removed once the binding succeeds, so no second
    // copy remains there.
    QString key = CredentialStore::read(kSharedCustomKeyName);
    QSettings settings;
    const bool inSettings = settings.contains(kSharedCustomKeyName);
    if (key.isEmpty() && inSettings) {
        key = SettingsSecret::reveal(settings.value(kSharedCustomKeyName).toString());
    }
    if (key.isEmpty()) {
        return QString();
    }
    // The bound copy has to be written before the shared one is removed. In the other order a
    // failed write would lose the key.
    if (!CredentialStore::write(boundName, key)) {
        std::fprintf(stderr, "insights: the saved custom key could not be bound to %s and is not used\n",
                     origin.toLocal8Bit().constData());
        return QString();
    }
    CredentialStore::remove(kSharedCustomKeyName);
    if (inSettings) {
        settings.remove(kSharedCustomKeyName);
        settings.sync();
    }
    std::fprintf(stderr, "insights: the saved custom key is now kept for %s only\n", origin.toLocal8Bit().constData());
    std::fflush(stderr);
    return key;
}

} // namespace

QString TuningClient::keyOrigin(const ProviderSpec &spec)
{
    const QUrl url(spec.baseUrl.trimmed());
    const QString host = url.host(QUrl::FullyDecoded).toLower();
    if (!url.isValid() || host.isEmpty()) {
        return QString();
    }
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    // QUrl returns an IPv6 host without its brackets. They are put back so that the colons in
    // "[::1]:8080" stay distinct from the one before the port.
    const QString shownHost = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost, QString::number(port));
}

QString TuningClient::keySettingsName(const ProviderSpec &spec)
{
    if (!isCustomSpec(spec)) {
        return QStringLiteral("insights/%1/key").arg(spec.name);
    }
    const QString origin = keyOrigin(spec);
    return origin.isEmpty() ? kSharedCustomKeyName : QStringLiteral("%1@%2").arg(kSharedCustomKeyName, origin);
}

QString TuningClient::apiKey(const ProviderSpec &spec)
{
    if (spec.keyEnv.isEmpty()) {
        return QString();
    }
    QString key = QString::fromUtf8(qgetenv(spec.keyEnv.toUtf8().constData()));
    if (key.isEmpty() && spec.kind == int(ProviderKind::Anthropic)) {
        key = QString::fromUtf8(qgetenv("ANTHROPIC_AUTH_TOKEN"));
    }
    if (!key.isEmpty()) {
        return key;
    }
    // For a custom choice the shared name comes back only when the base URL has no origin, and
    // then no stored key is used.
    const QString name = keySettingsName(spec);
    // A custom key is read only under its own origin.
    if (isCustomSpec(spec) && name == kSharedCustomKeyName) {
        return QString();
    }
    key = CredentialStore::read(name);
    if (!key.isEmpty()) {
        return key;
    }
    if (isCustomSpec(spec)) {
        return adoptSharedCustomKey(name, keyOrigin(spec));
    }
    // An older store kept keys in the settings; a sealed one is opened.
    return SettingsSecret::reveal(QSettings().value(name).toString());
}

// The key check runs the whole lookup, so for a custom provider this call can already move the
// shared key to its origin and write to standard error. A choice that names no key variable passes
// without a key.
QString TuningClient::validate(const ProviderSpec &spec)
{
    if (spec.baseUrl.isEmpty()) {
        return QStringLiteral("No provider is selected.");
    }
    if (spec.model.isEmpty()) {
        return QStringLiteral("No model is set for this provider.");
    }
    if (!spec.keyEnv.isEmpty() && apiKey(spec).isEmpty()) {
        return QStringLiteral("No API key. Set %1 in the environment, or save one in Preferences.").arg(spec.keyEnv);
    }
    return QString();
}

// Events are handled while this waits, although the caller is blocked. The provider stays the
// caller's and has to live until the call returns, because spec refers into it.
QString TuningClient::askBlocking(InsightsProvider *provider, const QString &message, int maxTokens, int timeoutMs,
                                  QString *error)
{
    auto fail = [error](const QString &text) {
        if (error) {
            *error = text;
        }
        return QString();
    };
    if (!provider) {
        return fail(QStringLiteral("No provider."));
    }
    const ProviderSpec &spec = provider->spec();
    const QString reason = validate(spec);
    if (!reason.isEmpty()) {
        return fail(reason);
    }

    const QString key = apiKey(spec);
    const QString endpoint = provider->endpointUrl();
    QNetworkRequest request = provider->buildRequest(key);
    // A key crosses the network only inside TLS, unless it stays on this machine.
    const QUrl url = request.url();
    if (!key.isEmpty() && url.scheme() != QLatin1String("https") && !isLoopbackHost(url.host(QUrl::FullyDecoded))) {
        return fail(QStringLiteral("Refusing to send the API key over plain %1 to %2. Use an https address.")
                        .arg(url.scheme().isEmpty() ? QStringLiteral("text") : url.scheme(), endpoint));
    }
    // Headers, the key among them, follow a redirect only to the same origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const QByteArray body = provider->buildBody(message, maxTokens);

    QNetworkAccessManager manager;
    std::fprintf(stderr, "insights: POST %s, %.1f kB, model %s, up to %d tokens\n", endpoint.toLocal8Bit().constData(),
                 double(body.size()) / 1024.0, spec.model.toLocal8Bit().constData(), maxTokens);
    std::fflush(stderr);

    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.post(request, body);

    QByteArray data;
    bool tooLarge = false;
    bool timedOut = false;
    // Reads at most one byte past the limit, which is enough to tell a full reply from an
    // oversized one: 16777216 bytes are kept, 16777217 drop everything. After that the flag turns
    // further calls into no-ops.
    auto drain = [&]() {
        if (tooLarge) {
            return;
        }
        data += reply->read(kMaxReplyBytes + 1 - data.size());
        if (data.size() > kMaxReplyBytes) {
            tooLarge = true;
            data.clear();
            reply->abort();
        }
    };

    QTimer progress;
    progress.setInterval(1000);
    progress.start();
    // A reply that has already finished will not signal it again, so waiting for it would last
    // until the timeout.
    if (!reply->isFinished()) {
        const SignalWait::Ending ending = SignalWait::run(timeoutMs, [&](SignalWait::Control &control) {
            QObject::connect(reply, &QNetworkReply::readyRead, control.context(), drain);
            QObject::connect(reply, &QNetworkReply::finished, control.context(), [&control]() { control.finish(); });
            QObject::connect(&progress, &QTimer::timeout, control.context(), [&clock]() {
                std::fprintf(stderr, "\rinsights: waiting on provider, %.0fs", double(clock.elapsed()) / 1000.0);
                std::fflush(stderr);
            });
        });
        if (ending == SignalWait::Ending::TimedOut) {
            timedOut = true;
            reply->abort();
        }
    }
    progress.stop();
    const qint64 elapsed = clock.elapsed();
    // Collects whatever arrived after the last readyRead, or the whole reply when the wait was
    // skipped.
    drain();

    // The carriage return writes over the waiting line, and the padding blanks out what is left of
    // it.
    std::fprintf(stderr, "\rinsights: %.1f kB reply in %.1fs%-20s\n", double(data.size()) / 1024.0,
                 double(elapsed) / 1000.0, " ");
    std::fflush(stderr);

    const QNetworkReply::NetworkError netError = reply->error();
    // Stays 0 when no HTTP response came back, which the messages below use to leave out the
    // status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString netErrorText = reply->errorString();
    const bool redirected
        = !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull() || reply->hasRawHeader("Location");
    reply->deleteLater();

    // Timeout and size come first because both abort the reply, and the network error would then
    // only report a cancelled operation.
    if (timedOut) {
        return fail(QStringLiteral("No reply from %1 within %2 ms.").arg(endpoint, QString::number(timeoutMs)));
    }
    if (tooLarge) {
        return fail(QStringLiteral("The reply from %1 was larger than %2 MiB and was dropped.")
                        .arg(endpoint, QString::number(kMaxReplyBytes / (1024 * 1024))));
    }

    // A redirect to another origin is not followed: the reply is the
    // redirect itself, which is no answer to parse.
    const bool redirectRefused = status >= 300 && status < 400 && redirected;
    if (netError == QNetworkReply::InsecureRedirectError || netError == QNetworkReply::TooManyRedirectsError
        || redirectRefused) {
        return fail(QStringLiteral("%1 sent the request on to another address, which was not followed.").arg(endpoint));
    }

    QString problem;
    // The body is parsed even after a network error, because an HTTP failure often explains itself
    // there. In the OpenAI-compatible dialect a 401 whose error message is "bad key" is reported
    // as "bad key (HTTP 401)".
    const QString answer = provider->parseReply(data, &problem);
    if (!answer.isEmpty()) {
        return scrubbed(answer, key);
    }
    if (!problem.isEmpty() && status != 0) {
        return fail(scrubbed(QStringLiteral("%1 (HTTP %2)").arg(problem, QString::number(status)), key));
    }
    if (!problem.isEmpty()) {
        return fail(scrubbed(problem, key));
    }
    if (netError != QNetworkReply::NoError) {
        return fail(scrubbed(QStringLiteral("%1: %2").arg(endpoint, netErrorText), key));
    }
    return fail(QStringLiteral("Empty reply."));
}
