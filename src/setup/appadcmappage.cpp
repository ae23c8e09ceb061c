/*
 * Shows the throttle mapping parameters and keeps the board's app configuration in step with them
 * while the user edits. Entering the page fills the table, sets two enums and writes the
 * configuration twice; if the wizard is still open after that, a timer starts asking the board for
 * decoded ADC values. Double and bool changes in the app configuration meet in one filter, which
 * passes the page's own edits to the writer, and leaving with Next writes once more.
 */
#include "appadcmappage.h"

#include "adcmap.h"
#include "appconfwriter.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "paramtable.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QWizard>

namespace {

const QStringList kAdcMapRows{
    QStringLiteral("app_adc_conf.voltage_start"),     QStringLiteral("app_adc_conf.voltage_end"),
    QStringLiteral("app_adc_conf.voltage_center"),    QStringLiteral("app_adc_conf.voltage_inverted"),
    QStringLiteral("app_adc_conf.voltage2_start"),    QStringLiteral("app_adc_conf.voltage2_end"),
    QStringLiteral("app_adc_conf.voltage2_inverted"), QStringLiteral("app_adc_conf.hyst")};

// The same eight names as kAdcMapRows, used for lookup, so their order is free here. A name put in
// the rows alone would be shown, but editing it would not trigger a write.
const QStringList kAdcMapWritten{
    QStringLiteral("app_adc_conf.voltage_start"),    QStringLiteral("app_adc_conf.voltage_end"),
    QStringLiteral("app_adc_conf.voltage_center"),   QStringLiteral("app_adc_conf.voltage2_start"),
    QStringLiteral("app_adc_conf.voltage2_end"),     QStringLiteral("app_adc_conf.hyst"),
    QStringLiteral("app_adc_conf.voltage_inverted"), QStringLiteral("app_adc_conf.voltage2_inverted")};

}

AppAdcMapPage::AppAdcMapPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
    , mMap(new AdcMap(this))
    , mTimer(new QTimer(this))
    , mWriter(new AppConfWriter(kelb, this))
{
    setTitle(tr("ADC Mapping"));
    setSubTitle(tr("Map your analog throttle."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(mMap);
    mMap->setKelb(kelb);
    connect(mTimer, &QTimer::timeout, this, &AppAdcMapPage::timerSlot);
    connect(kelb->appConfig(), &ConfigParams::paramChangedDouble, this, &AppAdcMapPage::paramChangedDouble);
    connect(kelb->appConfig(), &ConfigParams::paramChangedBool, this, &AppAdcMapPage::paramChangedBool);
}

void AppAdcMapPage::initializePage()
{
    // Without this, entering the page a second time would add the eight rows again below the old
    // ones.
    mTable->clearParams();
    for (const QString &name : kAdcMapRows) {
        mTable->addParamRow(mKelb->appConfig(), name);
    }
    // Both enums are set before the write below, so they go out with it. They do not pass through
    // changed(), which is fed by the double and bool signals.
    mKelb->appConfig()->updateParamEnum(QStringLiteral("app_to_use"), 5);
    mKelb->appConfig()->updateParamEnum(QStringLiteral("app_adc_conf.ctrl_type"), 0);
    if (!AppConfWriter::writeTwiceAcked(mKelb, wizard())) {
        return;
    }
    // Reached after both writes with the wizard still open; 40 ms gives about 25 requests a
    // second.
    mTimer->start(40);
}

bool AppAdcMapPage::validatePage()
{
    mKelb->commands()->setAppConf();
    return true;
}

void AppAdcMapPage::paramChangedDouble(QObject *, QString name, double)
{
    changed(name);
}

void AppAdcMapPage::paramChangedBool(QObject *, QString name, bool)
{
    changed(name);
}

void AppAdcMapPage::changed(const QString &name)
{
    // Only the user's edits on this page write; values that arrive with a
    // configuration from the board, or while another page is shown, do not.
    if (wizard() && wizard()->currentPage() == this && kAdcMapWritten.contains(name)) {
        mWriter->request();
    }
}

void AppAdcMapPage::timerSlot()
{
    mKelb->commands()->getDecodedAdc();
}
