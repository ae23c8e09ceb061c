#pragma once

#include "providerchoice.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtNetwork/QNetworkRequest>

// One request dialect of a chat-model service: where to post, the headers
// that carry the key, the JSON body and how a reply becomes answer text.
// Holds a copy of its provider choice and nothing else, so one provider may serve any
// number of requests.
class InsightsProvider
{
public:
    explicit InsightsProvider(const ProviderSpec &spec);
    virtual ~InsightsProvider();

    // The address requests go to, as it may be shown: the base URL, without
    // any user name or password in it, followed by the dialect's path.
    virtual QString endpointUrl() const = 0;
    // The key goes into its header only, and only when it is not empty.
    virtual QNetworkRequest buildRequest(const QString &apiKey) const = 0;
    virtual QByteArray buildBody(const QString &message, int maxTokens) const = 0;
    // The answer text; empty on failure, with the reason in error when given.
    virtual QString parseReply(const QByteArray &reply, QString *error = nullptr) const = 0;

    const ProviderSpec &spec() const { return mSpec; }

    // A URL text with its user part (name and password) removed.
    static QString withoutUserInfo(const QString &url);

protected:
    // The reply's top-level object; false with the reason in error when the
    // reply is no JSON.
    static bool replyObject(const QByteArray &reply, QJsonObject *top, QString *error);
    // The address as the request uses it, user part included.
    QUrl requestUrl(const QString &path) const;

    ProviderSpec mSpec;
};

// A new provider speaking the chosen service's dialect; the caller owns it.
InsightsProvider *createInsightsProvider(const ProviderSpec &spec);
