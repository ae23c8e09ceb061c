// MIDI files from outside through the reader and the part analysis: no read
// past the bytes, and either notes and no message or no notes and one.
#include "fuzzenv.h"

#include "midinote.h"
#include "midipart.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    QStringList names;
    const QList<MidiNote> notes = parseMidiFile(bytes, &error, &names);
    if (notes.isEmpty() == error.isEmpty()) {
        std::abort();
    }
    for (const MidiPart &part : analyseMidiParts(notes, names)) {
        Q_UNUSED(midiFamilyName(part.program))
    }
    return 0;
}
