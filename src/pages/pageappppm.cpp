/*
 * Builds the tabs for the ppm parameter group and keeps the throttle plot and the feature labels
 * in step with the board session. A change to a throttle_exp value or to its mode in the app
 * configuration redraws the curve. While the page is shown, a timer polls the board, and feature
 * reports from the command object end in ppmFeaturesReceived, which sets both labels. A change of
 * port or firmware state clears the labels first and then polls again.
 */
#include "pageappppm.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "deferredplot.h"
#include "pagelayout.h"
#include "paramtable.h"
#include "ppmmap.h"
#include "throttlecurve.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTabWidget>

namespace {

const QString kGroup = QStringLiteral("ppm");
const QString kPrefix = QStringLiteral("app_ppm_conf");

}

PageAppPpm::PageAppPpm(QWidget *parent)
    : QWidget(parent)
    , mPollTimer(new QTimer(this))
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    mFeatureWarning = new QLabel(this);
    mFeatureWarning->setObjectName(QStringLiteral("featureWarning"));
    mFeatureWarning->setWordWrap(true);
    mFeatureWarning->setStyleSheet(QStringLiteral("QLabel { color: #e04040; font-weight: bold; }"));
    mFeatureWarning->hide();
    layout->addWidget(mFeatureWarning);

    QTabWidget *tabs = PageLayout::tabs(this, layout);
    mGeneralTab = PageLayout::tableTab(tabs, "tab", tr("General"), "generalTab");
    QVBoxLayout *mappingLayout = nullptr;
    mMappingTab = PageLayout::tableTab(tabs, "tab_2", tr("Mapping"), "mappingTab", &mappingLayout);
    mPpmMap = new PpmMap(mMappingTab->parentWidget());
    mPpmMap->setObjectName(QStringLiteral("ppmMap"));
    mappingLayout->addWidget(mPpmMap);
    QVBoxLayout *curveLayout = nullptr;
    mThrottleCurveTab = PageLayout::tableTab(tabs, "tab_3", tr("Throttle Curve"), "throttleCurveTab", &curveLayout);
    mThrottleCurveTab->setMaximumHeight(100);
    mThrottlePlot = new DeferredPlot(mThrottleCurveTab->parentWidget());
    mThrottlePlot->setObjectName(QStringLiteral("throttlePlot"));
    curveLayout->addWidget(mThrottlePlot, 1);

    // The order of the addWidget calls puts the note above the table and the feature text below
    // it, where it stays hidden until a report gives it text.
    auto *cppm = new QWidget;
    cppm->setObjectName(QStringLiteral("tab_4"));
    auto *cppmLayout = new QVBoxLayout(cppm);
    mCppmNote = new QLabel(cppm);
    mCppmNote->setObjectName(QStringLiteral("cppmNote"));
    mCppmNote->setWordWrap(true);
    cppmLayout->addWidget(mCppmNote);
    mCppmTab = PageLayout::table(cppm, "cppmTab");
    cppmLayout->addWidget(mCppmTab);
    mFeatureInfo = new QLabel(cppm);
    mFeatureInfo->setObjectName(QStringLiteral("featureInfo"));
    mFeatureInfo->setWordWrap(true);
    mFeatureInfo->hide();
    cppmLayout->addWidget(mFeatureInfo);
    tabs->addTab(cppm, tr("CPPM"));
    tabs->setCurrentIndex(0);

    ThrottleCurve::setUp(mThrottlePlot, false);

    // The note's text belongs to the protocol object; a page has none yet.
    const Commands notes;
    mCppmNote->setText(notes.cppmMovedNote());

    mPollTimer->setInterval(1000);
    connect(mPollTimer, &QTimer::timeout, this, &PageAppPpm::pollFeatures);
}

void PageAppPpm::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    reloadParams();
    mPpmMap->setKelb(mKelb);
    connect(mKelb->appConfig(), &ConfigParams::paramChangedDouble, this, &PageAppPpm::paramChangedDouble);
    connect(mKelb->appConfig(), &ConfigParams::paramChangedEnum, this, &PageAppPpm::paramChangedEnum);
    // Nothing has changed yet at this point, so the mode's name is passed by hand to draw the
    // curve once from the loaded settings. The slot ignores the value 0.
    paramChangedEnum(nullptr, kPrefix + QStringLiteral(".throttle_exp_mode"), 0);
    connect(mKelb->commands(), &Commands::decodedPpmFeaturesReceived, this, &PageAppPpm::ppmFeaturesReceived);
    const auto linkChanged = [this] {
        // What was reported over the earlier link may no longer hold, so both labels are emptied
        // before the new poll. pollFeatures itself checks whether the port and the firmware are
        // ready.
        ppmFeaturesReceived(false, 0, 0);
        pollFeatures();
    };
    connect(mKelb, &BoardSession::portConnectedChanged, this, linkChanged);
    connect(mKelb, &BoardSession::fwRxChanged, this, linkChanged);
}

void PageAppPpm::reloadParams()
{
    if (!mKelb) {
        return;
    }
    PageLayout::reload(mKelb->appConfig(),
                       {{mGeneralTab, kGroup, QStringLiteral("general")},
                        {mMappingTab, kGroup, QStringLiteral("mapping")},
                        {mThrottleCurveTab, kGroup, QStringLiteral("throttle curve")},
                        {mCppmTab, kGroup, QStringLiteral("cppm")}});
}

void PageAppPpm::setFeatureWarning(const QString &text)
{
    // isHidden reads the label's own flag, not whether it is on screen, so a warning set while the
    // page is covered still counts as the previous one. A hidden label counts as empty text.
    const QString previous = mFeatureWarning->isHidden() ? QString() : mFeatureWarning->text();
    mFeatureWarning->setText(text);
    mFeatureWarning->setVisible(!text.isEmpty());
    // The same warning arriving with every poll is sent to the status line once. After an empty
    // text has cleared it, the same warning is sent again.
    if (!text.isEmpty() && text != previous && mKelb) {
        mKelb->emitStatusMessage(text, false);
    }
}

void PageAppPpm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer first fires after a full interval, so one request goes out at once.
    pollFeatures();
    mPollTimer->start();
}

void PageAppPpm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    mPollTimer->stop();
}

void PageAppPpm::paramChangedDouble(QObject *src, QString name, double newParam)
{
    Q_UNUSED(src)
    Q_UNUSED(newParam)
    if (name != kPrefix + QStringLiteral(".throttle_exp") && name != kPrefix + QStringLiteral(".throttle_exp_brake")) {
        return;
    }
    if (!mKelb) {
        return;
    }
    // The curve is worked out from the configuration under the prefix, which is why the changed
    // value itself is not needed.
    ThrottleCurve::update(mThrottlePlot, mKelb->appConfig(), kPrefix);
    mThrottlePlot->replotWhenVisible();
}

void PageAppPpm::paramChangedEnum(QObject *src, QString name, int newParam)
{
    Q_UNUSED(newParam)
    if (name == kPrefix + QStringLiteral(".throttle_exp_mode")) {
        // Borrows the name of the exponent to pass the filter in paramChangedDouble, so a mode
        // change redraws the curve by the same path.
        paramChangedDouble(src, kPrefix + QStringLiteral(".throttle_exp"), 0.0);
    }
}

void PageAppPpm::ppmFeaturesReceived(bool reported, uint running, uint missing)
{
    // Without a report or a session both texts become empty and both labels hide; the two masks
    // are then not read.
    const bool known = reported && mKelb;
    setFeatureWarning(known ? mKelb->commands()->ppmFeaturesWarning(missing) : QString());
    const QString info = known ? mKelb->commands()->ppmFeaturesRunningText(running) : QString();
    mFeatureInfo->setText(info);
    mFeatureInfo->setVisible(!info.isEmpty());
}

void PageAppPpm::pollFeatures()
{
    // The visibility test matters for calls from the link signals, which can come while the page
    // is hidden.
    if (mKelb && isVisible() && mKelb->isPortConnected() && mKelb->fwRx()) {
        mKelb->commands()->getDecodedPpm();
    }
}
