#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtQml/QQmlParserStatus>

#include <memory>

class QSettings;

// The QML Settings type: the declared properties are loaded when the object
// is complete and stored when they change. The program's own QML keeps its
// values in the program's settings (or the file it names); an instance that
// code from a board or a package makes keeps them in that board's own store,
// and may name neither a file nor a category of the program's own keys.
class QmlSettings : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString category READ category WRITE setCategory FINAL)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName FINAL)

public:
    explicit QmlSettings(QObject *parent = nullptr);
    ~QmlSettings() override;

    QString category() const { return mCategory; }
    void setCategory(const QString &category);
    QString fileName() const { return mFileName; }
    void setFileName(const QString &fileName);

    Q_INVOKABLE QVariant value(const QString &key, const QVariant &defaultValue = QVariant()) const;
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    Q_INVOKABLE void sync();

    void classBegin() override;
    void componentComplete() override;

    // The store of the board with that UUID's code.
    static QString boardStorePath(const QString &folder);
    // True when a settings path (group and key) reaches one of the program's
    // own keys: the consent, update and trust settings.
    static bool reachesProgramKey(const QString &path);

    static void registerQmlType();

private slots:
    void propertyChanged();
    void flush();

private:
    QSettings *store() const;
    void reset();
    void load();
    bool keyRefused(const QString &key) const;
    QString boardFolder() const;

    QString mCategory;
    QString mFileName;
    bool mOutside = false;
    bool mComplete = false;
    bool mConnected = false;
    bool mRefused = false;
    mutable std::unique_ptr<QSettings> mStore;
    QSet<int> mChanged;
    QTimer mWriteTimer;
};
