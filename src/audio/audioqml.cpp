/*
 * Answers file access questions through one process-wide check function, and allows everything as
 * long as none is installed.
 */
#include "audioqml.h"

#include <QtCore/QDebug>

namespace {

bool (*gEngineCheck)(const QObject *) = nullptr;

} // namespace

void AudioQml::setEngineCheck(EngineCheck check)
{
    gEngineCheck = check;
}

bool AudioQml::fileAccessAllowed(const QObject *object)
{
    if (!gEngineCheck || gEngineCheck(object)) {
        return true;
    }
    qWarning() << "audio: file access refused to QML the program did not load itself";
    return false;
}
