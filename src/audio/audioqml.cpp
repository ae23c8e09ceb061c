#include "audioqml.h"

#include "audioplayer.h"
#include "datatypes.h"
#include "qminimp3.h"
#include "qmltrust.h"
#include "toneplayer.h"
#include "vorarirsounds.h"

#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

namespace {

const char *const kGrantProperty = "fwAudioFileAccess";

} // namespace

void AudioQml::registerTypes()
{
    qmlRegisterType<TonePlayer>("Holmer.kelb.toneplayer", 1, 0, "TonePlayer");
    qmlRegisterType<AudioPlayer>("Holmer.kelb.audioplayer", 1, 0, "AudioPlayer");
    qmlRegisterType<VorarirSounds>("Holmer.kelb.vorarirsounds", 1, 0, "VorarirSounds");
    qmlRegisterType<QMiniMp3>("Holmer.kelb.qminimp3", 1, 0, "QMiniMp3");
    qRegisterMetaType<MiniMp3Dec>("MiniMp3Dec");
}

void AudioQml::grantFileAccess(QQmlEngine *engine)
{
    if (engine) {
        engine->setProperty(kGrantProperty, true);
    }
}

bool AudioQml::fileAccessAllowed(const QObject *object)
{
    if (!QmlTrust::allowed(object, "audio: file access")) {
        return false;
    }
    const QQmlEngine *engine = qmlEngine(object);
    if (!engine || engine->property(kGrantProperty).toBool()) {
        return true;
    }
    qWarning() << "audio: file access refused to QML the program did not load itself";
    return false;
}
