#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

class ConfigParam;
class ConfigParams;

// The C side of the generated-code tests: the byte helpers the generated
// parsers call, the configuration structures they address, and a program
// built from a generated pair with a main of our own.
namespace charness {

extern const char *const bufferH;
extern const char *const bufferC;
// The HW_DEFAULT_ID the harness's conf_general.h defines.
extern const int hwDefaultId;

bool writeFile(const QString &path, const QByteArray &data);
// The size of a string field: its maximum length and the terminating zero.
int stringSize(const ConfigParam &p);
QString fieldExpr(const QString &name);
// The structure the generated code addresses, from the definitions alone.
QString structText(ConfigParams &set, const QString &typeName);
QString fillText(ConfigParams &set, const QString &fn, const QString &typeName);
QString printText(ConfigParams &set, const QString &fn, const QString &typeName);
// The first C compiler on the path (cc, gcc, clang); empty when none.
QString findCompiler();

// One configuration as the harness sees it: the definitions with the values
// filled in before serialising, and the names of the generated functions.
struct Harnessed
{
    ConfigParams *values;
    QString typeName;
    QString serialize;
    QString deserialize;
    QString setDefaults;
};

// Builds the generated pair together with a main of our own:
//   prog <config> ser          fills the values, serialises, prints hex
//   prog <config> def          sets the defaults, serialises, prints hex
//   prog <config> deser <file> deserialises the file; "bad", or "ok" and fields
//   prog len                   the serialised length the header announces
class CHarness
{
public:
    QString error;

    // extraSources are compiled into the program too, under the same flags.
    bool build(const QString &dir, const QString &compiler, const QString &parserBase, const QList<Harnessed> &configs,
               const QStringList &defaultHeaders, const QStringList &extraSources = {})
    {
        m_dir = dir;
        QString types = "#ifndef DATATYPES_H_\n#define DATATYPES_H_\n#include <stdint.h>\n#include <stdbool.h>\n\n";
        for (const Harnessed &h : configs) {
            types += structText(*h.values, h.typeName);
        }
        types += "#endif\n";

        QString general = QStringLiteral("#define HW_DEFAULT_ID %1\n").arg(hwDefaultId);
        for (const QString &header : defaultHeaders) {
            general += "#include \"" + header + "\"\n";
        }

        QString main = "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include \"" + parserBase
            + ".h\"\n\nstatic uint8_t buffer[65536];\n\n";
        main += "static void print_hex(int32_t n) {\n\tfor (int32_t i = 0; i < n; i++) {\n\t\tprintf(\"%02x\", "
                "buffer[i]);\n\t}\n\tprintf(\"\\n\");\n}\n\n";
        main += "static void read_file(const char *path) {\n\tFILE *f = fopen(path, \"rb\");\n\tif (!f) "
                "{\n\t\texit(2);\n\t}\n"
                "\tsize_t n = fread(buffer, 1, sizeof(buffer), f);\n\t(void)n;\n\tfclose(f);\n}\n\n";
        for (int i = 0; i < configs.size(); i++) {
            main += fillText(*configs.at(i).values, QStringLiteral("fill_%1").arg(i), configs.at(i).typeName);
            main += printText(*configs.at(i).values, QStringLiteral("print_%1").arg(i), configs.at(i).typeName);
        }
        main += "int main(int argc, char **argv) {\n";
        main += "\tif (argc == 2 && !strcmp(argv[1], \"len\")) {\n"
                "#ifdef SERIALIZED_CONFIG_LENGTH\n\t\tprintf(\"%d\\n\", "
                "(int)SERIALIZED_CONFIG_LENGTH);\n#endif\n\t\treturn 0;\n\t}\n";
        main += "\tif (argc < 3) {\n\t\treturn 2;\n\t}\n\tint which = atoi(argv[1]);\n\tconst char *mode = argv[2];\n";
        for (int i = 0; i < configs.size(); i++) {
            const Harnessed &h = configs.at(i);
            main += QStringLiteral("\tif (which == %1) {\n\t\tstatic %2 conf;\n\t\tmemset(&conf, 0, sizeof(conf));\n")
                        .arg(i)
                        .arg(h.typeName);
            main += QStringLiteral(
                        "\t\tif (!strcmp(mode, \"ser\")) {\n\t\t\tfill_%1(&conf);\n\t\t\tprint_hex(%2(buffer, "
                        "&conf));\n\t\t\treturn 0;\n\t\t}\n")
                        .arg(i)
                        .arg(h.serialize);
            main += QStringLiteral("\t\tif (!strcmp(mode, \"def\")) {\n\t\t\t%1(&conf);\n\t\t\tprint_hex(%2(buffer, "
                                   "&conf));\n\t\t\treturn 0;\n\t\t}\n")
                        .arg(h.setDefaults, h.serialize);
            main += QStringLiteral(
                        "\t\tif (!strcmp(mode, \"deser\") && argc == 4) {\n\t\t\tread_file(argv[3]);\n"
                        "\t\t\tif (!%1(buffer, &conf)) {\n\t\t\t\tprintf(\"bad\\n\");\n\t\t\t\treturn 0;\n\t\t\t}\n"
                        "\t\t\tprintf(\"ok\\n\");\n\t\t\tprint_%2(&conf);\n\t\t\treturn 0;\n\t\t}\n\t}\n")
                        .arg(h.deserialize)
                        .arg(i);
        }
        main += "\treturn 2;\n}\n";

        if (!writeFile(dir + "/datatypes.h", types.toUtf8()) || !writeFile(dir + "/conf_general.h", general.toUtf8())
            || !writeFile(dir + "/buffer.h", bufferH) || !writeFile(dir + "/buffer.c", bufferC)
            || !writeFile(dir + "/harness.c", main.toUtf8())) {
            error = "could not write the harness";
            return false;
        }

        // Warnings are errors: code that firmware compiles must build clean.
        QProcess cc;
        cc.setWorkingDirectory(dir);
        cc.setProcessChannelMode(QProcess::MergedChannels);
        cc.start(compiler,
                 QStringList{"-std=c99", "-Wall", "-Wextra", "-Werror", "-I.", "-o", "prog", "harness.c",
                             parserBase + ".c", "buffer.c"}
                     + extraSources);
        if (!cc.waitForFinished(120000) || cc.exitStatus() != QProcess::NormalExit || cc.exitCode() != 0) {
            error = QString::fromLocal8Bit(cc.readAll());
            return false;
        }
        return true;
    }

    QString run(const QStringList &args)
    {
        QProcess prog;
        prog.setWorkingDirectory(m_dir);
        prog.start(m_dir + "/prog", args);
        if (!prog.waitForFinished(60000) || prog.exitStatus() != QProcess::NormalExit || prog.exitCode() != 0) {
            return QStringLiteral("<failed: %1>").arg(QString::fromLocal8Bit(prog.readAllStandardError()));
        }
        return QString::fromLocal8Bit(prog.readAllStandardOutput()).trimmed();
    }

    // Runs the generated parser on bytes; the printed fields by name, with
    // "status" holding "ok" or "bad".
    QMap<QString, QString> deserialize(int which, const QByteArray &bytes)
    {
        QMap<QString, QString> fields;
        const QString path = m_dir + "/payload.bin";
        if (!writeFile(path, bytes)) {
            return fields;
        }
        const QStringList lines = run({QString::number(which), "deser", path}).split(QLatin1Char('\n'));
        fields.insert("status", lines.value(0));
        for (int i = 1; i < lines.size(); i++) {
            const qsizetype eq = lines.at(i).indexOf(QLatin1Char('='));
            fields.insert(lines.at(i).left(eq), lines.at(i).mid(eq + 1));
        }
        return fields;
    }

private:
    QString m_dir;
};

}
