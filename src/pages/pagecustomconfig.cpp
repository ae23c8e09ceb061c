#include "pagecustomconfig.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "pagelayout.h"
#include "paramtable.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

namespace {

QPushButton *button(QWidget *parent, QHBoxLayout *row, const char *name, const QString &text, const char *icon)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ThemeColors::getIcon(QString::fromLatin1(icon)));
    row->addWidget(b);
    return b;
}

}

PageCustomConfig::PageCustomConfig(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mTabWidget = PageLayout::tabs(this, layout);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    QPushButton *read = button(this, row, "readButton", tr("Read"), "/icons/Upload-96.png");
    QPushButton *readDefault = button(this, row, "readDefaultButton", tr("Read Default"), "/icons/Upload-96.png");
    QPushButton *write = button(this, row, "writeButton", tr("Write"), "/icons/Download-96.png");
    QPushButton *save = button(this, row, "saveXmlButton", tr("Save XML"), "/icons/Save as-96.png");
    QPushButton *load = button(this, row, "loadXmlButton", tr("Load XML"), "/icons/Open Folder-96.png");
    layout->addLayout(row);

    connect(read, &QPushButton::clicked, this, &PageCustomConfig::on_readButton_clicked);
    connect(readDefault, &QPushButton::clicked, this, &PageCustomConfig::on_readDefaultButton_clicked);
    connect(write, &QPushButton::clicked, this, &PageCustomConfig::on_writeButton_clicked);
    connect(save, &QPushButton::clicked, this, &PageCustomConfig::on_saveXmlButton_clicked);
    connect(load, &QPushButton::clicked, this, &PageCustomConfig::on_loadXmlButton_clicked);
}

void PageCustomConfig::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb, &BoardSession::customConfigLoadDone, this, &PageCustomConfig::customConfigLoadDone,
                Qt::UniqueConnection);
    }
}

void PageCustomConfig::setConfigIndex(int index)
{
    mIndex = index;
}

void PageCustomConfig::customConfigLoadDone()
{
    ConfigParams *config = mKelb ? mKelb->customConfig(mIndex) : nullptr;
    if (!config) {
        return;
    }
    const QString group = QStringLiteral("General");
    const QStringList subgroups = config->getParamSubgroups(group);
    while (mTabWidget->count() > 0) {
        QWidget *page = mTabWidget->widget(0);
        mTabWidget->removeTab(0);
        delete page;
    }
    while (mTabWidget->count() < subgroups.size()) {
        mTabWidget->addTab(new ParamTable, QString());
    }
    for (int i = 0; i < subgroups.size(); ++i) {
        mTabWidget->setTabText(i, subgroups.at(i));
        auto *table = static_cast<ParamTable *>(mTabWidget->widget(i));
        table->clearParams();
        table->addParamSubgroup(config, group, subgroups.at(i));
    }
}

void PageCustomConfig::on_readButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->customConfigGet(mIndex, false);
    }
}

void PageCustomConfig::on_readDefaultButton_clicked()
{
    if (mKelb) {
        mKelb->commands()->customConfigGet(mIndex, true);
    }
}

void PageCustomConfig::on_writeButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (ConfigParams *config = mKelb->customConfig(mIndex)) {
        mKelb->commands()->customConfigSet(mIndex, config);
    }
}

void PageCustomConfig::on_saveXmlButton_clicked()
{
    const QString caption = tr("Choose where to save the configuration XML file");
    const QString filter = tr("Xml files (*.xml)");
    QString path = AskUser::current()->saveFile(this, caption, QStringLiteral("."), filter);
    if (path.isEmpty()) {
        return;
    }
    if (!path.toLower().endsWith(QLatin1String(".xml"))) {
        path += QStringLiteral(".xml");
    }
    ConfigParams *config = mKelb ? mKelb->customConfig(mIndex) : nullptr;
    if (!config) {
        return;
    }
    if (config->saveXml(path, QStringLiteral("CustomConfiguration"))) {
        mKelb->emitStatusMessage(QStringLiteral("Saved custom configuration"), true);
    } else {
        mKelb->emitMessageDialog(tr("Save custom configuration"),
                                 tr("Could not save custom configuration:<BR>%1").arg(config->getXmlStatus()), false,
                                 false);
    }
}

void PageCustomConfig::on_loadXmlButton_clicked()
{
    const QString caption = tr("Choose custom configuration file to load");
    const QString filter = tr("Xml files (*.xml)");
    const QString path = AskUser::current()->openFile(this, caption, QStringLiteral("."), filter);
    if (path.isEmpty()) {
        return;
    }
    ConfigParams *config = mKelb ? mKelb->customConfig(mIndex) : nullptr;
    if (!config) {
        return;
    }
    if (config->loadXml(path, QStringLiteral("CustomConfiguration"))) {
        mKelb->emitStatusMessage(QStringLiteral("Loaded custom configuration"), true);
    } else {
        mKelb->emitMessageDialog(tr("Load custom configuration"),
                                 tr("Could not load custom configuration:<BR>%1").arg(config->getXmlStatus()), false,
                                 false);
    }
}
