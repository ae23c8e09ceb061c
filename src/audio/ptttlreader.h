#pragma once

#include <cstdint>

// A self-contained PTTTL reader: a plain state record the caller allocates
// zero-filled, two input callbacks, and functions returning 0 (success),
// 1 (end) or -1 (error, with the message, line and column kept).

// The caller's input: read stores the next character (0, 1 at the end, -1 on
// failure); seek makes the next read return the character at offset (0, 1
// past the end, -1 on failure).
struct PtttlInput
{
    int (*read)(char *out);
    int (*seek)(uint32_t offset);
};

// A saved place in the input.
struct PtttlPosition
{
    uint32_t offset;
    int32_t line;
    int32_t column;
    int32_t block;
    bool pending;
    char pendingChar;
};

// The reader's whole state for one parse.
struct PtttlReader
{
    char name[256];
    uint32_t bpm;
    uint32_t defaultDuration;
    uint32_t defaultOctave;
    uint32_t vibratoHz;
    uint32_t vibratoVariance;
    const char *errorMessage;
    int32_t errorLine;
    int32_t errorColumn;
    uint32_t channelCount;
    PtttlPosition *current;
    PtttlPosition headerPosition;
    PtttlPosition channels[16];
    PtttlInput input;
};

// One note: the note word (key in bits 0-6, duration code in 7-9, dotted in
// bit 10; 0x380 marks an empty track) and the vibrato word (rate in the low
// half, variance in the high half).
struct PtttlNote
{
    uint32_t note;
    uint32_t vibrato;
};

int ptttlOpen(PtttlReader *reader, const PtttlInput *input);
int ptttlNextNote(PtttlReader *reader, unsigned channel, PtttlNote *out);
const char *ptttlLastError(const PtttlReader *reader, int32_t *line, int32_t *column);
