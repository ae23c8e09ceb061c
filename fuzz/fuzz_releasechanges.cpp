// Channel files and change histories from the release server: the newer
// decision, the run of releases between two commits and its HTML.
#include "fuzzenv.h"

#include "updatecheck.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzenv::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Bytes that are not JSON, or whose top level is not an object, become an empty object and
    // still run through every call below.
    const QJsonObject obj = QJsonDocument::fromJson(bytes).object();
    Q_UNUSED(UpdateCheck::isNewer(obj, QStringLiteral("abcdef12"), QStringLiteral("20260101")))
    const QJsonArray releases = obj.value(QStringLiteral("releases")).toArray();
    // On an empty array first() and last() give an undefined value, which turns into an empty
    // string here, so releaseCommit also sees empty text.
    const QString first
        = UpdateCheck::releaseCommit(releases.first().toObject().value(QStringLiteral("release")).toString());
    const QString last
        = UpdateCheck::releaseCommit(releases.last().toObject().value(QStringLiteral("release")).toString());
    // Both ends come from the input's own list, which gives the search commits it can find; the
    // later calls try empty ends and the whole array unfiltered.
    Q_UNUSED(UpdateCheck::changesToHtml(UpdateCheck::releasesBetween(obj, last, first)))
    Q_UNUSED(UpdateCheck::changesToHtml(UpdateCheck::releasesBetween(obj, QString(), QString())))
    Q_UNUSED(UpdateCheck::changesToHtml(releases))
    return 0;
}
