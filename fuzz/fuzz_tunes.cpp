// Typed tunes from outside (the sounds page, the command line, QML) through
// both readers, and what parses through the renderer and the chunk packer.
// A tune either gives notes and no message or no notes and one message.
#include "fuzzenv.h"

#include "ptttltune.h"
#include "tonechunk.h"
#include "tonenote.h"
#include "tonestep.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    const QList<ToneNote> notes = parseRtttl(text, &error);
    if (notes.isEmpty() == error.isEmpty()) {
        std::abort();
    }
    if (!notes.isEmpty()) {
        Q_UNUSED(toneChunkScripts(
            notes.size() < 2000 ? notesToToneSteps(notes, 0.015, 0.00001, 8, 5) : QList<ToneStep>(), 380, 2.0))
    }

    error.clear();
    const QList<MidiNote> voices = parsePtttlTune(text, &error);
    if (voices.isEmpty() == error.isEmpty()) {
        std::abort();
    }
    if (!voices.isEmpty() && voices.size() < 2000) {
        int left = 0;
        Q_UNUSED(toneChunkScripts(midiToToneSteps(voices, 0.015, 0.00001, 8, 5, 4, &left), 380, 2.0))
    }
    Q_UNUSED(looksLikePtttl(text))
    return 0;
}
