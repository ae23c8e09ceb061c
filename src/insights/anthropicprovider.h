/*
 * Supplies the dialect-specific steps of one exchange (address, request, body and reply) as
 * overrides, while construction is inherited unchanged from InsightsProvider.
 */
#pragma once

#include "insightsprovider.h"

// The Anthropic messages dialect: "/v1/messages", the key in "x-api-key".
class AnthropicProvider : public InsightsProvider
{
public:
    using InsightsProvider::InsightsProvider;

    QString endpointUrl() const override;
    QNetworkRequest buildRequest(const QString &apiKey) const override;
    QByteArray buildBody(const QString &message, int maxTokens) const override;
    QString parseReply(const QByteArray &reply, QString *error = nullptr) const override;
};
