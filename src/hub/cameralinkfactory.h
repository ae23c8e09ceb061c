#pragma once

#include <QtCore/QString>

#include <functional>

class CameraLink;
class QObject;

// The maker of links to camera boards paired through the hub. The host
// installs it at start-up; a feed that watches through the hub asks it for
// its link. Kept apart from the feed, so that installing it brings in
// nothing that decodes pictures.
class CameraLinkFactory
{
public:
    // Makes the link to a board paired through the hub, by the pairing's
    // name; null when there is none.
    using Maker = std::function<CameraLink *(const QString &name, QObject *parent)>;

    static void set(Maker maker);
    // Empty until a host installs one.
    static const Maker &get();
};
