#include "providerchoice.h"

#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

// Apart from the presets and the parsing, which the program's option scan
// takes without Qt Network.

bool isLoopbackHost(const QString &host)
{
    QString name = host;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) {
        name = name.mid(1, name.size() - 2);
    }
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress literal(name);
    return !literal.isNull() && literal.isLoopback();
}

bool isLocalEndpoint(const ProviderSpec &spec)
{
    return isLoopbackHost(QUrl(spec.baseUrl, QUrl::TolerantMode).host(QUrl::FullyDecoded));
}
