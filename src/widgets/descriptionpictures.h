#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class ConfigParams;
class KTextBrowser;

// Section descriptions carry small pictures of the tool's buttons; these are
// swapped, in order, for the icon files of the current theme so that they
// look like the buttons the user sees.
class DescriptionPictures
{
public:
    // Each picture written as <img src=... width=...> gets the source
    // "<themePath>icons/<name>.png" of the icon with its index; its other
    // attributes stay. A text with more pictures than icons is returned
    // unchanged.
    static QString swap(const QString &text, const QStringList &icons, const QString &themePath);
    // Shows the description of parameter `name` of info with the theme's
    // pictures, or `missing` as plain text when info has no such parameter.
    static void render(KTextBrowser *view, ConfigParams *info, const QString &name, const QStringList &icons,
                       const QString &missing);
};
