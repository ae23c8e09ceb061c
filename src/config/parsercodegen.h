#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include <cstdint>

class ConfigParams;
class QTextStream;

// C parser generation from parameter definitions: serialiser, deserialiser
// and defaults. fileName may end in .c or .h; both files of the pair are
// written atomically. False when a file could not be written, or when a
// parameter could not be expressed (the pair is still written then).
class ParserCodeGen
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    // Motor and app configuration in one pair, with fixed type and function
    // names.
    static bool createParamParserC(ConfigParams *mcConf, ConfigParams *appConf, QString fileName);
    // One configuration; name is its C type and function suffix.
    static bool createParamParserC(ConfigParams *params, QString name, QString fileName);
    static bool serialFunc(ConfigParams *params, QTextStream &out);
    static bool deserialFunc(ConfigParams *params, QTextStream &out);
    static bool defaultFunc(ConfigParams *params, QTextStream &out);
    static bool calculateSerializedLength(ConfigParams *params, uint32_t &length);
};
