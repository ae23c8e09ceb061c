#pragma once

#include <QtCore/QString>

// Where the script log types keep files named by a bare name, and which
// names may be used there.
namespace ScriptLogFolder {

// The folder under the settings key (default "./log"), made when missing;
// empty, with the warning "Output directory does not exist", when it cannot
// be made.
QString prepare(const char *settingsKey);
// A bare name only: no separators, no "..", not absolute, not empty.
bool isBareName(const QString &name);
// "file:/" taken off the front, as the folder setting and full paths may be
// given as URLs.
QString stripFileScheme(const QString &path);

} // namespace ScriptLogFolder
