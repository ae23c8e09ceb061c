/*
 * Reads a PTTTL text note by note without loading it whole: the input is reached through read and
 * seek callbacks. ptttlOpen has to come first; it reads name and settings and saves where each
 * track of the first block starts. ptttlNextNote then serves the channels in any order, because
 * each has its own position, and seeks the shared input there before it reads. The reading helpers
 * work on r->current and return 0 for success, 1 for the end of the input and -1 for a failure
 * described by fail().
 */
#include "ptttlreader.h"

namespace {

// Keeps the message pointer and not a copy, so the text passed has to last, as string literals do.
// Column 0, the state right after a line break, is reported as 1.
int fail(PtttlReader *r, const char *message)
{
    r->errorMessage = message;
    r->errorLine = r->current ? r->current->line : 0;
    r->errorColumn = r->current && r->current->column > 0 ? r->current->column : 1;
    return -1;
}

int callbackFailed(PtttlReader *r)
{
    return fail(r, "interface callback returned -1");
}

bool isBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Looks at the next character and holds it as pending, so a second peek does not read again.
// offset then stands one past the pending character; a saved position is therefore resumed by
// seeking to offset and keeping the pending character.
int peek(PtttlReader *r, char *c)
{
    PtttlPosition *p = r->current;
    if (p->pending) {
        *c = p->pendingChar;
        return 0;
    }
    char got = 0;
    const int rc = r->input.read(&got);
    ++p->offset;
    if (rc != 0) {
        return rc < 0 ? callbackFailed(r) : 1;
    }
    p->pending = true;
    p->pendingChar = got;
    *c = got;
    return 0;
}

// Line and column move when a character is really taken, not when it is peeked at; after a line
// break the column is 0 until the next character.
int consume(PtttlReader *r, char *c)
{
    const int rc = peek(r, c);
    if (rc != 0) {
        return rc;
    }
    PtttlPosition *p = r->current;
    p->pending = false;
    if (*c == '\n') {
        ++p->line;
        p->column = 0;
    } else {
        ++p->column;
    }
    return 0;
}

// On 0 the next character is neither blank nor comment and stays pending. A single slash opens a
// comment that runs to the end of the line.
int skipBlanks(PtttlReader *r)
{
    for (;;) {
        char c = 0;
        int rc = peek(r, &c);
        if (rc != 0) {
            return rc;
        }
        if (isBlank(c)) {
            consume(r, &c);
        } else if (c == '/') {
            do {
                rc = consume(r, &c);
                if (rc != 0) {
                    return rc;
                }
            } while (c != '\n');
        } else {
            return 0;
        }
    }
}

// Skips blanks and comments, then takes the next character.
int consumeNonBlank(PtttlReader *r, char *c)
{
    const int rc = skipBlanks(r);
    return rc != 0 ? rc : consume(r, c);
}

// Reads up to five digits. At the end of the input the result is
// eofResult (1 ends a channel quietly, -1 reports the end).
int readNumber(PtttlReader *r, uint32_t *value, bool eofEndsChannel)
{
    uint32_t v = 0;
    int digits = 0;
    for (;;) {
        char c = 0;
        const int rc = peek(r, &c);
        if (rc < 0) {
            return rc;
        }
        if (rc > 0) {
            return eofEndsChannel ? 1 : fail(r, "Unexpected EOF encountered");
        }
        if (!isDigit(c)) {
            if (digits == 0) {
                // Taken first, so that the reported column is that of the wrong character.
                consume(r, &c);
                return fail(r, "Expected a numerical digit");
            }
            *value = v;
            return 0;
        }
        // Five digits make at most 99999, so v cannot overflow.
        if (digits == 5) {
            return fail(r, "Integer is too long");
        }
        consume(r, &c);
        v = v * 10 + uint32_t(c - '0');
        ++digits;
    }
}

bool validDuration(uint32_t d)
{
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

// Counts the halvings down to 1, so 8 gives 3 and 32 gives 5; the code fits the three bits it gets
// in the note.
uint32_t durationCode(uint32_t d)
{
    uint32_t code = 0;
    while (d > 1) {
        d >>= 1;
        ++code;
    }
    return code;
}

// Puts the current channel at another channel's place in the text. block is not copied, so the
// caller has to set it.
int restore(PtttlReader *r, const PtttlPosition &from)
{
    PtttlPosition *p = r->current;
    const int rc = r->input.seek(from.offset);
    if (rc < 0) {
        return callbackFailed(r);
    }
    p->offset = from.offset;
    p->line = from.line;
    p->column = from.column;
    p->pending = from.pending;
    p->pendingChar = from.pendingChar;
    return rc;
}

// Consumes a track up to and including its '|'.
int skipTrack(PtttlReader *r)
{
    for (;;) {
        char c = 0;
        const int rc = consumeNonBlank(r, &c);
        if (rc != 0) {
            return rc;
        }
        if (c == '|') {
            return 0;
        }
        // Tracks are skipped where another track must follow in the same block, so a block end
        // here means too few tracks.
        if (c == ';') {
            return fail(r, "Unexpected end of block (all blocks must have the same channel count)");
        }
    }
}

// Leaves the first character of the track pending, because ptttlNextNote starts with a peek and
// skips no blanks.
int enterBlock(PtttlReader *r, int32_t block)
{
    r->current->block = block;
    return skipBlanks(r);
}

// Moves channel c from its track in block b to its track in block b + 1.
int advanceBlock(PtttlReader *r, unsigned c, bool moreTracks)
{
    PtttlPosition *p = r->current;
    const int32_t b = p->block;
    // The shortest way is from the nearest lower channel already in the next block. With c = 3 and
    // channel 1 there, two tracks are skipped: the rest of channel 1's and all of channel 2's.
    for (int j = int(c) - 1; j >= 0; --j) {
        if (r->channels[j].block == b + 1) {
            const PtttlPosition from = r->channels[j];
            int rc = restore(r, from);
            if (rc != 0) {
                return rc;
            }
            for (unsigned k = 0; k < c - unsigned(j); ++k) {
                rc = skipTrack(r);
                if (rc != 0) {
                    return rc;
                }
            }
            return enterBlock(r, b + 1);
        }
    }
    // No lower channel helps, so the end of this block must be found. A higher channel further on
    // in the same block saves scanning the text in between.
    if (moreTracks) {
        const PtttlPosition *furthest = nullptr;
        for (unsigned k = c + 1; k < r->channelCount; ++k) {
            const PtttlPosition &other = r->channels[k];
            if (other.block == b && other.offset > p->offset && (!furthest || other.offset > furthest->offset)) {
                furthest = &other;
            }
        }
        if (furthest) {
            const PtttlPosition from = *furthest;
            const int rc = restore(r, from);
            if (rc != 0) {
                return rc;
            }
        }
        for (;;) {
            // Skipping comments here keeps a semicolon inside one from ending the block.
            int rc = skipBlanks(r);
            if (rc < 0) {
                return rc;
            }
            if (rc > 0) {
                break;
            }
            char ch = 0;
            rc = consume(r, &ch);
            if (rc < 0) {
                return rc;
            }
            if (rc > 0 || ch == ';') {
                break;
            }
        }
    }
    int rc = skipBlanks(r);
    if (rc != 0) {
        return rc;
    }
    if (c == 0) {
        p->block = b + 1;
        return 0;
    }
    for (unsigned k = 0; k < c; ++k) {
        rc = skipTrack(r);
        if (rc != 0) {
            return rc;
        }
    }
    return enterBlock(r, b + 1);
}

// 1 from a block advance: the channel is done, but the note read stands.
int finishAdvance(PtttlReader *r, int rc)
{
    if (rc > 0) {
        // A negative block makes later ptttlNextNote calls for this channel return 1 at once.
        r->current->block = -1;
        r->current->pending = false;
        return 0;
    }
    return rc;
}

// Gives 0 to 11 within the octave, -1 for the pause p and -2 for an unknown name. Sharp and flat
// spellings share numbers, as c# and db are both 1.
int semitoneOf(char first, char second)
{
    struct Name
    {
        char a;
        char b;
        int semitone;
    };
    static const Name names[] = {
        {'c', 0, 0},   {'c', '#', 1},  {'d', 'b', 1},  {'d', 0, 2},   {'d', '#', 3}, {'e', 'b', 3}, {'e', 0, 4},
        {'e', '#', 5}, {'f', 0, 5},    {'f', '#', 6},  {'g', 'b', 6}, {'g', 0, 7},   {'g', '#', 8}, {'a', 'b', 8},
        {'a', 0, 9},   {'a', '#', 10}, {'b', 'b', 10}, {'b', 0, 11},  {'p', 0, -1},
    };
    for (const Name &n : names) {
        if (n.a == first && n.b == second) {
            return n.semitone;
        }
    }
    return -2;
}

} // namespace

int ptttlOpen(PtttlReader *r, const PtttlInput *input)
{
    // Set before the first check, because fail() and the readers take their position from it.
    r->current = &r->headerPosition;
    if (!input || !input->read || !input->seek) {
        return fail(r, "NULL interface pointer provided");
    }
    r->input = *input;
    r->headerPosition = PtttlPosition{0, 1, 0, 0, false, 0};
    if (r->input.seek(0) < 0) {
        return callbackFailed(r);
    }

    int rc = skipBlanks(r);
    if (rc != 0) {
        return rc < 0 ? rc : fail(r, "Unexpected EOF encountered");
    }
    unsigned length = 0;
    for (;;) {
        char c = 0;
        rc = consume(r, &c);
        if (rc != 0) {
            return rc < 0 ? rc : fail(r, "Unexpected EOF encountered");
        }
        if (c == ':') {
            break;
        }
        if (length == 255) {
            return fail(r, "Maximum song name length exceeded");
        }
        r->name[length++] = c;
    }
    r->name[length] = 0;

    r->bpm = 123;
    r->defaultDuration = 8;
    r->defaultOctave = 4;
    r->vibratoHz = 7;
    r->vibratoVariance = 10;
    bool afterComma = false;
    for (;;) {
        char key = 0;
        rc = consumeNonBlank(r, &key);
        if (rc != 0) {
            return rc < 0 ? rc : fail(r, "Unexpected EOF encountered");
        }
        if (key == ':') {
            // An empty settings section is accepted, but a comma has to be followed by a setting.
            if (afterComma) {
                return fail(r, "Expected another option setting");
            }
            break;
        }
        char eq = 0;
        rc = consumeNonBlank(r, &eq);
        if (rc != 0) {
            return rc < 0 ? rc : fail(r, "Unexpected EOF encountered");
        }
        if (eq != '=') {
            // Steps back from the equals sign's place, so the error points at a key standing right
            // before it.
            if (r->current->column > 1) {
                --r->current->column;
            }
            return fail(r, "Invalid option setting");
        }
        if (key != 'b' && key != 'd' && key != 'o' && key != 'f' && key != 'v') {
            if (r->current->column > 1) {
                --r->current->column;
            }
            return fail(r, "Unrecognized option key");
        }
        uint32_t value = 0;
        // The number must follow the equals sign directly, as readNumber skips no blanks.
        rc = readNumber(r, &value, false);
        if (rc != 0) {
            return rc;
        }
        switch (key) {
        case 'b':
            if (value == 0) {
                return fail(r, "BPM cannot be zero");
            }
            r->bpm = value;
            break;
        case 'd':
            if (!validDuration(value)) {
                return fail(r, "Invalid note duration (must be 1, 2, 4, 8, 16 or 32)");
            }
            r->defaultDuration = value;
            break;
        case 'o':
            if (value > 8) {
                return fail(r, "Invalid octave (must be 0 through 8)");
            }
            r->defaultOctave = value;
            break;
        case 'f':
            if (value > 65535) {
                return fail(r, "Vibrato frequency too high (maximum is 65,535)");
            }
            r->vibratoHz = value;
            break;
        default:
            if (value > 65535) {
                return fail(r, "Vibrato variance too high (maximum is 65,535)");
            }
            r->vibratoVariance = value;
            break;
        }
        char next = 0;
        rc = consumeNonBlank(r, &next);
        if (rc != 0) {
            return rc < 0 ? rc : fail(r, "Unexpected EOF encountered");
        }
        if (next == ':') {
            break;
        }
        if (next != ',') {
            return fail(r, "Malformed settings section (did you forget a comma?)");
        }
        afterComma = true;
    }

    r->channelCount = 0;
    rc = skipBlanks(r);
    // A text that ends after its settings opens successfully with no channels.
    if (rc != 0) {
        return rc < 0 ? rc : 0;
    }
    // The copy takes the pending first character of the track along, so the channel can resume
    // from it.
    r->channels[0] = *r->current;
    r->channels[0].block = 0;
    r->channelCount = 1;
    for (;;) {
        char c = 0;
        rc = consumeNonBlank(r, &c);
        if (rc != 0) {
            return rc < 0 ? rc : 0;
        }
        if (c == ';') {
            return 0;
        }
        if (c == '|') {
            if (r->channelCount == 16) {
                return fail(r, "Exceeded maximum channel count");
            }
            rc = skipBlanks(r);
            if (rc != 0) {
                return rc < 0 ? rc : 0;
            }
            r->channels[r->channelCount] = *r->current;
            r->channels[r->channelCount].block = 0;
            ++r->channelCount;
        }
    }
}

// Returns 0 with a note in out, 1 when the channel is finished and -1 on an error; out counts only
// with 0. The parts of a note must adjoin, since no blanks are skipped between them.
int ptttlNextNote(PtttlReader *r, unsigned channel, PtttlNote *out)
{
    if (channel >= r->channelCount || channel >= 16) {
        return fail(r, "Invalid channel requested");
    }
    r->current = &r->channels[channel];
    PtttlPosition *p = r->current;
    if (p->block < 0) {
        return 1;
    }
    // Other channels may have moved the input, so it goes back to this channel's place; the
    // pending character is kept in the position itself.
    int rc = r->input.seek(p->offset);
    if (rc != 0) {
        return rc < 0 ? callbackFailed(r) : 1;
    }

    char c = 0;
    rc = peek(r, &c);
    if (rc != 0) {
        return rc;
    }
    if (c == '|' || c == ';') {
        // An empty track gives a note of its own: key 0 with 7 in the duration bits, a code
        // durationCode does not give for valid lengths.
        out->note = 0x380;
        out->vibrato = 0;
        rc = consumeNonBlank(r, &c);
        if (rc != 0) {
            return rc;
        }
        return finishAdvance(r, advanceBlock(r, channel, c == '|'));
    }

    uint32_t duration = r->defaultDuration;
    if (isDigit(c)) {
        rc = readNumber(r, &duration, false);
        if (rc != 0) {
            return rc;
        }
        if (!validDuration(duration)) {
            return fail(r, "Invalid note duration (must be 1, 2, 4, 8, 16 or 32)");
        }
    }

    rc = peek(r, &c);
    if (rc != 0) {
        return rc;
    }
    consume(r, &c);
    const char first = lower(c);
    if (!((first >= 'a' && first <= 'g') || first == 'p' || first == '#')) {
        return fail(r, "Expecting a musical note name");
    }
    char second = 0;
    rc = peek(r, &c);
    if (rc != 0) {
        return rc;
    }
    const char lc = lower(c);
    // Any note letter is taken as the second character, so cd fails as a wrong name; b works as
    // the flat sign.
    if (lc == '#' || (lc >= 'a' && lc <= 'g') || lc == 'p') {
        consume(r, &c);
        second = lc;
    }
    const int semitone = semitoneOf(first, second);
    if (semitone == -2) {
        return fail(r, "Invalid musical note name");
    }

    bool dotted = false;
    uint32_t octave = r->defaultOctave;
    rc = peek(r, &c);
    if (rc != 0) {
        return rc;
    }
    if (c == '.') {
        dotted = true;
        consume(r, &c);
        rc = peek(r, &c);
        if (rc != 0) {
            return rc;
        }
    }
    if (isDigit(c)) {
        if (c == '9') {
            return fail(r, "Invalid octave (must be 0 through 8)");
        }
        octave = uint32_t(c - '0');
        consume(r, &c);
        rc = peek(r, &c);
        if (rc != 0) {
            return rc;
        }
    }
    // The dot may stand before or after the octave: c.5 and c5. are equal.
    if (c == '.') {
        dotted = true;
        consume(r, &c);
    }

    uint32_t key = 0;
    if (semitone >= 0) {
        // Counts keys so that c4 is 0 + 48 - 8 = 40 and a4 is 49. Octave 0 has just a, a# and b,
        // as keys 1 to 3; key 0 is left for the pause.
        if (octave == 0) {
            if (semitone < 9) {
                return fail(r, "Invalid musical note for octave 0");
            }
            key = uint32_t(semitone - 8);
        } else {
            key = uint32_t(semitone + 12 * int(octave) - 8) & 0x7F;
        }
    }
    // Bits 0 to 6 hold the key, 7 to 9 the duration code and bit 10 the dot: 8c4 gives 40 + 3 *
    // 128 = 424, and with a dot 1448.
    out->note = key | (durationCode(duration) << 7) | (dotted ? 0x400u : 0u);
    out->vibrato = 0;

    rc = peek(r, &c);
    if (rc != 0) {
        return rc;
    }
    if (c == 'v') {
        consume(r, &c);
        // A bare v takes both default values, but a rate without a variance sets the variance to
        // 0.
        uint32_t rate = r->vibratoHz;
        uint32_t variance = r->vibratoVariance;
        rc = peek(r, &c);
        if (rc != 0) {
            return rc;
        }
        if (isDigit(c)) {
            rc = readNumber(r, &rate, true);
            if (rc != 0) {
                return rc;
            }
            if (rate > 65535) {
                return fail(r, "Vibrato frequency too high (maximum is 65,535)");
            }
            variance = 0;
            rc = peek(r, &c);
            if (rc != 0) {
                return rc;
            }
            if (c == '-') {
                consume(r, &c);
                rc = readNumber(r, &variance, true);
                if (rc != 0) {
                    return rc;
                }
                if (variance > 65535) {
                    return fail(r, "Vibrato variance too high (maximum is 65,535)");
                }
            }
        }
        // Both halves are at most 65535, so v7-10 packs into 10 * 65536 + 7 = 655367.
        out->vibrato = (variance << 16) | rate;
    }

    rc = consumeNonBlank(r, &c);
    if (rc < 0) {
        return rc;
    }
    if (rc > 0) {
        return 0;
    }
    switch (c) {
    case ',':
        // Moves to the next note now, because the next call skips no blanks, and reports a missing
        // note here.
        rc = skipBlanks(r);
        if (rc < 0) {
            return rc;
        }
        if (rc > 0) {
            return fail(r, "Expecting a musical note name");
        }
        rc = peek(r, &c);
        if (rc != 0 || c == ',' || c == ';' || c == '|') {
            return rc < 0 ? rc : fail(r, "Expecting a musical note name (2)");
        }
        return 0;
    case ';':
        return finishAdvance(r, advanceBlock(r, channel, false));
    case '|':
        return finishAdvance(r, advanceBlock(r, channel, true));
    default:
        return fail(r, "Expecting '|', ';', ',', or note vibrato settings");
    }
}

// fail() sets these values, so they are to be read after a call that returned -1; a later success
// does not clear them. line and column may each be null.
const char *ptttlLastError(const PtttlReader *r, int32_t *line, int32_t *column)
{
    if (line) {
        *line = r->errorLine;
    }
    if (column) {
        *column = r->errorColumn;
    }
    return r->errorMessage;
}
