#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>

// Pseudo-terminals have no modem lines. This test program answers the
// modem-line requests of every descriptor itself, so that the real serial
// port calls run, and records each change of DTR and RTS.
namespace ModemLines {

enum Line {
    Dtr,
    Rts
};

bool dtr();
bool rts();
// Every change in order, as (line, level).
QList<QPair<Line, bool>> changes();
void clear();
// Whether RTS has gone from on to off while DTR was on since the last
// clear(): the moment a reset bridge lets the chip run with its boot pin
// held low.
bool resetSeen();

}
