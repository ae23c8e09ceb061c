#include "boardcodetext.h"

#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaType>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace {

QMutex gNamesLock;

QHash<QByteArray, QString> &knownNames()
{
    static QHash<QByteArray, QString> names;
    return names;
}

QString knownName(const QByteArray &className)
{
    QMutexLocker lock(&gNamesLock);
    return knownNames().value(className);
}

// Qt's value types by the names QML gives them.
QString valueTypeName(const QString &name)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("QString"), QStringLiteral("string")},
        {QStringLiteral("QStringList"), QStringLiteral("list<string>")},
        {QStringLiteral("QUrl"), QStringLiteral("url")},
        {QStringLiteral("QColor"), QStringLiteral("color")},
        {QStringLiteral("QDateTime"), QStringLiteral("date")},
        {QStringLiteral("QDate"), QStringLiteral("date")},
        {QStringLiteral("QTime"), QStringLiteral("date")},
        {QStringLiteral("QVariant"), QStringLiteral("var")},
        {QStringLiteral("QJSValue"), QStringLiteral("var")},
        {QStringLiteral("QVariantMap"), QStringLiteral("object")},
        {QStringLiteral("QVariantList"), QStringLiteral("list")},
        {QStringLiteral("QPoint"), QStringLiteral("point")},
        {QStringLiteral("QPointF"), QStringLiteral("point")},
        {QStringLiteral("QSize"), QStringLiteral("size")},
        {QStringLiteral("QSizeF"), QStringLiteral("size")},
        {QStringLiteral("QRect"), QStringLiteral("rect")},
        {QStringLiteral("QRectF"), QStringLiteral("rect")},
        {QStringLiteral("QFont"), QStringLiteral("font")},
        {QStringLiteral("QByteArray"), QStringLiteral("ArrayBuffer")},
        {QStringLiteral("QVector2D"), QStringLiteral("vector2d")},
        {QStringLiteral("QVector3D"), QStringLiteral("vector3d")},
        {QStringLiteral("QVector4D"), QStringLiteral("vector4d")},
        {QStringLiteral("QQuaternion"), QStringLiteral("quaternion")},
        {QStringLiteral("QMatrix4x4"), QStringLiteral("matrix4x4")},
        {QStringLiteral("QObject"), QStringLiteral("QtObject")},
    };
    return names.value(name);
}

// The name QML gives the first of type's classes that it knows, or the
// name board code reaches it under.
QString qmlNameOf(const QMetaObject *type)
{
    for (const QMetaObject *m = type; m; m = m->superClass()) {
        const QString known = knownName(m->className());
        if (!known.isEmpty()) {
            return known;
        }
        const int info = m->indexOfClassInfo("QML.Element");
        if (info < 0) {
            continue;
        }
        const QByteArray value = m->classInfo(info).value();
        if (value == "anonymous") {
            continue;
        }
        return QString::fromLatin1(value == "auto" ? QByteArray(m->className()) : value);
    }
    return {};
}

// A class of Qt's or of a QML document by the name board code uses, or an
// empty text when the word is none that it knows as one (a name of the
// code's own that merely looks like one stays). With lookUp the type's
// registration is asked; without, only the shape of the name is read.
QString typeName(QString name, bool lookUp, bool surelyAType)
{
    const bool pointer = name.endsWith(u'*');
    if (pointer) {
        name.chop(1);
    }
    const QString known = knownName(name.toLatin1());
    if (!known.isEmpty()) {
        return known;
    }
    const QString value = valueTypeName(name);
    if (!value.isEmpty()) {
        return value;
    }
    if (lookUp) {
        QMetaType type = QMetaType::fromName(QByteArray(name.toLatin1() + '*'));
        if (!type.isValid()) {
            type = QMetaType::fromName(name.toLatin1());
        }
        if (type.isValid() && type.metaObject()) {
            const QString qml = qmlNameOf(type.metaObject());
            if (!qml.isEmpty()) {
                return qml;
            }
        }
    }
    // A document's type (QQuickItem_QML_12, Panel_QMLTYPE_3): what it is
    // made of, or the document's own name.
    static const QRegularExpression document(QStringLiteral("^(\\w+?)_QML(?:TYPE)?_\\d+$"));
    const QRegularExpressionMatch m = document.match(name);
    if (m.hasMatch()) {
        const QString base = typeName(m.captured(1), lookUp, true);
        return base.isEmpty() ? m.captured(1) : base;
    }
    // Unasked, a name of Quick's or QML's own classes is one by its shape.
    static const QRegularExpression qtShape(QStringLiteral("^Q(?:Quick|Qml)[A-Z]"));
    if (!surelyAType && !pointer && (lookUp || !qtShape.match(name).hasMatch())) {
        return {};
    }
    static const QRegularExpression qtPrefix(QStringLiteral("^(?:QQuick|QQml|QJS|Q)(?=[A-Z])"));
    const QRegularExpressionMatch q = qtPrefix.match(name);
    if (q.hasMatch() && q.capturedLength() < name.size()) {
        return name.mid(q.capturedLength());
    }
    return surelyAType ? name : QString();
}

// Words outside the names the engine quotes from the code ('foo'), each
// through change (Qt's own quotes, "QQuickItem", hold type names too).
template <typename Change> QString outsideQuotes(const QString &text, Change change)
{
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    QString out;
    qsizetype at = 0;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += change(text.mid(at, m.capturedStart() - at));
        out += m.captured();
        at = m.capturedEnd();
    }
    out += change(text.mid(at));
    return out;
}

QString plainLine(QString line, const QUrl &code, bool lookUp)
{
    // Places: a line of the code as a line; a place in another file is
    // that file's, not the code's, and goes; a file named as a thing is
    // named by its file name.
    static const QRegularExpression place(
        QStringLiteral("(?:qrc|file):/[^\\s:\"']*(?:(:\\d+)(?::\\d+)?)?:?\\s*|<Unknown File>:\\s*"));
    QString placed;
    qsizetype at = 0;
    const QString codeUrl = code.toString();
    for (auto it = place.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        placed += line.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString matched = m.captured().trimmed();
        if (matched.startsWith(u'<')) {
            continue;
        }
        const qsizetype urlEnd = m.capturedLength(1) > 0 ? m.capturedStart(1) - m.capturedStart()
                                                         : matched.size() - (matched.endsWith(u':') ? 1 : 0);
        const QString url = matched.left(urlEnd);
        const bool ofCode = !codeUrl.isEmpty() && url == codeUrl;
        if (m.capturedLength(1) > 0) {
            if (ofCode) {
                // Before the sentence it says where; inside one, where in it.
                placed += QString(m.capturedStart() == 0 ? QStringLiteral("line %1: ") : QStringLiteral("at line %1 "))
                              .arg(m.captured(1).mid(1));
            }
            continue;
        }
        const QString file = url.section(u'/', -1);
        placed += file.isEmpty() ? QString()
                                 : file + (matched.endsWith(u':') ? QStringLiteral(": ") : QStringLiteral(" "));
    }
    line = placed + line.mid(at);

    // A module the engine would not load: refused, or missing its plugin.
    static const QRegularExpression plugin(QStringLiteral("module \"([^\"]+)\" plugin \"([^\"]+)\" not found"));
    for (QRegularExpressionMatch m = plugin.match(line); m.hasMatch(); m = plugin.match(line)) {
        line.replace(m.capturedStart(), m.capturedLength(),
                     m.captured(2) == QLatin1String("not_allowed_in_board_code")
                         ? QStringLiteral("board code may not import the module %1").arg(m.captured(1))
                         : QStringLiteral("the module %1 could not be loaded").arg(m.captured(1)));
    }
    // A library named by its path: its file name.
    static const QRegularExpression library(QStringLiteral("/[^\\s:]*/([^\\s/:]+\\.so[.\\d]*)"));
    line.replace(library, QStringLiteral("\\1"));

    // Where the engine says who speaks: "QQmlComponent: ", "QML Rectangle: ".
    static const QRegularExpression speaker(
        QStringLiteral("^(line \\d+: )?(?:Q[A-Z][A-Za-z]*(?:::\\w+)?|QML (\\w+)):\\s+"));
    const QRegularExpressionMatch s = speaker.match(line);
    if (s.hasMatch()) {
        const QString who
            = s.captured(2).isEmpty() ? QString() : typeName(s.captured(2), lookUp, true) + QStringLiteral(": ");
        line = s.captured(1) + who + line.mid(s.capturedEnd());
    }
    if (line.endsWith(QLatin1String("Component is not ready"))) {
        line.chop(int(qstrlen("Component is not ready")));
        line += QStringLiteral("a component that did not load was asked for an object");
    }

    // Objects as the engine prints them: Class(0x55…) or Class(0x55…, "name").
    static const QRegularExpression object(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\(0x[0-9a-fA-F]+(?:,\\s*\"([^\"]*)\")?\\)"));
    QString named;
    at = 0;
    for (auto it = object.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        named += line.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        named += typeName(m.captured(1), lookUp, true);
        if (!m.captured(2).isEmpty()) {
            named += QStringLiteral(" \"%1\"").arg(m.captured(2));
        }
    }
    named += line.mid(at);

    // Type names on their own, as in "Unable to assign QString to int".
    return outsideQuotes(named, [lookUp](const QString &part) {
        static const QRegularExpression word(QStringLiteral("\\b[A-Za-z_]\\w*\\b\\*?"));
        QString words;
        qsizetype from = 0;
        for (auto it = word.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            words += part.mid(from, m.capturedStart() - from);
            from = m.capturedEnd();
            const QString name = typeName(m.captured(), lookUp, false);
            words += name.isEmpty() ? m.captured() : name;
        }
        return words + part.mid(from);
    });
}

} // namespace

void BoardCodeText::knowAs(const QMetaObject *type, const QString &name)
{
    QMutexLocker lock(&gNamesLock);
    knownNames().insert(QByteArray(type->className()), name);
}

QString BoardCodeText::plain(const QString &text, const QUrl &code, bool lookUpTypes)
{
    // Our own words stand as they are said.
    if (text.startsWith(QLatin1String("Board code "))) {
        return text;
    }
    // An error with errors under it (a component made from text) comes as
    // a line for each: one sentence of them.
    QStringList lines;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = plainLine(raw.trimmed(), code, lookUpTypes).trimmed();
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    QString out;
    for (const QString &line : std::as_const(lines)) {
        if (!out.isEmpty()) {
            out += out.endsWith(u':') ? QStringLiteral(" ") : QStringLiteral("; ");
        }
        out += line;
    }
    static const QRegularExpression spaces(QStringLiteral("  +"));
    return out.replace(spaces, QStringLiteral(" "));
}
