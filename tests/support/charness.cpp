/*
 * Turns configuration definitions into the C text of a test program: a struct typedef, a function
 * that fills it and one that prints its fields, with the byte helpers that go beside them.
 * structText, fillText and printText walk the same serialize order and split names through
 * fieldPath, so the members declared and the expressions that address them agree. The struct text
 * is made in two passes, names merged into a tree of Member and the tree then rendered. Compiling
 * and running is left to CHarness, which writes these texts to files.
 */
#include "charness.h"

#include "configparams.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>

namespace charness {

// Replaces what the file held. A short write counts as failure, and f closes on return, before a
// caller starts a program that reads the file.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QString findCompiler()
{
    for (const char *name : {"cc", "gcc", "clang"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) {
            return found;
        }
    }
    return QString();
}

// ---- The C side of the round trips ------------------------------------------
//
// The byte helpers the generated code calls, written from the wire format:
// big-endian integers, scaled numbers rounded half away from zero and IEEE
// single floats.

const char *const bufferH = R"(#ifndef BUFFER_H_
#define BUFFER_H_
#include <stdint.h>
void buffer_append_int16(uint8_t *buffer, int16_t number, int32_t *index);
void buffer_append_uint16(uint8_t *buffer, uint16_t number, int32_t *index);
void buffer_append_int32(uint8_t *buffer, int32_t number, int32_t *index);
void buffer_append_uint32(uint8_t *buffer, uint32_t number, int32_t *index);
void buffer_append_float16(uint8_t *buffer, float number, float scale, int32_t *index);
void buffer_append_float32(uint8_t *buffer, float number, float scale, int32_t *index);
void buffer_append_float32_auto(uint8_t *buffer, float number, int32_t *index);
int16_t buffer_get_int16(const uint8_t *buffer, int32_t *index);
uint16_t buffer_get_uint16(const uint8_t *buffer, int32_t *index);
int32_t buffer_get_int32(const uint8_t *buffer, int32_t *index);
uint32_t buffer_get_uint32(const uint8_t *buffer, int32_t *index);
float buffer_get_float16(const uint8_t *buffer, float scale, int32_t *index);
float buffer_get_float32(const uint8_t *buffer, float scale, int32_t *index);
float buffer_get_float32_auto(const uint8_t *buffer, int32_t *index);
#endif
)";

// round_away adds the half with the value's sign because the cast cuts towards zero: 1.25 at scale
// 10 is 12.5 and becomes 13, -1.25 becomes -13. Each helper moves *index past the bytes it
// handled, so calls chain in field order.
const char *const bufferC = R"(#include "buffer.h"
#include <string.h>

void buffer_append_uint32(uint8_t *buffer, uint32_t number, int32_t *index) {
	buffer[(*index)++] = (uint8_t)(number >> 24);
	buffer[(*index)++] = (uint8_t)(number >> 16);
	buffer[(*index)++] = (uint8_t)(number >> 8);
	buffer[(*index)++] = (uint8_t)number;
}
void buffer_append_int32(uint8_t *buffer, int32_t number, int32_t *index) {
	buffer_append_uint32(buffer, (uint32_t)number, index);
}
void buffer_append_uint16(uint8_t *buffer, uint16_t number, int32_t *index) {
	buffer[(*index)++] = (uint8_t)(number >> 8);
	buffer[(*index)++] = (uint8_t)number;
}
void buffer_append_int16(uint8_t *buffer, int16_t number, int32_t *index) {
	buffer_append_uint16(buffer, (uint16_t)number, index);
}
static int32_t round_away(double v) {
	return (int32_t)(v >= 0.0 ? v + 0.5 : v - 0.5);
}
void buffer_append_float16(uint8_t *buffer, float number, float scale, int32_t *index) {
	buffer_append_int16(buffer, (int16_t)round_away((double)number * scale), index);
}
void buffer_append_float32(uint8_t *buffer, float number, float scale, int32_t *index) {
	buffer_append_int32(buffer, round_away((double)number * scale), index);
}
void buffer_append_float32_auto(uint8_t *buffer, float number, int32_t *index) {
	uint32_t word;
	memcpy(&word, &number, 4);
	buffer_append_uint32(buffer, word, index);
}
uint32_t buffer_get_uint32(const uint8_t *buffer, int32_t *index) {
	uint32_t v = ((uint32_t)buffer[*index] << 24) | ((uint32_t)buffer[*index + 1] << 16)
		| ((uint32_t)buffer[*index + 2] << 8) | (uint32_t)buffer[*index + 3];
	*index += 4;
	return v;
}
int32_t buffer_get_int32(const uint8_t *buffer, int32_t *index) {
	return (int32_t)buffer_get_uint32(buffer, index);
}
uint16_t buffer_get_uint16(const uint8_t *buffer, int32_t *index) {
	uint16_t v = (uint16_t)(((uint16_t)buffer[*index] << 8) | buffer[*index + 1]);
	*index += 2;
	return v;
}
int16_t buffer_get_int16(const uint8_t *buffer, int32_t *index) {
	return (int16_t)buffer_get_uint16(buffer, index);
}
float buffer_get_float16(const uint8_t *buffer, float scale, int32_t *index) {
	return (float)((double)buffer_get_int16(buffer, index) / scale);
}
float buffer_get_float32(const uint8_t *buffer, float scale, int32_t *index) {
	return (float)((double)buffer_get_int32(buffer, index) / scale);
}
float buffer_get_float32_auto(const uint8_t *buffer, int32_t *index) {
	uint32_t word = buffer_get_uint32(buffer, index);
	float f;
	memcpy(&f, &word, 4);
	return f;
}
)";

// External linkage comes from the extern declaration in charness.h; a namespace-level const
// without it would be private to this source.
const int hwDefaultId = 17;

// Array elements are name__N with a plain number; nested structures use dots.
struct FieldPath
{
    QStringList path;
    // -1 marks a name that is no array element, since 0 is a valid first element.
    int index = -1;
};

FieldPath fieldPath(const QString &name)
{
    // Only a number at the very end of the name counts: a.b__3 gives the path a, b and index 3,
    // while a__1.b stays a plain path of a__1 and b.
    static const QRegularExpression element(QStringLiteral("^(.+)__(\\d+)$"));
    FieldPath f;
    const QRegularExpressionMatch m = element.match(name);
    if (m.hasMatch()) {
        f.path = m.captured(1).split(QLatin1Char('.'));
        f.index = m.captured(2).toInt();
    } else {
        f.path = name.split(QLatin1Char('.'));
    }
    return f;
}

// Gives the C spelling of a parameter name below the struct: a.b__3 becomes a.b[3].
QString fieldExpr(const QString &name)
{
    const FieldPath f = fieldPath(name);
    QString e = f.path.join(QLatin1Char('.'));
    if (f.index >= 0) {
        e += QStringLiteral("[%1]").arg(f.index);
    }
    return e;
}

// A maxLen of 20 gives 21 bytes; with no positive maximum the field gets 64.
int stringSize(const ConfigParam &p)
{
    return p.maxLen > 0 ? p.maxLen + 1 : 64;
}

QString cType(const ConfigParam &p)
{
    switch (p.type) {
    case ConfigParam::TypeDouble:
        return QStringLiteral("float");
    case ConfigParam::TypeInt: {
        // Indexed by the number in vTx, so the order of this list matters: 3 gives uint16_t. A
        // number outside the list falls back to int.
        static const QStringList ints = {"", "uint8_t", "int8_t", "uint16_t", "int16_t", "uint32_t", "int32_t"};
        return ints.value(p.vTx, QStringLiteral("int"));
    }
    case ConfigParam::TypeString:
        return QStringLiteral("char");
    case ConfigParam::TypeBool:
        return QStringLiteral("bool");
    case ConfigParam::TypeBitfield:
        return QStringLiteral("uint8_t");
    default:
        return QStringLiteral("int");
    }
}

// A node of the struct tree. With members it is a nested struct; without, it is a field whose
// type, suffix and count are used. A count of 0 means no array.
struct Member
{
    QString name;
    QString type;
    QString suffix;
    int count = 0;
    QList<Member> members;
};

// Takes path by value because each level removes its head and passes on the rest. Names with a
// common head share one node: a.b and a.c end up in a single struct a, in order of first
// appearance.
void addMember(QList<Member> &list, QStringList path, const QString &type, const QString &suffix, int index)
{
    const QString head = path.takeFirst();
    int at = -1;
    for (int i = 0; i < list.size(); i++) {
        if (list.at(i).name == head) {
            at = i;
        }
    }
    if (at < 0) {
        list.append(Member{head, QString(), QString(), 0, {}});
        at = int(list.size()) - 1;
    }
    // The reference is taken only after the append, which may move the list's storage.
    Member &m = list[at];
    if (path.isEmpty()) {
        m.type = type;
        m.suffix = suffix;
        // The highest index seen sets the array size, so elements may come in any order: index 2
        // gives 3. A plain field has index -1 and stays at 0.
        m.count = qMax(m.count, index + 1);
    } else {
        addMember(m.members, path, type, suffix, index);
    }
}

QString memberText(const QList<Member> &list, int depth)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    QString out;
    for (const Member &m : list) {
        if (!m.members.isEmpty()) {
            out += indent + "struct {\n" + memberText(m.members, depth + 1) + indent + "} " + m.name + ";\n";
        } else {
            // The element count comes before the string size, as in char name[2][21], so that
            // name[1] is one whole string buffer.
            out += indent + m.type + ' ' + m.name + (m.count > 0 ? QStringLiteral("[%1]").arg(m.count) : QString())
                + m.suffix + ";\n";
        }
    }
    return out;
}

QString structText(ConfigParams &set, const QString &typeName)
{
    QList<Member> members;
    for (const QString &name : set.getSerializeOrder()) {
        const ConfigParam p = set.getParamCopy(name);
        const FieldPath f = fieldPath(name);
        const QString suffix
            = p.type == ConfigParam::TypeString ? QStringLiteral("[%1]").arg(stringSize(p)) : QString();
        addMember(members, f.path, cType(p), suffix, f.index);
    }
    return "typedef struct {\n" + memberText(members, 1) + "} " + typeName + ";\n\n";
}

// The values are written in as literals when this is called, so later changes to the set don't
// reach a program already built. The function is static and must be called by the program, as an
// unused one fails under -Wall -Werror.
QString fillText(ConfigParams &set, const QString &fn, const QString &typeName)
{
    QString out = QStringLiteral("static void %1(%2 *c) {\n").arg(fn, typeName);
    for (const QString &name : set.getSerializeOrder()) {
        const ConfigParam p = set.getParamCopy(name);
        const QString f = "c->" + fieldExpr(name);
        if (p.type == ConfigParam::TypeDouble) {
            // 17 significant digits carry a double exactly; narrowing to float is left to the C
            // compiler.
            out += QStringLiteral("\t%1 = %2;\n").arg(f, QString::number(p.valDouble, 'g', 17));
        } else if (p.type == ConfigParam::TypeString) {
            out += QStringLiteral("\tstrcpy(%1, \"%2\");\n").arg(f, p.valString);
        } else if (p.type == ConfigParam::TypeInt && p.vTx == TX_UINT32) {
            // The conversion and the u suffix keep the upper half of the range: a valInt of -1 is
            // written as 4294967295u.
            out += QStringLiteral("\t%1 = %2u;\n").arg(f).arg(quint32(p.valInt));
        } else {
            out += QStringLiteral("\t%1 = %2;\n").arg(f).arg(p.valInt);
        }
    }
    return out + "}\n\n";
}

// Each line starts with the parameter's own name, not its C expression, because
// CHarness::deserialize uses the text before the first equals sign as the key.
QString printText(ConfigParams &set, const QString &fn, const QString &typeName)
{
    QString out = QStringLiteral("static void %1(const %2 *c) {\n").arg(fn, typeName);
    for (const QString &name : set.getSerializeOrder()) {
        const ConfigParam p = set.getParamCopy(name);
        const QString f = "c->" + fieldExpr(name);
        if (p.type == ConfigParam::TypeDouble) {
            // Nine significant digits tell any two single floats apart. The %.9g passes through
            // arg untouched, since a Qt place marker needs a digit after the percent sign.
            out += QStringLiteral("\tprintf(\"%1=%.9g\\n\", (double)%2);\n").arg(name, f);
        } else if (p.type == ConfigParam::TypeString) {
            // The brackets stay in the value read back; they keep outer spaces from the trimming
            // in run and make an empty string show as [].
            out += QStringLiteral("\tprintf(\"%1=[%s]\\n\", %2);\n").arg(name, f);
        } else {
            // long long holds each integer type cType can give, uint32_t included, so one format
            // serves them all.
            out += QStringLiteral("\tprintf(\"%1=%lld\\n\", (long long)%2);\n").arg(name, f);
        }
    }
    return out + "}\n\n";
}

}
