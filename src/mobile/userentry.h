#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/QQmlParserStatus>

// A value the program's QML acts on later (a host, a port, a path): it holds
// what the user entered, not what a field shows. With a settings key the
// stored value replaces the one declared once the object is made (whatever
// order QML sets the two in), and each value set after that is kept there.
class UserEntry : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString settingsKey MEMBER mSettingsKey)

public:
    explicit UserEntry(QObject *parent = nullptr);

    QVariant value() const { return mValue; }
    void setValue(const QVariant &value);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void valueChanged();

private:
    QVariant mValue;
    QString mSettingsKey;
    bool mComplete = false;
};
