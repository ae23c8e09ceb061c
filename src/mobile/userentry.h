#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/QQmlParserStatus>

// A value the program's QML acts on later (a host, a port, a path): it holds
// what the user entered, not what a field shows. With a settings key the
// value is read from the settings at start and each value set is kept
// there.
class UserEntry : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString settingsKey READ settingsKey WRITE setSettingsKey)

public:
    explicit UserEntry(QObject *parent = nullptr);

    QVariant value() const { return mValue; }
    void setValue(const QVariant &value);
    QString settingsKey() const { return mSettingsKey; }
    void setSettingsKey(const QString &key);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void valueChanged();

private:
    QVariant mValue;
    QString mSettingsKey;
    bool mComplete = false;
};
