#pragma once

#include "insightsprovider.h"

// The OpenAI-compatible chat-completions dialect: "/v1/chat/completions",
// the key as a bearer token, and the thinking setting when one is set.
class OpenAiCompatProvider : public InsightsProvider
{
public:
    using InsightsProvider::InsightsProvider;

    QString endpointUrl() const override;
    QNetworkRequest buildRequest(const QString &apiKey) const override;
    QByteArray buildBody(const QString &message, int maxTokens) const override;
    QString parseReply(const QByteArray &reply, QString *error = nullptr) const override;
};
