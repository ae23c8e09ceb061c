#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <functional>

// The Settings type of the compatibility module as a package check sees it:
// the interface of the program's own, but it keeps every value in memory for
// the one check, and reads and writes no store. A file named for it is an
// attempt to reach outside the check, told to the engine that runs it.
class CompatCheckSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString category READ category WRITE setCategory FINAL)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName FINAL)

public:
    explicit CompatCheckSettings(QObject *parent = nullptr);

    QString category() const { return mCategory; }
    void setCategory(const QString &category) { mCategory = category; }
    QString fileName() const { return mFileName; }
    void setFileName(const QString &fileName);

    Q_INVOKABLE QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void sync() { }

    // Makes the type the module's Settings, for every version QML names.
    // Once, before the first check; namedFile hears of each file named.
    static void registerQmlType(std::function<void(const QString &)> namedFile);

private:
    QString mCategory;
    QString mFileName;
    QVariantMap mValues;
};
