/*
 * Holds a value and, given a settings key, loads it from QSettings on completion and stores it
 * when set later.
 */
#include "userentry.h"

#include <QtCore/QSettings>

UserEntry::UserEntry(QObject *parent)
    : QObject(parent)
{
}

void UserEntry::setValue(const QVariant &value)
{
    // Comes before the equality check, so setting the held value again still stores it; values
    // declared before completion are not stored.
    if (mComplete && !mSettingsKey.isEmpty()) {
        QSettings().setValue(mSettingsKey, value);
    }
    if (mValue == value) {
        return;
    }
    mValue = value;
    emit valueChanged();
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
