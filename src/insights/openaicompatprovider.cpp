/*
 * Speaks the chat-completions dialect: the message goes out as a single user turn with streaming
 * off, and the reply is read as one JSON object. The body depends on the model and thinking
 * setting in mSpec, while the key only enters through buildRequest. parseReply checks in a fixed
 * order: unreadable JSON, a reported error, missing choices, then the text of the first choice.
 */
#include "openaicompatprovider.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

const QString kCompatPath = QStringLiteral("/v1/chat/completions");

// Turns the free-text thinking setting into the request's reasoning object. Numbers are tried
// first: "2048" gives max_tokens 2048, "OFF" gives enabled false, and any other word is passed on
// in lower case, so "High" gives effort "high". The caller leaves the object out entirely when the
// setting is empty.
QJsonObject reasoningObject(const QString &setting)
{
    bool isNumber = false;
    const int tokens = setting.toInt(&isNumber, 10);
    if (isNumber) {
        return QJsonObject{{QStringLiteral("max_tokens"), tokens}};
    }
    if (setting.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        return QJsonObject{{QStringLiteral("enabled"), false}};
    }
    return QJsonObject{{QStringLiteral("effort"), setting.toLower()}};
}

} // namespace

QString OpenAiCompatProvider::endpointUrl() const
{
    return withoutUserInfo(mSpec.baseUrl) + kCompatPath;
}

QNetworkRequest OpenAiCompatProvider::buildRequest(const QString &apiKey) const
{
    QNetworkRequest request(requestUrl(kCompatPath));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!apiKey.isEmpty()) {
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + apiKey.toUtf8());
    }
    return request;
}

QByteArray OpenAiCompatProvider::buildBody(const QString &message, int maxTokens) const
{
    QJsonObject user;
    user.insert(QStringLiteral("role"), QStringLiteral("user"));
    user.insert(QStringLiteral("content"), message);
    QJsonObject body;
    body.insert(QStringLiteral("model"), mSpec.model);
    body.insert(QStringLiteral("max_tokens"), maxTokens);
    body.insert(QStringLiteral("messages"), QJsonArray{user});
    body.insert(QStringLiteral("stream"), false);
    if (!mSpec.reasoning.isEmpty()) {
        body.insert(QStringLiteral("reasoning"), reasoningObject(mSpec.reasoning));
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QString OpenAiCompatProvider::parseReply(const QByteArray &reply, QString *error) const
{
    auto fail = [error](const QString &message) {
        if (error) {
            *error = message;
        }
        return QString();
    };

    QJsonObject top;
    // replyObject has already filled in the reason, so this returns without calling fail, which
    // would overwrite it.
    if (!replyObject(reply, &top, error)) {
        return QString();
    }
    // The error is either an object with a message or a bare string; any other shape is reported
    // as "unknown error".
    if (top.contains(QStringLiteral("error"))) {
        const QJsonValue err = top.value(QStringLiteral("error"));
        const QString unknown = QStringLiteral("unknown error");
        return fail(err.isObject() ? err.toObject().value(QStringLiteral("message")).toString(unknown)
                                   : err.toString(unknown));
    }

    // A missing field, or one that is no array, also reads as an empty array and ends in the same
    // failure.
    const QJsonArray choices = top.value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty()) {
        return fail(QStringLiteral("The reply carried no choices."));
    }
    const QJsonObject choice = choices.first().toObject();
    const QString answer
        = choice.value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString();
    const QString finish = choice.value(QStringLiteral("finish_reason")).toString();
    const bool cut = finish == QLatin1String("length");

    // Text that was cut at the token cap is still worth returning, so it comes back with a note at
    // its end instead of as a failure.
    if (!answer.isEmpty() || !error) {
        return cut ? answer + QStringLiteral("\n\n[cut off at the token cap; raise --insightsMaxTokens for the rest]")
                   : answer;
    }

    if (!cut) {
        return fail(QStringLiteral("The reply carried no text (finish_reason \"%1\"). If the endpoint is not the one "
                                   "this dialect expects it can answer 200 in a shape this cannot read -- check the "
                                   "provider kind against the base URL.")
                        .arg(finish.isEmpty() ? QStringLiteral("none") : finish));
    }
    // Each missing level reads as an empty object, so a reply without usage details yields 0 and
    // gets the shorter message below. With reasoning_tokens at 4096 the longer one says that all
    // 4096 tokens went to reasoning.
    const int reasoningTokens = top.value(QStringLiteral("usage"))
                                    .toObject()
                                    .value(QStringLiteral("completion_tokens_details"))
                                    .toObject()
                                    .value(QStringLiteral("reasoning_tokens"))
                                    .toInt(0);
    if (reasoningTokens < 1) {
        return fail(
            QStringLiteral("The answer was cut off before any text. Raise the token cap (--insightsMaxTokens)."));
    }
    return fail(QStringLiteral("The answer was cut off before any text: all %1 tokens went to the model's reasoning. "
                               "Raise the token cap (--insightsMaxTokens), which has to cover the thinking as well as "
                               "the answer.")
                    .arg(reasoningTokens));
}
