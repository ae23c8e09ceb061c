// Chat-model replies in both dialects, and provider texts as the command line
// hands them over; the first byte picks which.
#include "fuzzenv.h"

#include "anthropicprovider.h"
#include "openaicompatprovider.h"
#include "providerchoice.h"

#include <cstdint>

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
    // The first byte is spent on the choice, so a one-byte input gives an empty reply, which the
    // parsers must take too.
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    ProviderSpec spec;
    spec.baseUrl = QStringLiteral("http://127.0.0.1:1");
    spec.model = QStringLiteral("m");
    switch (data[0] % 3) {
    case 0: {
        // The same bytes are parsed twice, each time by a fresh provider: with a place for the
        // error text, then without one, so the parser must cope with having nowhere to report.
        QString error;
        Q_UNUSED(AnthropicProvider(spec).parseReply(bytes, &error))
        Q_UNUSED(AnthropicProvider(spec).parseReply(bytes))
        break;
    }
    case 1: {
        QString error;
        Q_UNUSED(OpenAiCompatProvider(spec).parseReply(bytes, &error))
        Q_UNUSED(OpenAiCompatProvider(spec).parseReply(bytes))
        break;
    }
    default: {
        QString error;
        // The error is not looked at: whatever spec a refused text leaves still goes through the
        // endpoint check and the URL building below.
        const ProviderSpec parsed = parseProviderSpec(QString::fromUtf8(bytes), &error);
        Q_UNUSED(isLocalEndpoint(parsed))
        spec.reasoning = QString::fromUtf8(bytes);
        Q_UNUSED(OpenAiCompatProvider(spec).buildBody(QStringLiteral("x"), 1))
        Q_UNUSED(OpenAiCompatProvider(parsed).endpointUrl())
        break;
    }
    }
    return 0;
}
