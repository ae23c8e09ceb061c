/*
 * Carries what the request dialects share: picking a dialect for a provider choice, joining base
 * URL and path, hiding the user part of an address and turning reply bytes into a JSON object. A
 * dialect's parseReply starts from replyObject and reads its own fields from there.
 */
#include "insightsprovider.h"

#include "anthropicprovider.h"
#include "openaicompatprovider.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>

InsightsProvider::InsightsProvider(const ProviderSpec &spec)
    : mSpec(spec)
{
}

InsightsProvider::~InsightsProvider() = default;

QString InsightsProvider::withoutUserInfo(const QString &url)
{
    // Cut in the text itself, so the rest of the address stays exactly as
    // it was written.
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype authorityEnd = url.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(end, authorityStart);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart) {
        return url;
    }
    return url.left(authorityStart) + url.mid(at + 1);
}

QUrl InsightsProvider::requestUrl(const QString &path) const
{
    return QUrl(mSpec.baseUrl + path, QUrl::TolerantMode);
}

InsightsProvider *createInsightsProvider(const ProviderSpec &spec)
{
    if (spec.kind == int(ProviderKind::Anthropic)) {
        return new AnthropicProvider(spec);
    }
    return new OpenAiCompatProvider(spec);
}

// Valid JSON whose top level is an array still succeeds, with top set to an empty object.
bool InsightsProvider::replyObject(const QByteArray &reply, QJsonObject *top, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) {
            *error = QStringLiteral("Could not parse the reply: %1").arg(parseError.errorString());
        }
        return false;
    }
    *top = doc.object();
    return true;
}
