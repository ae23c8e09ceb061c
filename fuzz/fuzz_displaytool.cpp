// Files a user picks for the display image tool: binary image files read
// against a palette, and binary font files. The first byte picks the reader
// (and, for images, the palette size); the rest is the file.
#include "fuzzenv.h"

#include "dispfontfile.h"
#include "dispimagefile.h"

#include <cstdlib>

namespace {

void fuzzDispImage(const QByteArray &data, int colours)
{
    QList<QColor> palette;
    for (int i = 0; i < colours; ++i) {
        palette.append(QColor::fromRgbF(float(i) / float(colours - 1), 0.5f, 0.5f));
    }
    const DispImageFile::Decoded d = DispImageFile::decode(data, palette);
    if (!d.ok) {
        return;
    }
    if (d.width > DispImageFile::kMaxSide || d.height > DispImageFile::kMaxSide || d.width < 0 || d.height < 0) {
        std::abort();
    }
    if (!d.image.isNull() && d.image.size() != QSize(d.width, d.height)) {
        std::abort();
    }
    const int bits
        = d.bits == 1 || d.bits == 2 || d.bits == 4 || d.bits == 8 || d.bits == 16 || d.bits == 24 ? d.bits : 0;
    if (bits != 0 && !d.image.isNull()) {
        const QByteArray again = DispImageFile::encode(d.image, bits, palette);
        if (again.size() != data.size()) {
            std::abort();
        }
    }
}

void fuzzDispFont(const QByteArray &data)
{
    const DispFontFile::Decoded d = DispFontFile::decode(data);
    if (!d.ok) {
        return;
    }
    if (d.width > DispFontFile::kMaxSide || d.height > DispFontFile::kMaxSide || (d.bits != 1 && d.bits != 2)) {
        std::abort();
    }
    const QByteArray again = DispFontFile::encode(d.strip, d.width, d.height, d.count, d.bits);
    if (again.size() != 4 + qsizetype(d.count) * DispFontFile::glyphBytes(d.width, d.height, d.bits)) {
        std::abort();
    }
    // What was read is written back the same, but for the unused bits.
    if (DispFontFile::decode(again).strip != d.strip) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    static constexpr int kColours[4] = {2, 4, 16, 0};
    if (data[0] & 0x80) {
        fuzzDispFont(rest);
    } else {
        fuzzDispImage(rest, kColours[data[0] & 3]);
    }
    return 0;
}
