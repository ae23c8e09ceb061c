/*
 * Shows the remote's settings, its live decoded input and its throttle curve, with the pairing
 * widget below the tabs. Setting a session fills the tables, connects the board's signals and
 * draws the curve once. After that, decoded values drive the bar, and changes to the curve's
 * parameters redraw the plot from the configuration.
 */
#include "pageappnunchuk.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "deferredplot.h"
#include "displaypercentage.h"
#include "nrfpair.h"
#include "pagelayout.h"
#include "paramtable.h"
#include "throttlecurve.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTabWidget>

namespace {

// The group selects the settings section to load, while the prefix starts the parameter names;
// they are separate keys and not interchangeable.
const QString kNunchukGroup = QStringLiteral("kelb remote");
const QString kNunchukPrefix = QStringLiteral("app_chuk_conf");

}

PageAppNunchuk::PageAppNunchuk(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    QVBoxLayout *generalLayout = nullptr;
    // The layout comes back through the last argument, so that the bar can be added to the table's
    // tab.
    mGeneralTab = PageLayout::tableTab(tabs, "tab", tr("General"), "generalTab", &generalLayout);
    mDisplay = new DisplayPercentage(mGeneralTab->parentWidget());
    mDisplay->setObjectName(QStringLiteral("display"));
    mDisplay->setMinimumHeight(30);
    generalLayout->addWidget(mDisplay);
    QVBoxLayout *curveLayout = nullptr;
    mThrottleCurveTab = PageLayout::tableTab(tabs, "tab_2", tr("Throttle Curve"), "throttleCurveTab", &curveLayout);
    // Limits the table's height, so that the plot, added with a stretch, gets the remaining space.
    mThrottleCurveTab->setMaximumHeight(100);
    mThrottleCurveTab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mThrottlePlot = new DeferredPlot(mThrottleCurveTab->parentWidget());
    mThrottlePlot->setObjectName(QStringLiteral("throttlePlot"));
    curveLayout->addWidget(mThrottlePlot, 1);
    tabs->setCurrentIndex(0);
    // A child of the page rather than of a tab, so it stays in view whichever tab is open.
    mNrfPair = new NrfPair(this);
    mNrfPair->setObjectName(QStringLiteral("nrfPair"));
    layout->addWidget(mNrfPair);

    mDisplay->setDual(true);
    ThrottleCurve::setUp(mThrottlePlot, true);
}

void PageAppNunchuk::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    mNrfPair->setKelb(mKelb);
    // The tables are loaded before the change signals are connected, and the curve is drawn last.
    reloadParams();
    connect(mKelb->commands(), &Commands::decodedChukReceived, this, &PageAppNunchuk::decodedChukReceived);
    connect(mKelb->appConfig(), &ConfigParams::paramChangedDouble, this, &PageAppNunchuk::paramChangedDouble);
    connect(mKelb->appConfig(), &ConfigParams::paramChangedEnum, this, &PageAppNunchuk::paramChangedEnum);
    // Goes through the slot for the mode to reach the drawing code; the null source and the 0 are
    // ignored there.
    paramChangedEnum(nullptr, kNunchukPrefix + QStringLiteral(".throttle_exp_mode"), 0);
}

void PageAppNunchuk::reloadParams()
{
    if (mKelb) {
        PageLayout::reload(mKelb->appConfig(),
                           {{mGeneralTab, kNunchukGroup, QStringLiteral("general")},
                            {mThrottleCurveTab, kNunchukGroup, QStringLiteral("throttle curve")}});
    }
}

void PageAppNunchuk::decodedChukReceived(double value)
{
    // A value of 0.5 fills the bar to 50 and reads 50.0 %.
    const double percent = value * 100.0;
    mDisplay->setValue(percent);
    // The second percent sign has no digit after it, so arg() leaves it as text.
    mDisplay->setText(tr("%1 %").arg(QString::number(percent, 'f', 1)));
}

void PageAppNunchuk::paramChangedDouble(QObject *src, QString name, double newParam)
{
    Q_UNUSED(src)
    Q_UNUSED(newParam)
    if (name != kNunchukPrefix + QStringLiteral(".throttle_exp")
        && name != kNunchukPrefix + QStringLiteral(".throttle_exp_brake")) {
        // The signal reports other parameters of the app configuration as well; only the two
        // exponents matter to the curve here.
        return;
    }
    if (!mKelb) {
        return;
    }
    // The prefix picks this app's curve parameters, as the same helper takes the configuration and
    // a prefix.
    ThrottleCurve::update(mThrottlePlot, mKelb->appConfig(), kNunchukPrefix);
    mThrottlePlot->replotWhenVisible();
}

void PageAppNunchuk::paramChangedEnum(QObject *src, QString name, int newParam)
{
    Q_UNUSED(newParam)
    if (name == kNunchukPrefix + QStringLiteral(".throttle_exp_mode")) {
        // The mode alters the curve too, so it borrows an exponent's name to pass the filter
        // above; the 0.0 is not used.
        paramChangedDouble(src, kNunchukPrefix + QStringLiteral(".throttle_exp"), 0.0);
    }
}
