#pragma once

#include <QtQml/QQmlNetworkAccessManagerFactory>

// Network access for QML engines that must reach nothing: every request
// fails before it leaves the process (remote images, XMLHttpRequest, remote
// imports).
class RefusingNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
    // One shared factory; engines do not own it.
    static RefusingNetworkFactory *instance();
};
