#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

// Downloads a resource bundle over the one it replaces, and only once it is
// whole and checked: the bytes go to a temporary file beside the target,
// within a size cap; the file must be as long as the server announced and
// load as a resource bundle; then it is renamed over the target and
// registered. Whatever fails, the bundle in service stays as it was.
class ResourceBundleDownload
{
public:
    // Larger than any archive the release server holds.
    static constexpr qint64 kMaxBundle = qint64(1) << 30;

    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Empty when path now holds the downloaded bundle; otherwise why not.
    // registered, when given, says whether the new bundle is in service.
    static QString fetch(const QUrl &url, const QString &path, const Progress &progress = {},
                         bool *registered = nullptr, qint64 maxBytes = kMaxBundle);

    // Whether Qt takes the file as a resource bundle; the check registers it
    // under its own name only for as long as it takes.
    static bool registrable(const QString &path);
};
