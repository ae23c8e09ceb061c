#include "configeditwatch.h"

#include "configparams.h"

ConfigEditWatch::ConfigEditWatch(ConfigParams *config, QObject *parent)
    : QObject(parent)
{
    // An editor names itself as the source of its change; a read from the
    // controller or a file names none and ends with updated().
    connect(config, &ConfigParams::paramChangedDouble, this, [this](QObject *src) { changed(src); });
    connect(config, &ConfigParams::paramChangedInt, this, [this](QObject *src) { changed(src); });
    connect(config, &ConfigParams::paramChangedEnum, this, [this](QObject *src) { changed(src); });
    connect(config, &ConfigParams::paramChangedQString, this, [this](QObject *src) { changed(src); });
    connect(config, &ConfigParams::paramChangedBool, this, [this](QObject *src) { changed(src); });
    connect(config, &ConfigParams::updated, this, &ConfigEditWatch::clear);
}

void ConfigEditWatch::changed(QObject *src)
{
    if (src) {
        mEdited = true;
    }
}
