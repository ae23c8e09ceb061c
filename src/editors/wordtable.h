#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QTextCharFormat>

class QStyleSyntaxHighlighter;

// The words of a language file, each with the style format of its section,
// found in a line by one scan instead of one pattern per word. A word is
// found where the line holds it as a whole word (ASCII letters, digits and
// "_"); a later section's word wins over an earlier one of the same text.
class WordTable
{
public:
    void insert(const QString &word, const QString &formatName);
    bool isEmpty() const;
    int size() const;
    // Calls found(start, length, formatName) for every word of the table in
    // the text, from the left. A word starting with "@" counts after a
    // non-word character or at the start of the text.
    template <typename Found> void scan(const QString &text, Found found) const
    {
        const int n = int(text.size());
        int i = 0;
        while (i < n) {
            if (!isWordChar(text.at(i))) {
                ++i;
                continue;
            }
            const int start = i;
            while (i < n && isWordChar(text.at(i))) {
                ++i;
            }
            const auto word = QStringView(text).mid(start, i - start);
            if (mHasAtWords && start > 0 && text.at(start - 1) == QLatin1Char('@')
                && (start < 2 || !isWordChar(text.at(start - 2)))) {
                const auto it = mWords.constFind(QLatin1Char('@') + word.toString());
                if (it != mWords.constEnd()) {
                    found(start - 1, i - start + 1, it.value());
                    continue;
                }
            }
            const auto it = mWords.constFind(word.toString());
            if (it != mWords.constEnd()) {
                found(start, i - start, it.value());
            }
        }
    }

    static bool isWordChar(QChar c)
    {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    }

private:
    QHash<QString, QString> mWords;
    bool mHasAtWords = false;
};
