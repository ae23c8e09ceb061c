/*
 * Presents the differences in a sorted table and asks one yes or no question about all of them.
 * The rows arrive as maps with the keys config, name, longName, before, now and kind; kind decides
 * the order, the last column's wording and whether a row counts towards the number to restore. The
 * dialog writes no setting itself: its result tells the caller which button was chosen.
 */
#include "configmigrationdialog.h"

#include <QtCore/QLocale>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <algorithm>

namespace {

// Ties the kind string found in a row to its place in the sort order and its label, which is
// stored untranslated.
struct Kind
{
    const char *text;
    int rank;
    const char *label;
};

// The last entry doubles as the fallback for strings not listed, so it has to stay last.
const Kind kKinds[] = {
    {"changed", 0, QT_TRANSLATE_NOOP("ConfigMigrationDialog", "Restored")},
    {"added", 1, QT_TRANSLATE_NOOP("ConfigMigrationDialog", "New: keeps default")},
    {"dropped", 2, QT_TRANSLATE_NOOP("ConfigMigrationDialog", "Removed")},
    {"retyped", 3, QT_TRANSLATE_NOOP("ConfigMigrationDialog", "Not restored: type changed")},
};

const Kind &kindOf(const QString &kind)
{
    // Only the first three entries are compared; retyped reaches the fourth through the fallback,
    // as does an unknown or empty kind. A new kind needs this bound and the fallback index moved
    // along with the table.
    for (int i = 0; i < 3; ++i) {
        if (kind == QLatin1String(kKinds[i].text)) {
            return kKinds[i];
        }
    }
    return kKinds[3];
}

}

int ConfigMigrationDialog::kindRank(const QString &kind)
{
    return kindOf(kind).rank;
}

QString ConfigMigrationDialog::kindLabel(const QString &kind)
{
    // The table only marks its labels for translation. They are looked up here, at each call, so
    // the context named in the table must remain this class's name.
    return tr(kindOf(kind).label);
}

ConfigMigrationDialog::ConfigMigrationDialog(const QVariantList &rows, const QDateTime &takenAt, QWidget *parent,
                                             bool fromRunning)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("configMigrationDialog"));
    setWindowTitle(tr("Restore settings after the firmware update?"));
    resize(960, 560);

    QVariantList sorted = rows;
    // Stable, so rows of one kind keep the order the caller gave them: added A, changed B, dropped
    // C, changed D becomes B, D, A, C. The sort works on a copy of the caller's list.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QVariant &a, const QVariant &b) {
        return kindRank(a.toMap().value(QStringLiteral("kind")).toString())
            < kindRank(b.toMap().value(QStringLiteral("kind")).toString());
    });
    for (const QVariant &row : sorted) {
        // Only restorable rows count; added, dropped and retyped rows are listed but left out of
        // the number in the introduction and on the button.
        if (row.toMap().value(QStringLiteral("kind")).toString() == QLatin1String("changed")) {
            ++mChanged;
        }
    }
    // Number and noun are joined once and reused, so 1 gives "Restore 1 setting" on the button and
    // 3 gives "Restore 3 settings".
    const QString count = mChanged == 1 ? tr("1 setting") : tr("%1 settings").arg(mChanged);

    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("configMigrationIntro"));
    intro->setWordWrap(true);
    QString introText
        = tr("The controller came back from the update with %1 different from what it had before, usually because the "
             "new firmware reset its configuration. <b>Restore</b> writes the earlier values back, matched by name; "
             "settings that are new keep their defaults. Check anything you did not expect before restoring: a "
             "setting can mean something different in a new firmware.")
              .arg(count);
    // Without a valid time the sentence is left out rather than shown with an empty date.
    if (takenAt.isValid()) {
        introText += QStringLiteral("<br><br>")
            + tr("The earlier settings were read on %1.")
                  .arg(QLocale().toString(takenAt.toLocalTime(), QLocale::LongFormat));
    }
    intro->setText(introText);
    layout->addWidget(intro);

    // Values read from the running configuration may include temporary ones, which a restore would
    // store for good, hence the extra warning.
    if (fromRunning) {
        auto *running = new QLabel(this);
        running->setObjectName(QStringLiteral("configMigrationFromRunning"));
        running->setWordWrap(true);
        running->setText(
            tr("<b>Its old firmware could not say which settings it had stored</b>, so \"before\" is what it was "
               "running. A value set only until the next power cycle -- by a script, a drive mode or a test -- is "
               "among these, and <b>Restore</b> would make it permanent. If any row is such a value, choose "
               "<b>Keep current</b> and set the others by hand."));
        layout->addWidget(running);
    }

    auto *table = new QTableWidget(int(sorted.size()), 5, this);
    table->setObjectName(QStringLiteral("configMigrationTable"));
    table->setHorizontalHeaderLabels(
        {tr("Config"), tr("Setting"), tr("Before the update"), tr("Now"), tr("On restore")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    for (int c = 0; c < 5; ++c) {
        // The setting's name takes the spare width; the other columns are as wide as their
        // contents.
        table->horizontalHeader()->setSectionResizeMode(c,
                                                        c == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    // Filled in sorted order, and the table's own sorting stays off, so table row r remains entry
    // r of the sorted list.
    for (int r = 0; r < sorted.size(); ++r) {
        const QVariantMap row = sorted.at(r).toMap();
        const QString name = row.value(QStringLiteral("name")).toString();
        const QString longName = row.value(QStringLiteral("longName")).toString();
        table->setItem(r, 0, new QTableWidgetItem(row.value(QStringLiteral("config")).toString()));
        // The long name is preferred for reading. The tooltip carries the parameter name in either
        // case, so the setting can still be identified by it.
        auto *setting = new QTableWidgetItem(longName.isEmpty() ? name : longName);
        setting->setToolTip(name);
        table->setItem(r, 1, setting);
        table->setItem(r, 2, new QTableWidgetItem(row.value(QStringLiteral("before")).toString()));
        table->setItem(r, 3, new QTableWidgetItem(row.value(QStringLiteral("now")).toString()));
        table->setItem(r, 4, new QTableWidgetItem(kindLabel(row.value(QStringLiteral("kind")).toString())));
    }
    layout->addWidget(table);

    auto *box = new QDialogButtonBox(this);
    auto *restore = new QPushButton(tr("Restore %1").arg(count), box);
    restore->setObjectName(QStringLiteral("configMigrationRestoreButton"));
    restore->setAutoDefault(false);
    auto *keep = new QPushButton(tr("Keep the current settings"), box);
    keep->setObjectName(QStringLiteral("configMigrationKeepButton"));
    keep->setAutoDefault(false);
    // The roles, not the labels, decide the outcome: AcceptRole raises accepted and RejectRole
    // raises rejected, which are connected below to the dialog's two results.
    box->addButton(restore, QDialogButtonBox::AcceptRole);
    box->addButton(keep, QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}
