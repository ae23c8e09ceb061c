/*
 * Fills the table; a repeated word takes the later format, and "@" words switch on their lookup in
 * scan().
 */
#include "wordtable.h"

void WordTable::insert(const QString &word, const QString &formatName)
{
    if (word.startsWith(QLatin1Char('@'))) {
        mHasAtWords = true;
    }
    mWords.insert(word, formatName);
}

bool WordTable::isEmpty() const
{
    return mWords.isEmpty();
}

int WordTable::size() const
{
    return int(mWords.size());
}
