#include "userentry.h"

#include <QtCore/QSettings>

UserEntry::UserEntry(QObject *parent)
    : QObject(parent)
{
}

void UserEntry::setValue(const QVariant &value)
{
    if (mComplete && !mSettingsKey.isEmpty()) {
        QSettings().setValue(mSettingsKey, value);
    }
    if (mValue == value) {
        return;
    }
    mValue = value;
    emit valueChanged();
}

void UserEntry::setSettingsKey(const QString &key)
{
    // The key is the program's own choice, made where the object is made.
    if (!mComplete) {
        mSettingsKey = key;
    }
}

void UserEntry::componentComplete()
{
    if (!mSettingsKey.isEmpty()) {
        const QVariant stored = QSettings().value(mSettingsKey);
        if (stored.isValid()) {
            mValue = stored;
            emit valueChanged();
        }
    }
    mComplete = true;
}
