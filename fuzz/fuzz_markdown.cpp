// Markdown from outside (change logs, package descriptions, board texts)
// through the renderer, with both hooks set so that code blocks and images
// take the program's own paths.
#include "fuzzenv.h"

#include "markdownhtml.h"

#include <cstdint>

namespace {
MarkdownHtml *gPlain = nullptr;
MarkdownHtml *gHooked = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    gPlain = new MarkdownHtml();
    gHooked = new MarkdownHtml();
    gHooked->setCodeBlockStyle([] { return QStringLiteral("background-color:#202020; padding:4px"); });
    gHooked->setImageSource([](const QString &source) { return QStringLiteral("file:///cache/") + source; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markdown = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Q_UNUSED(gPlain->toHtml(markdown))
    Q_UNUSED(gHooked->toHtml(markdown))
    return 0;
}
