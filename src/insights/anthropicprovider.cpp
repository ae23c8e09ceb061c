/*
 * Speaks the Anthropic Messages format: it builds the URL, headers and JSON body of a request
 * holding one user message, and extracts the text from the reply. An empty result from
 * parseReply() means failure.
 */
#include "anthropicprovider.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

const QString kPath = QStringLiteral("/v1/messages");

}

QString AnthropicProvider::endpointUrl() const
{
    return withoutUserInfo(mSpec.baseUrl) + kPath;
}

QNetworkRequest AnthropicProvider::buildRequest(const QString &apiKey) const
{
    QNetworkRequest request(requestUrl(kPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01"));
    // Without a key the header is left out rather than sent empty.
    if (!apiKey.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("x-api-key"), apiKey.toUtf8());
    }
    return request;
}

QByteArray AnthropicProvider::buildBody(const QString &message, int maxTokens) const
{
    QJsonObject user;
    user.insert(QStringLiteral("role"), QStringLiteral("user"));
    user.insert(QStringLiteral("content"), message);
    QJsonObject body;
    body.insert(QStringLiteral("model"), mSpec.model);
    body.insert(QStringLiteral("max_tokens"), maxTokens);
    body.insert(QStringLiteral("messages"), QJsonArray{user});
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString AnthropicProvider::parseReply(const QByteArray &reply, QString *error) const
{
    auto fail = [error](const QString &message) {
        // Callers may pass no error pointer; they then see only the empty result.
        if (error) {
            *error = message;
        }
        return QString();
    };

    QJsonObject top;
    if (!replyObject(reply, &top, error)) {
        return QString();
    }
    // Checked before the content so that the service's own reason is reported, as "type: message".
    // Absent parts become "error" and "no message".
    if (top.contains(QStringLiteral("error"))) {
        const QJsonObject err = top.value(QStringLiteral("error")).toObject();
        return fail(
            QStringLiteral("%1: %2").arg(err.value(QStringLiteral("type")).toString(QStringLiteral("error")),
                                         err.value(QStringLiteral("message")).toString(QStringLiteral("no message"))));
    }

    QString text;
    const QJsonArray content = top.value(QStringLiteral("content")).toArray();
    // The content is a list of typed blocks; text blocks are joined without a separator and other
    // types skipped.
    for (const QJsonValue &part : content) {
        const QJsonObject o = part.toObject();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("text")) {
            text += o.value(QStringLiteral("text")).toString();
        }
    }
    // Since an empty string signals failure, a reply without text has to set an error too.
    if (text.isEmpty()) {
        return fail(QStringLiteral(
            "The reply carried no text. If the endpoint is not the one this dialect expects, it can answer 200 in a "
            "shape this cannot read -- check the provider kind against the base URL."));
    }
    return text;
}
