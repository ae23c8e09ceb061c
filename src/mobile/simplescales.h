#pragma once

#include <QtCore/QObject>
#include <QtGui/QColor>

// The simple interface's bar colours and nominal points, the same the
// overlay speedo draws, for QML.
class SimpleScales : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    static void registerQmlType();

    // The colour of a fraction of full scale in a scheme ("load", "temp", "red").
    Q_INVOKABLE QColor barColor(const QString &scheme, double fraction, double nominal) const;
    Q_INVOKABLE double nominalFrom(double sustained, double full) const;
    // One sustained figure of a ratings text; 0 for none.
    Q_INVOKABLE double rating(const QString &json, const QString &key) const;
};
