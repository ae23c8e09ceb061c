/*
 * Implements what the single-parameter editors share: binding to a model by name, reading the
 * current or default value, help, the clamp note and the checks around an edit. A subclass adds
 * the buttons to its layout, calls bindModel when it gets a model, tests notifications with
 * ignores and calls prepareWrite before it writes. The name has to be set before binding, because
 * it is the key for the lookup.
 */
#include "parameditbase.h"

#include "configparam.h"
#include "configparams.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

QPushButton *makeButton(QWidget *parent, const char *objectName, const QString &toolTip, const char *icon)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setToolTip(toolTip);
    button->setIcon(QIcon(ThemeColors::getIcon(QString::fromLatin1(icon))));
    return button;
}

}

ParamEditBase::ParamEditBase(QWidget *parent)
    : QWidget(parent)
    , mReadButton(makeButton(this, "readButton", tr("Read current setting"), "icons/Upload-96.png"))
    , mReadDefaultButton(makeButton(this, "readDefaultButton", tr("Read default setting"), "icons/Data Backup-96.png"))
    , mHelpButton(makeButton(this, "helpButton", tr("Show help"), "icons/Help-96.png"))
{
    setWindowTitle(tr("Form"));
    connect(mReadButton, &QPushButton::clicked, this, &ParamEditBase::on_readButton_clicked);
    connect(mReadDefaultButton, &QPushButton::clicked, this, &ParamEditBase::on_readDefaultButton_clicked);
    connect(mHelpButton, &QPushButton::clicked, this, &ParamEditBase::on_helpButton_clicked);
}

void ParamEditBase::setName(const QString &name)
{
    mName = name;
}

void ParamEditBase::addButtons(QBoxLayout *row)
{
    row->setSpacing(0);
    row->addWidget(mReadButton);
    row->addWidget(mReadDefaultButton);
    row->addWidget(mHelpButton);
}

// Optional: in an editor that never calls this, showClamped and hideClampNote do nothing.
void ParamEditBase::addClampNote(QBoxLayout *row)
{
    mClampNote = new QLabel(this);
    mClampNote->setObjectName(QStringLiteral("clampNote"));
    mClampNote->setContentsMargins(6, 0, 6, 0);
    mClampNote->hide();
    row->addWidget(mClampNote);
}

void ParamEditBase::showClamped(const QString &typed, const QString &shown, bool above)
{
    if (!mClampNote) {
        return;
    }
    // Typing "120 A" where the limit is "100 A" gives "120 A is above the maximum: set to 100 A".
    // Both texts are filled in by one arg call, so a percent sign in the first is not taken for a
    // placeholder.
    mClampNote->setText(above ? tr("%1 is above the maximum: set to %2").arg(typed, shown)
                              : tr("%1 is below the minimum: set to %2").arg(typed, shown));
    mClampNote->show();
}

void ParamEditBase::hideClampNote()
{
    if (mClampNote) {
        mClampNote->hide();
    }
}

ConfigParam *ParamEditBase::bindModel(ConfigParams *config)
{
    // The model is kept even when it lacks the parameter; the buttons then keep their visibility
    // and the caller gets null.
    mConfig = config;
    ConfigParam *param = config ? config->getParam(mName) : nullptr;
    if (param) {
        mReadButton->setVisible(param->transmittable);
        mReadDefaultButton->setVisible(param->transmittable);
    }
    return param;
}

bool ParamEditBase::ignores(QObject *src, const QString &name) const
{
    // An editor passes itself as the source when it writes, so its own change comes back with src
    // equal to this.
    return src == this || name != mName;
}

bool ParamEditBase::prepareWrite()
{
    if (!mConfig) {
        return false;
    }
    // A restriction to this editor's own name may stay; one left by another editor's read button
    // is cleared.
    if (mConfig->getUpdateOnly() != mName) {
        mConfig->setUpdateOnly(QString());
    }
    return true;
}

void ParamEditBase::on_readButton_clicked()
{
    if (mConfig) {
        // The restriction comes before the request, so that the request is made with this name
        // already in place.
        mConfig->setUpdateOnly(mName);
        mConfig->requestUpdate();
    }
}

void ParamEditBase::on_readDefaultButton_clicked()
{
    if (mConfig) {
        mConfig->setUpdateOnly(mName);
        mConfig->requestUpdateDefault();
    }
}

void ParamEditBase::on_helpButton_clicked()
{
    if (mConfig) {
        HelpDialog::showParamHelp(this, mConfig, mName, true);
    }
}
