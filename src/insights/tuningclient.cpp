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

QString TuningClient::keySettingsName(const ProviderSpec &spec)
{
    return QStringLiteral("insights/%1/key").arg(spec.name.isEmpty() ? QStringLiteral("custom") : spec.name);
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
    if (key.isEmpty()) {
        key = CredentialStore::read(keySettingsName(spec));
    }
    if (key.isEmpty()) {
        // An older store kept keys in the settings; a sealed one is opened.
        key = SettingsSecret::reveal(QSettings().value(keySettingsName(spec)).toString());
    }
    return key;
}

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
    drain();

    std::fprintf(stderr, "\rinsights: %.1f kB reply in %.1fs%-20s\n", double(data.size()) / 1024.0,
                 double(elapsed) / 1000.0, " ");
    std::fflush(stderr);

    const QNetworkReply::NetworkError netError = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString netErrorText = reply->errorString();
    const bool redirected
        = !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull() || reply->hasRawHeader("Location");
    reply->deleteLater();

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
