#pragma once

#include <QtCore/QString>

// The immediate file tools: they turn files into files, without a window or a
// controller, and return the process exit code.

// Configuration C sources from one parameter-definition file, written beside it.
int runXmlConfToCodeTool(const QString &path);
// The firmware's configuration parser from a configuration folder, written as
// ./confgenerator.c and .h. Needs an application object for the connection
// manager it loads the definitions into.
int runGenFwConfTool(int &argc, char **argv, const QString &folder);
// A firmware image packed for the bootloader: size and CRC header, heatshrink
// compression where the size asks for it. The output replaces an existing
// file only once it is complete, so in and out may be the same file.
int runPackFirmwareTool(const QString &in, const QString &out);
// A LispBM script packed with its imports and framed for upload. The
// output is written only once packing worked, and whole, so in and out may
// be the same file.
int runPackLispTool(const QString &in, const QString &out, bool reduce);
