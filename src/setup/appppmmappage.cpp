#include "appppmmappage.h"

#include "appconfwriter.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "paramtable.h"
#include "ppmmap.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWizard>

namespace {

const QStringList kPpmMapNames{QStringLiteral("app_ppm_conf.pulse_start"), QStringLiteral("app_ppm_conf.pulse_end"),
                               QStringLiteral("app_ppm_conf.pulse_center"), QStringLiteral("app_ppm_conf.hyst")};

}

AppPpmMapPage::AppPpmMapPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
    , mMap(new PpmMap(this))
    , mTimer(new QTimer(this))
    , mWriter(new AppConfWriter(kelb, this))
{
    setTitle(tr("PPM Mapping"));
    setSubTitle(tr("Map your PPM receiver."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(mMap);
    mMap->setKelb(kelb);
    connect(mTimer, &QTimer::timeout, this, &AppPpmMapPage::timerSlot);
    connect(kelb->appConfig(), &ConfigParams::paramChangedDouble, this, &AppPpmMapPage::paramChangedDouble);
}

void AppPpmMapPage::initializePage()
{
    mTable->clearParams();
    for (const QString &name : kPpmMapNames) {
        mTable->addParamRow(mKelb->appConfig(), name);
    }
    mKelb->appConfig()->updateParamEnum(QStringLiteral("app_ppm_conf.ctrl_type"), 0);
    mKelb->appConfig()->updateParamEnum(QStringLiteral("app_to_use"), 4);
    if (!AppConfWriter::writeTwiceAcked(mKelb, wizard())) {
        return;
    }
    mTimer->start(40);
}

bool AppPpmMapPage::validatePage()
{
    mKelb->commands()->setAppConf();
    return true;
}

void AppPpmMapPage::paramChangedDouble(QObject *, QString name, double)
{
    // Only the user's edits on this page write; values that arrive with a
    // configuration from the board, or while another page is shown, do not.
    if (wizard() && wizard()->currentPage() == this && kPpmMapNames.contains(name)) {
        mWriter->request();
    }
}

void AppPpmMapPage::timerSlot()
{
    mKelb->commands()->getDecodedPpm();
}
