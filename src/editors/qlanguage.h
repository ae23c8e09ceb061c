#pragma once

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>

class QIODevice;

// A language file: <root><section name="Keyword"><name>if</name>...</section>
// ...</root>. Sections come back in ascending order of their names.
class QLanguage : public QObject
{
    Q_OBJECT

public:
    explicit QLanguage(QIODevice *device = nullptr, QObject *parent = nullptr);

    // False on an XML error; the previous content is then kept.
    bool load(QIODevice *device);
    // Opens and loads a file or resource; false when either fails.
    bool loadFile(const QString &path);
    bool isLoaded() const;
    QStringList keys() const;
    QStringList names(const QString &key) const;

private:
    bool mLoaded;
    QMap<QString, QStringList> mSections;
};
