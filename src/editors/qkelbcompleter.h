#pragma once

#include <QtWidgets/QCompleter>

class QStandardItem;

// Offers QML words and the scripting interface as a tree, so that a dotted
// path such as KelbIf.commands().getValues() completes one level at a time.
class QKelbCompleter : public QCompleter
{
    Q_OBJECT

public:
    explicit QKelbCompleter(QObject *parent = nullptr);

    QString pathFromIndex(const QModelIndex &index) const override;
    QStringList splitPath(const QString &path) const override;
};
