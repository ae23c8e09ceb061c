/*
 * Builds a dialog around its own copy of the given parameters, adds a table row for each requested
 * name the copy has, and passes it to a replaceable runner. The rows edit mCopy, so the copy must
 * be filled before they are added and must outlive them.
 */
#include "paramdialog.h"

#include "configparam.h"
#include "paramtable.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>

namespace {

ParamDialog::Runner &runner()
{
    // Created on first use and shared by all later calls; by default the dialog runs modally until
    // it is closed.
    static ParamDialog::Runner run = [](ParamDialog *dialog) { dialog->exec(); };
    return run;
}

}

ParamDialog::ParamDialog(const QString &title, const QString &text, ConfigParams *params, const QStringList &names,
                         QWidget *parent)
    : QDialog(parent)
    , mTextLabel(new QLabel(this))
    , mParamTable(new ParamTable(this))
    , mCloseButton(new QPushButton(tr("Close"), this))
{
    setObjectName(QStringLiteral("ParamDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    mTextLabel->setObjectName(QStringLiteral("textLabel"));
    mTextLabel->setWordWrap(true);
    mParamTable->setObjectName(QStringLiteral("paramTable"));
    QFont font = mParamTable->font();
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    mParamTable->setFont(font);
    mCloseButton->setObjectName(QStringLiteral("closeButton"));
    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout"));
    bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bottom->addWidget(mCloseButton);
    layout->addWidget(mTextLabel);
    layout->addWidget(mParamTable);
    layout->addLayout(bottom);
    connect(mCloseButton, &QPushButton::clicked, this, &ParamDialog::on_closeButton_clicked);

    setWindowTitle(title);
    mTextLabel->setText(text);
    // Without a configuration the copy stays as constructed, and names it lacks are skipped below.
    if (params) {
        mCopy = *params;
    }
    for (const QString &name : names) {
        if (!mCopy.hasParam(name)) {
            continue;
        }
        // Set before the row is added, since ParamEditBase reads this flag on binding and hides
        // its two read buttons when it is false. Only the copy changes.
        mCopy.getParam(name)->transmittable = false;
        mParamTable->addParamRow(&mCopy, name);
    }
    setAttribute(Qt::WA_DeleteOnClose);
}

ParamDialog::~ParamDialog()
{
    // The editors are bound to the copy, a member that goes before the
    // children would; they go first.
    delete mParamTable;
}

void ParamDialog::showParamDialog(const QString &title, const QString &text, ConfigParams *params,
                                  const QStringList &names, QWidget *parent)
{
    // Nothing here deletes the dialog: closing it does, so it must be on the heap and not be used
    // after it has closed.
    runner()(new ParamDialog(title, text, params, names, parent));
}

// Applies to every later showParamDialog. An empty function would make that call throw
// std::bad_function_call.
void ParamDialog::setRunner(Runner runner)
{
    ::runner() = std::move(runner);
}

void ParamDialog::on_closeButton_clicked()
{
    close();
}
