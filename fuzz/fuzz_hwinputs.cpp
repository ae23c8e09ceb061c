// What IO nodes and the script engine send back to the inputs model, and the
// node ids a user types: node reply lines into a node record and its map,
// id texts into the node list, printed hall answers into the hall record.
// The first byte picks the reader.
#include "fuzzenv.h"

#include "hwinputs.h"
#include "ionode.h"

#include <QtCore/QSet>

namespace {

void nodeReplies(const QByteArray &data)
{
    IoNode node;
    node.canId = 12;
    qint64 now = 1;
    for (QByteArray line : fuzzenv::splitAt(data, "\n")) {
        while (!line.isEmpty() && line.back() == '\0') {
            line.chop(1);
        }
        node.parseReply(QString::fromLatin1(line), now);
        const QVariantMap map = node.toVariantMap(now + 10);
        if (map.value(QStringLiteral("pins")).toList().size() != 4
            || map.value(QStringLiteral("outs")).toList().size() != 4) {
            std::abort();
        }
        now += 100;
    }
}

void nodeIds(HwInputs &in, const QByteArray &data)
{
    in.setNodeIds(QString::fromUtf8(data));
    const QString ids = in.nodeIds();
    QSet<int> seen;
    for (const QString &part : ids.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.toInt(&ok);
        if (!ok || id < 0 || id > 254 || seen.contains(id)) {
            std::abort();
        }
        seen.insert(id);
    }
    in.setNodeIds(ids);
    if (in.nodeIds() != ids) {
        std::abort();
    }
}

void hallAnswers(HwInputs &in, const QByteArray &data)
{
    in.setHallReading(true);
    for (const QByteArray &line : fuzzenv::splitAt(data, "\n")) {
        in.onLispPrint(QString::fromLatin1(line));
        const QVariantMap hall = in.hall();
        const int state = hall.value(QStringLiteral("state")).toInt();
        if (state < -1 || state > 7 || hall.value(QStringLiteral("recent")).toList().size() > 12) {
            std::abort();
        }
    }
    in.setHallReading(false);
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
    static HwInputs *inputs = new HwInputs;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        nodeReplies(rest);
        break;
    case 1:
        nodeIds(*inputs, rest);
        break;
    default:
        hallAnswers(*inputs, rest);
        break;
    }
    return 0;
}
