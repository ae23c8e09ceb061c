/*
 * Fills a flat completion list with the words of the Lisp language file; if that cannot be loaded,
 * the list stays empty.
 */
#include "qlispcompleter.h"

#include "qlanguage.h"

#include <QtCore/QSet>
#include <QtGui/QStandardItemModel>

QLispCompleter::QLispCompleter(QObject *parent)
    : QCompleter(parent)
{
    auto *model = new QStandardItemModel(this);
    QLanguage language;
    if (language.loadFile(QStringLiteral(":/languages/lisp.xml"))) {
        QSet<QString> added;
        for (const QString &section : language.keys()) {
            for (const QString &word : language.names(section)) {
                // A word may occur in several sections; only its first occurrence becomes a row.
                if (added.contains(word)) {
                    continue;
                }
                added.insert(word);
                model->appendRow(new QStandardItem(word));
            }
        }
    }
    setCompletionMode(QCompleter::PopupCompletion);
    setModel(model);
    // Rows follow section and file order, so QCompleter must not assume sorting.
    setModelSorting(QCompleter::UnsortedModel);
    setCaseSensitivity(Qt::CaseInsensitive);
    setWrapAround(true);
}
