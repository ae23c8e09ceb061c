#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>

// Decoded MP3 samples of one channel and their rate (-1 when nothing was
// decoded), as QML receives them.
class MiniMp3Dec
{
    Q_GADGET
    Q_PROPERTY(QList<double> samples MEMBER samples)
    Q_PROPERTY(int fSamp MEMBER fSamp)

public:
    QList<double> samples;
    int fSamp = -1;
};

Q_DECLARE_METATYPE(MiniMp3Dec)
