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
// code from a board or a package makes keeps them in that board's own store
// whatever file, category or keys it names.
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

    static void registerQmlType();

private slots:
    void propertyChanged();
    void flush();

private:
    QSettings *store() const;
    void reset();
    void load();
    QString boardFolder() const;

    QString mCategory;
    QString mFileName;
    bool mOutside = false;
    bool mComplete = false;
    bool mConnected = false;
    mutable std::unique_ptr<QSettings> mStore;
    QSet<int> mChanged;
    QTimer mWriteTimer;
};
