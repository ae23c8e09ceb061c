#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

class ConfigParams;

// The compressed definitions of a parameter set as a C byte array.
class CompressedConfigExport
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    // Writes fileName.c/.h holding the compressed definitions of params as the
    // byte array data_<name>_.
    static bool createCompressedConfigC(ConfigParams *params, QString name, QString fileName);
};
