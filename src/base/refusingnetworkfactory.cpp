/*
 * Turns each request a QML engine makes into one for a scheme Qt cannot serve, so the caller gets
 * an ordinary reply that ends in an error.
 */
#include "refusingnetworkfactory.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

namespace {

class RefusingAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &, QIODevice *) override
    {
        // The caller's URL, headers and body are all dropped here.
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl(QStringLiteral("refused:"))), nullptr);
    }
};

} // namespace

QNetworkAccessManager *RefusingNetworkFactory::create(QObject *parent)
{
    return new RefusingAccessManager(parent);
}

RefusingNetworkFactory *RefusingNetworkFactory::instance()
{
    static RefusingNetworkFactory factory;
    return &factory;
}
