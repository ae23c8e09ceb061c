/*
 * Fills in QCoreApplication's static names, which works even before an application object exists.
 */
#include "appidentity.h"

#include <QtCore/QCoreApplication>

void setAppIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Fernwick"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("fernwick-tool.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Fernwick Tool"));
}
