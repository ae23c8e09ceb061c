/*
 * Passes the scripting page's window calls on to the QmlUi it owns, as plain calls or as emitted
 * signals.
 */
#include "qmluiwindowhost.h"

#include "boardsession.h"
#include "kelbinterface.h"
#include "qmlui.h"

QmlUiWindowHost::QmlUiWindowHost()
    : mUi(std::make_unique<QmlUi>())
{
}

// Defined here, where QmlUi is a complete type, as unique_ptr needs to delete it.
QmlUiWindowHost::~QmlUiWindowHost() = default;

bool QmlUiWindowHost::start(BoardSession *kelb, const QString &document)
{
    // The cast gives null for a session that is not a KelbInterface.
    return mUi->startFromFile(qobject_cast<KelbInterface *>(kelb), document, -1, -1);
}

void QmlUiWindowHost::stop()
{
    mUi->stop();
}

bool QmlUiWindowHost::isRunning() const
{
    return mUi->isRunning();
}

void QmlUiWindowHost::clearQmlCache()
{
    mUi->clearQmlCache();
}

void QmlUiWindowHost::reloadFile(const QString &fileName)
{
    mUi->emitReloadFile(fileName);
}

void QmlUiWindowHost::reloadQml(const QString &text)
{
    emit mUi->reloadQml(text);
}

void QmlUiWindowHost::toggleFullscreen()
{
    emit mUi->toggleFullscreen();
}
