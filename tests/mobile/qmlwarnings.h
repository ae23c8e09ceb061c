#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtTest/QTest>

// QML suites fail on any warning from QML code. The software renderer has
// no shaders: effects say so and draw plainly. Qt's own swipe view (in the
// basic style and in the program's) reports a loop of its inner list's index
// when a resize and a page change meet in one turn on a loaded machine; the
// realtime pages set the page again on the next turn, and the suites check
// the page that results. Those notices are the only ones allowed.
namespace qmlwarnings {

inline const QStringList &harmlessNotices()
{
    static const QStringList notices{
        QStringLiteral("ShaderEffect: "), QStringLiteral("QSGSoftware"),
        QStringLiteral("Controls/Basic/SwipeView.qml:15:18: QML ListView: Binding loop detected for property "
                       "\"currentIndex\""),
        QStringLiteral("Controls/Material/SwipeView.qml:16:18: QML ListView: Binding loop detected for property "
                       "\"currentIndex\"")};
    return notices;
}

inline bool isHarmless(const QString &message)
{
    for (const QString &notice : harmlessNotices()) {
        if (message.contains(notice)) {
            return true;
        }
    }
    return false;
}

// A warning that names a place in QML or script code and is not harmless.
inline QRegularExpression qmlWarningPattern()
{
    QStringList escaped;
    for (const QString &notice : harmlessNotices()) {
        escaped << QRegularExpression::escape(notice);
    }
    return QRegularExpression(
        QStringLiteral("^(?!.*(%1)).*(\\.qml|\\.js|myCode|<Unknown File>):\\d+").arg(escaped.join(QLatin1Char('|'))));
}

// For init(): every test of the suite fails on such a warning unless it
// expects it with QTest::ignoreMessage.
inline void failOnQmlWarnings()
{
    QTest::failOnWarning(qmlWarningPattern());
}

} // namespace qmlwarnings
