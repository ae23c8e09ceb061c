#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

// Resource bundles built at test time with Qt's rcc, shaped as the program's
// built-in resources and downloaded catalogues are: the test names each file
// by its resource path ("res/firmwares/HW60_o_HW75/KELB_default.bin") and
// registers the bundle itself.
class RccBundle
{
public:
    using Files = QMap<QString, QByteArray>;

    // Writes the files into a folder of their own below workDir, builds them
    // into one binary bundle and moves it to out, replacing a file there; a
    // registered old bundle keeps its own bytes until it is unregistered.
    // Returns out. A bundle that cannot be built ends the test program, as
    // nothing after it could mean anything.
    static QString build(const QString &workDir, const Files &files, const QString &out);
};
