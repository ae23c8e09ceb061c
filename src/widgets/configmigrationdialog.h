#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QVariantList>
#include <QtWidgets/QDialog>

// Lists, after a firmware update, the settings that differ from what the
// board had before and asks whether to write the earlier values back.
// Accepted means restore; rejected (also Escape or closing) means keep.
class ConfigMigrationDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigMigrationDialog(const QVariantList &rows, const QDateTime &takenAt, QWidget *parent = nullptr,
                          bool fromRunning = false);

    int changedCount() const { return mChanged; }

    // Rank and label of a row's kind: changed, added, dropped, and anything
    // else as a type change.
    static int kindRank(const QString &kind);
    static QString kindLabel(const QString &kind);

private:
    int mChanged = 0;
};
