/*
 * Ties properties declared in QML to a QSettings store. Completion loads stored values into them
 * and connects their change signals; each change then marks a property index and restarts a timer,
 * whose timeout writes the marked values together. The store is opened on first use, and changing
 * the category or file name after completion writes what is pending to the old store before
 * loading from the new one. Direct value and setValue calls bypass the marks and the timer.
 */
#include "qmlsettings.h"

#include "boardcodeengine.h"
#include "qmltrust.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaProperty>
#include <QtCore/QSettings>
#include <QtQml/QJSValue>
#include <QtQml/QQmlContext>
#include <QtQml/qqml.h>

#include <utility>

namespace {

// As Qt's own type: a burst of changes is written once.
constexpr int kWriteDelayMs = 500;

// A var property can hand over a JavaScript value wrapped in QJSValue; it is unwrapped here so
// that the store and the comparisons see ordinary variants.
QVariant plain(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

} // namespace

QmlSettings::QmlSettings(QObject *parent)
    : QObject(parent)
{
    // Each change restarts the timer, so changes at 0 and 400 ms lead to one write at about 900
    // ms.
    mWriteTimer.setSingleShot(true);
    mWriteTimer.setInterval(kWriteDelayMs);
    connect(&mWriteTimer, &QTimer::timeout, this, &QmlSettings::flush);
}

QmlSettings::~QmlSettings()
{
    flush();
}

QString QmlSettings::boardStorePath(const QString &folder)
{
    return folder + QStringLiteral("/settings.ini");
}

void QmlSettings::registerQmlType()
{
    // The module of the same name in the resources declares no types and no
    // plugin, so Qt's own type, which cannot tell its callers apart, is never
    // loaded beside this one.
    qmlRegisterType<QmlSettings>("Qt.labs.settings", 1, 0, "Settings");
    qmlRegisterType<QmlSettings>("Qt.labs.settings", 1, 1, "Settings");
    qmlRegisterType<QmlSettings>("Qt.labs.settings", 6, 0, "Settings");
}

QString QmlSettings::boardFolder() const
{
    const BoardCodeEngine *engine = BoardCodeEngine::processEngine();
    return engine ? engine->folder() : QString();
}

void QmlSettings::setCategory(const QString &category)
{
    if (category == mCategory) {
        return;
    }
    mCategory = category;
    reset();
}

void QmlSettings::setFileName(const QString &fileName)
{
    if (fileName == mFileName) {
        return;
    }
    mFileName = fileName;
    reset();
}

void QmlSettings::reset()
{
    if (!mComplete) {
        return;
    }
    // The flush must come while the old store is still open; after the reset the pending values
    // would go under the new category or file.
    flush();
    mStore.reset();
    load();
}

QSettings *QmlSettings::store() const
{
    if (!mStore) {
        if (mOutside) {
            mStore = std::make_unique<QSettings>(boardStorePath(boardFolder()), QSettings::IniFormat);
        } else if (!mFileName.isEmpty()) {
            mStore = std::make_unique<QSettings>(mFileName, QSettings::IniFormat);
        } else {
            mStore = std::make_unique<QSettings>();
        }
        if (!mCategory.isEmpty()) {
            mStore->beginGroup(mCategory);
        }
    }
    return mStore.get();
}

QVariant QmlSettings::value(const QString &key, const QVariant &defaultValue) const
{
    return store()->value(key, defaultValue);
}

void QmlSettings::setValue(const QString &key, const QVariant &value)
{
    store()->setValue(key, plain(value));
}

void QmlSettings::sync()
{
    store()->sync();
}

void QmlSettings::classBegin()
{
    // Set before QML assigns properties, because a binding that calls value() already opens the
    // store, and the choice of store depends on this flag.
    mOutside = QmlTrust::inBoardCodeProcess();
}

void QmlSettings::componentComplete()
{
    mOutside = QmlTrust::inBoardCodeProcess();
    mComplete = true;
    load();
}

void QmlSettings::load()
{
    if (mOutside && !mFileName.isEmpty()) {
        qWarning().noquote()
            << QStringLiteral("Settings file %1 refused to code from a board or a package.").arg(mFileName);
    }
    const QMetaObject *mo = metaObject();
    // Indexes below the offset are objectName, category and fileName, so the loop starts at 3, the
    // first property declared in QML.
    const int offset = staticMetaObject.propertyCount();
    QSettings *s = store();
    static const int changedSlot = staticMetaObject.indexOfSlot("propertyChanged()");
    for (int i = offset; i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        const QString name = QString::fromUtf8(property.name());
        const QVariant previous = plain(property.read(this));
        const QVariant stored = s->value(name, previous);
        // A stored value is taken when its type converts to the declared one: for an int of 5, a
        // stored "7" is written as 7. A null or equal value leaves the property alone, and a
        // property with no value yet takes whatever is stored.
        if (!stored.isNull()
            && (!previous.isValid() || (stored.canConvert(previous.metaType()) && previous != stored))) {
            property.write(this, stored);
        }
        // A value never stored is written even if it never changes.
        if (!s->contains(name)) {
            mChanged.insert(i);
            mWriteTimer.start();
        }
        // Connected on the first load only; connecting again after a reset would run the slot
        // twice for each change.
        if (!mConnected && property.hasNotifySignal()) {
            QMetaObject::connect(this, property.notifySignalIndex(), this, changedSlot);
        }
    }
    mConnected = true;
}

void QmlSettings::propertyChanged()
{
    const QMetaObject *mo = metaObject();
    const int signal = senderSignalIndex();
    for (int i = staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        if (mo->property(i).notifySignalIndex() == signal) {
            mChanged.insert(i);
        }
    }
    mWriteTimer.start();
}

void QmlSettings::flush()
{
    mWriteTimer.stop();
    if (mChanged.isEmpty()) {
        return;
    }
    // The values are read now, not when they changed, so 1, 2 and 3 in quick succession store just
    // 3.
    const QSet<int> changed = std::exchange(mChanged, {});
    QSettings *s = store();
    const QMetaObject *mo = metaObject();
    for (const int i : changed) {
        const QMetaProperty property = mo->property(i);
        s->setValue(QString::fromUtf8(property.name()), plain(property.read(this)));
    }
    s->sync();
}
