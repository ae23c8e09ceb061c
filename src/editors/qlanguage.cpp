/*
 * Reads an XML word list into a map from section name to words. A load collects into local
 * variables first and replaces the stored map only once the whole document has parsed.
 */
#include "qlanguage.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

QLanguage::QLanguage(QIODevice *device, QObject *parent)
    : QObject(parent)
    , mLoaded(false)
{
    // Without a device the object starts empty and isLoaded() stays false until a later load
    // succeeds.
    if (device) {
        load(device);
    }
}

bool QLanguage::loadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && load(&file);
}

bool QLanguage::load(QIODevice *device)
{
    QMap<QString, QStringList> sections;
    QXmlStreamReader reader(device);
    QString section;
    QStringList words;
    bool inSection = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (reader.name() == QLatin1String("section")) {
                section = reader.attributes().value(QLatin1String("name")).toString();
                words.clear();
                inSection = true;
            } else if (inSection && reader.name() == QLatin1String("name")) {
                // Reads on to the closing tag. A child element inside a name is an error here,
                // which makes the whole load fail.
                words << reader.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("section")) {
            // A repeated section keeps its later words.
            sections.insert(section, words);
            inSection = false;
        }
    }
    if (reader.hasError()) {
        return false;
    }
    // Runs after repeats are settled, so a repeated section whose last occurrence is empty
    // disappears altogether.
    sections.removeIf([](const auto &section) { return section.value().isEmpty(); });
    mSections = sections;
    mLoaded = true;
    return true;
}

bool QLanguage::isLoaded() const
{
    return mLoaded;
}

QStringList QLanguage::keys() const
{
    return mSections.keys();
}

// An unknown key gives an empty list.
QStringList QLanguage::names(const QString &key) const
{
    return mSections.value(key);
}
