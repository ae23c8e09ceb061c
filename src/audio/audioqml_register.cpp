#include "audioqml.h"

#include "audioplayer.h"
#include "datatypes.h"
#include "qminimp3.h"
#include "toneplayer.h"
#include "vorarirsounds.h"

#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

// The QML side of the audio types: their registration and the engines'
// grants. Apart, so that only what hosts QML links Qt Qml.

namespace {

const char *const kGrantProperty = "fwAudioFileAccess";

bool engineGranted(const QObject *object)
{
    const QQmlEngine *engine = qmlEngine(object);
    return !engine || engine->property(kGrantProperty).toBool();
}

} // namespace

void AudioQml::registerTypes()
{
    setEngineCheck(&engineGranted);
    qmlRegisterType<TonePlayer>("Holmer.kelb.toneplayer", 1, 0, "TonePlayer");
    qmlRegisterType<AudioPlayer>("Holmer.kelb.audioplayer", 1, 0, "AudioPlayer");
    qmlRegisterType<VorarirSounds>("Holmer.kelb.vorarirsounds", 1, 0, "VorarirSounds");
    qmlRegisterType<QMiniMp3>("Holmer.kelb.qminimp3", 1, 0, "QMiniMp3");
    qRegisterMetaType<MiniMp3Dec>("MiniMp3Dec");
}

void AudioQml::grantFileAccess(QQmlEngine *engine)
{
    setEngineCheck(&engineGranted);
    if (engine) {
        engine->setProperty(kGrantProperty, true);
    }
}
