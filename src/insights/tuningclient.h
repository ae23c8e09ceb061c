#pragma once

#include "providerchoice.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class InsightsProvider;

// Runs one chat-model request to its end on the calling thread, reporting
// progress on standard error, and decides beforehand which key a provider
// gets and whether it can be asked at all. Keeps nothing between requests.
class TuningClient : public QObject
{
    Q_OBJECT

public:
    explicit TuningClient(QObject *parent = nullptr);

    // "insights/<name>/key" for a preset. A custom provider's key is bound
    // to the origin it was saved for, "insights/custom/key@<origin>", so a
    // base URL that moves elsewhere never receives it; without an origin the
    // older shared name "insights/custom/key".
    static QString keySettingsName(const ProviderSpec &spec);
    // "scheme://host:port" of the base URL, lower case with the port always
    // written; empty when the base URL names no host.
    static QString keyOrigin(const ProviderSpec &spec);
    // The environment, then (Anthropic) ANTHROPIC_AUTH_TOKEN, then the
    // credential store, then the settings; nothing when no key variable is
    // named.
    static QString apiKey(const ProviderSpec &spec);
    // Empty when the provider choice can be used, else the reason.
    static QString validate(const ProviderSpec &spec);

    // The answer, or empty with the reason in error. Returns once the request
    // was answered, failed or timed out.
    QString askBlocking(InsightsProvider *provider, const QString &message, int maxTokens, int timeoutMs,
                        QString *error = nullptr);

    // The most reply bytes read; a larger reply is dropped.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
};
