/*
 * Builds three tabs of ADC settings and keeps two things in step with the board: the throttle
 * curve and the rows for input features its firmware lacks. Configuration changes arrive as
 * signals, are filtered by parameter name and redraw the curve from the stored configuration. A
 * feature report is turned into a mask of missing bits, which disables the matching rows of the
 * General table. The mask is kept, because a reload has to apply it again.
 */
#include "pageappadc.h"

#include "adcmap.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "deferredplot.h"
#include "pagelayout.h"
#include "paramtable.h"
#include "throttlecurve.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QTabWidget>

namespace {

const QString kAdcGroup = QStringLiteral("adc");
const QString kAdcPrefix = QStringLiteral("app_adc_conf");

// Ties one feature bit to the parameters that have no effect without it and to the tool tip that
// says so.
struct FeatureRule
{
    // A single bit, tested against mMissing.
    int mask;
    QStringList params;
    const char *note;
};

const QList<FeatureRule> &featureRules()
{
    // The notes are only marked for translation here; applyFeatureNotes() translates them with
    // tr(), so the context given must stay the class name.
    static const QList<FeatureRule> rules{
        {1,
         {QStringLiteral("app_adc_conf.redundant_throttle_diff")},
         QT_TRANSLATE_NOOP("PageAppAdc",
                           "This board's firmware leaves out the redundant throttle check: the setting "
                           "does nothing here, and ADC2 stays a brake.")},
        {2,
         {QStringLiteral("app_adc_conf.brake_hold"), QStringLiteral("app_adc_conf.brake_hold_current"),
          QStringLiteral("app_adc_conf.brake_hold_erpm"), QStringLiteral("app_adc_conf.hill_hold")},
         QT_TRANSLATE_NOOP("PageAppAdc",
                           "This board's firmware leaves out the hold at full brake and the hill hold, "
                           "for lack of flash: the setting does nothing here.")},
    };
    return rules;
}

}

PageAppAdc::PageAppAdc(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = PageLayout::pageLayout(this);
    QTabWidget *tabs = PageLayout::tabs(this, layout);
    mGeneralTab = PageLayout::tableTab(tabs, "tab", tr("General"), "generalTab");
    // Filled in by tableTab(), so that the map can be placed in the same tab as the table.
    QVBoxLayout *mappingLayout = nullptr;
    mMappingTab = PageLayout::tableTab(tabs, "tab_2", tr("Mapping"), "mappingTab", &mappingLayout);
    mAdcMap = new AdcMap(mMappingTab->parentWidget());
    mAdcMap->setObjectName(QStringLiteral("adcMap"));
    mappingLayout->addWidget(mAdcMap);
    QVBoxLayout *curveLayout = nullptr;
    mThrottleCurveTab = PageLayout::tableTab(tabs, "tab_3", tr("Throttle Curve"), "throttleCurveTab", &curveLayout);
    // The short table leaves the rest of the tab to the plot, which is added with a stretch.
    mThrottleCurveTab->setMaximumHeight(100);
    mThrottlePlot = new DeferredPlot(mThrottleCurveTab->parentWidget());
    mThrottlePlot->setObjectName(QStringLiteral("throttlePlot"));
    curveLayout->addWidget(mThrottlePlot, 1);
    tabs->setCurrentIndex(0);

    ThrottleCurve::setUp(mThrottlePlot, true);
}

void PageAppAdc::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    reloadParams();
    mAdcMap->setKelb(mKelb);
    connect(mKelb->appConfig(), &ConfigParams::paramChangedDouble, this, &PageAppAdc::paramChangedDouble);
    connect(mKelb->appConfig(), &ConfigParams::paramChangedEnum, this, &PageAppAdc::paramChangedEnum);
    connect(mKelb->commands(), &Commands::adcFeaturesReceived, this, &PageAppAdc::adcFeaturesReceived);
    // Draws the curve once for the values already loaded, without waiting for an edit. The source
    // and the value are ignored by the slots, so null and 0 will do.
    paramChangedEnum(nullptr, kAdcPrefix + QStringLiteral(".throttle_exp_mode"), 0);
}

void PageAppAdc::reloadParams()
{
    if (!mKelb) {
        return;
    }
    PageLayout::reload(mKelb->appConfig(),
                       {{mGeneralTab, kAdcGroup, QStringLiteral("general")},
                        {mMappingTab, kAdcGroup, QStringLiteral("mapping")},
                        {mThrottleCurveTab, kAdcGroup, QStringLiteral("throttle curve")}});
    // The reload fills the tables anew, so the disabled state and tool tips must be set again on
    // the present rows.
    applyFeatureNotes();
}

void PageAppAdc::applyFeatureNotes()
{
    for (const FeatureRule &rule : featureRules()) {
        const bool off = (rule.mask & mMissing) != 0;
        QStringList names;
        for (const QString &p : rule.params) {
            // The table shows long names, so parameter names are translated to those before rows
            // are compared. Without a session the plain name stands in.
            names.append(mKelb ? mKelb->appConfig()->getLongName(p) : p);
        }
        const QString note = off ? tr(rule.note) : QString();
        for (int row = 0; row < mGeneralTab->rowCount(); ++row) {
            QTableWidgetItem *item = mGeneralTab->item(row, 0);
            QWidget *editor = mGeneralTab->cellWidget(row, 1);
            // Rows without a label item or an editor widget are passed over, as are those of other
            // parameters.
            if (!item || !editor || !names.contains(item->text())) {
                continue;
            }
            // Set in both directions: a later report that includes the feature enables the row
            // again and empties its tool tip.
            editor->setEnabled(!off);
            editor->setToolTip(note);
            item->setToolTip(note);
        }
    }
}

void PageAppAdc::adcFeaturesReceived(bool reported, int features)
{
    // Keeps the two known bits that the report leaves unset. With features 1, ~1 & 3 gives 2, so
    // the hold settings are disabled; with 3 nothing is. A board that reports nothing counts as
    // missing nothing.
    const int mask = reported ? (~features & 3) : 0;
    if (mask != mMissing) {
        mMissing = mask;
        applyFeatureNotes();
    }
}

void PageAppAdc::paramChangedDouble(QObject *src, QString name, double newParam)
{
    Q_UNUSED(src)
    Q_UNUSED(newParam)
    if (name != kAdcPrefix + QStringLiteral(".throttle_exp")
        && name != kAdcPrefix + QStringLiteral(".throttle_exp_brake")) {
        return;
    }
    if (!mKelb) {
        return;
    }
    // Reads the values from the configuration, not from the signal, so one path serves both
    // exponents and the mode.
    ThrottleCurve::update(mThrottlePlot, mKelb->appConfig(), kAdcPrefix);
    mThrottlePlot->replot(QCustomPlot::rpRefreshHint);
}

void PageAppAdc::paramChangedEnum(QObject *src, QString name, int newParam)
{
    Q_UNUSED(newParam)
    if (name == kAdcPrefix + QStringLiteral(".throttle_exp_mode")) {
        // The mode shapes the same curve, so the change is passed on under a name that the filter
        // in paramChangedDouble() lets through.
        paramChangedDouble(src, kAdcPrefix + QStringLiteral(".throttle_exp"), 0.0);
    }
}
