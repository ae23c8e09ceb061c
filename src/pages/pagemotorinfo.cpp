/*
 * Shows motor parameters in three tables and two rich text documents in editors. reloadParams
 * fills all of them from the board session's configuration, and setKelb calls it before it
 * connects the signals. Text typed into the editors stays there until the configuration signals a
 * save, when savingXml writes both documents back. Changes made elsewhere arrive in
 * paramChangedQString, which skips those that name this page as their source.
 */
#include "pagemotorinfo.h"

#include "boardsession.h"
#include "configparams.h"
#include "helpdialog.h"
#include "mrichtextedit.h"
#include "paramtable.h"

#include <QtGui/QIcon>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

namespace {

// Parameter name of the description document, used to load, save and match changes, and as the
// topic of the help button.
const QString kDescription = QStringLiteral("motor_description");
const QString kQuality = QStringLiteral("motor_quality_description");

}

PageMotorInfo::PageMotorInfo(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    ParamTable *setupTab = PageLayout::tableTab(tabs, "tab_4", tr("Setup"), "setupTab");
    ParamTable *generalTab = PageLayout::tableTab(tabs, "tab", tr("Motor General"), "generalTab");

    auto *descriptionTab = new QWidget;
    descriptionTab->setObjectName(QStringLiteral("tab_2"));
    auto *descriptionLayout = new QVBoxLayout(descriptionTab);
    mDescriptionEdit = new MRichTextEdit(descriptionTab);
    mDescriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    mDescriptionEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    descriptionLayout->addWidget(mDescriptionEdit);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *helpButton = new QPushButton(descriptionTab);
    helpButton->setObjectName(QStringLiteral("descriptionHelpButton"));
    helpButton->setIcon(QIcon(QStringLiteral(":/res/icons/Help-96.png")));
    buttonRow->addWidget(helpButton);
    descriptionLayout->addLayout(buttonRow);
    tabs->addTab(descriptionTab, tr("Description"));

    auto *qualityTab = new QWidget;
    qualityTab->setObjectName(QStringLiteral("tab_3"));
    auto *qualityLayout = new QVBoxLayout(qualityTab);
    auto *splitter = new QSplitter(Qt::Vertical, qualityTab);
    splitter->setObjectName(QStringLiteral("splitter"));
    ParamTable *qualityTable = PageLayout::table(splitter, "qualityTab");
    splitter->addWidget(qualityTable);
    mQualityEdit = new MRichTextEdit(splitter);
    mQualityEdit->setObjectName(QStringLiteral("qualityEdit"));
    splitter->addWidget(mQualityEdit);
    qualityLayout->addWidget(splitter);
    tabs->addTab(qualityTab, tr("Quality"));
    tabs->setCurrentIndex(0);

    const QString group = QStringLiteral("Additional Info");
    // Each table goes with the two names that reloadParams hands to PageLayout::reload; a table
    // missing from this list would not be refilled by it.
    mTables = {{setupTab, group, QStringLiteral("setup")},
               {generalTab, group, QStringLiteral("general")},
               {qualityTable, group, QStringLiteral("quality")}};

    // Connected by hand although the slot has an auto-connection name; adding connectSlotsByName
    // would run it twice per click.
    connect(helpButton, &QPushButton::clicked, this, &PageMotorInfo::on_descriptionHelpButton_clicked);
}

// A null session is stored too and turns reload, save and help into no-ops; the editors then keep
// their last text.
void PageMotorInfo::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    reloadParams();
    connect(mKelb->mcConfig(), &ConfigParams::paramChangedQString, this, &PageMotorInfo::paramChangedQString);
    connect(mKelb->mcConfig(), &ConfigParams::savingXml, this, &PageMotorInfo::savingXml);
}

// Replaces the whole text of both editors, so edits not yet stored by savingXml are dropped.
void PageMotorInfo::reloadParams()
{
    if (!mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    PageLayout::reload(mc, mTables);
    mDescriptionEdit->f_textedit->setHtml(mc->getParamQString(kDescription));
    mQualityEdit->f_textedit->setHtml(mc->getParamQString(kQuality));
}

// The one place where editor text goes back into the configuration.
void PageMotorInfo::savingXml()
{
    if (!mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    // Passing this as the source lets paramChangedQString tell the page's own update from a
    // foreign one.
    mc->updateParamString(kDescription, mDescriptionEdit->f_textedit->toHtml(), this);
    mc->updateParamString(kQuality, mQualityEdit->f_textedit->toHtml(), this);
}

void PageMotorInfo::paramChangedQString(QObject *src, QString name, QString newParam)
{
    // Without this check an echo of the page's own save would reset the text and cursor during
    // editing.
    if (src == this) {
        return;
    }
    if (name == kDescription) {
        mDescriptionEdit->f_textedit->setHtml(newParam);
    } else if (name == kQuality) {
        mQualityEdit->f_textedit->setHtml(newParam);
    }
}

void PageMotorInfo::on_descriptionHelpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->mcConfig(), kDescription, true);
    }
}
