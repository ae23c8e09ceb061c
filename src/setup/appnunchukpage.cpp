#include "appnunchukpage.h"

#include "appconfwriter.h"
#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "displaypercentage.h"
#include "nrfpair.h"
#include "paramtable.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>

AppNunchukPage::AppNunchukPage(BoardSession *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
    , mTable(new ParamTable(this))
    , mDisplay(new DisplayPercentage(this))
    , mNrfPair(new NrfPair(this))
    , mTimer(new QTimer(this))
{
    setTitle(tr("Nunchuk Configuration"));
    mDisplay->setMinimumHeight(30);
    mDisplay->setDual(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(AppConfWriter::writeButton(kelb, this));
    layout->addWidget(mDisplay);
    layout->addWidget(mNrfPair);
    mNrfPair->setKelb(kelb);
    connect(kelb->commands(), &Commands::decodedChukReceived, this, &AppNunchukPage::decodedChukReceived);
    connect(mTimer, &QTimer::timeout, this, &AppNunchukPage::timerSlot);
}

void AppNunchukPage::initializePage()
{
    ConfigParams *app = mKelb->appConfig();
    mTable->clearParams();
    for (const char *name :
         {"app_chuk_conf.ctrl_type", "app_chuk_conf.ramp_time_pos", "app_chuk_conf.ramp_time_neg",
          "app_chuk_conf.stick_erpm_per_s_in_cc", "app_chuk_conf.hyst", "app_chuk_conf.use_smart_rev",
          "app_chuk_conf.smart_rev_max_duty", "app_chuk_conf.smart_rev_ramp_time"}) {
        mTable->addParamRow(app, QString::fromLatin1(name));
    }
    mTable->addRowSeparator(tr("Multiple Kelbs over CAN-bus"));
    mTable->addParamRow(app, QStringLiteral("app_chuk_conf.tc"));
    mTable->addParamRow(app, QStringLiteral("app_chuk_conf.tc_max_diff"));

    app->updateParamBool(QStringLiteral("app_chuk_conf.multi_esc"), true);
    if (field(QStringLiteral("Input")).toInt() == 2) {
        setSubTitle(tr("Configure your nyko kama nunchuk."));
        mNrfPair->hide();
        app->updateParamEnum(QStringLiteral("app_to_use"), 6);
        if (!AppConfWriter::writeTwiceAcked(mKelb, wizard())) {
            return;
        }
    } else {
        setSubTitle(tr("Pair and configure your NRF nunchuk."));
        mNrfPair->show();
        app->updateParamEnum(QStringLiteral("app_to_use"), 3);
        if (!AppConfWriter::writeTwiceAcked(mKelb, wizard())) {
            return;
        }
        AskUser::current()->information(
            this, tr("NRF Pairing"),
            tr("You are about to start pairing your NRF nunchuk. After clicking OK you can use any of the buttons on "
               "the nunchuk to finish the pairing process. Notice that the nunchuk has to be switched off for the "
               "pairing to succeed. After the pairing is done you might need to use one of the nunchuk buttons "
               "again to switch the nunchuk on before you can use it.<br><br><font color=\"red\">Warning: </font>"
               "After the pairing is done the nunchuk will become activated, so if you move the joystick the motor "
               "will start spinning. Make sure that nothing is in the way."));
        mNrfPair->on_startButton_clicked();
    }
    mTimer->start(40);
}

bool AppNunchukPage::validatePage()
{
    mKelb->commands()->setAppConf();
    return true;
}

void AppNunchukPage::decodedChukReceived(double value)
{
    const double percent = value * 100.0;
    mDisplay->setValue(percent);
    mDisplay->setText(QStringLiteral("%1 %").arg(percent, 0, 'f', 1));
}

void AppNunchukPage::timerSlot()
{
    mKelb->commands()->getDecodedChuk();
}
