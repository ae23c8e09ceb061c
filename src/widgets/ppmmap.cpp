/*
 * Measures incoming pulse lengths and offers the shortest, the longest and a centre as limits for
 * the app configuration. Each decoded pulse updates two bars, one computed here from the
 * configured limits and one from the value the firmware sent, and then adjusts the measured boxes.
 * Reset takes effect in two steps, the second with the next pulse. Apply copies the boxes into the
 * configuration, where the preview reads its limits.
 */
#include "ppmmap.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "conversions.h"
#include "displaypercentage.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

// These boxes show measurements and take no input: they are read-only, without buttons, and filled
// through setValue. They also store the measurements, so later comparisons and Apply work with
// values rounded to four decimals. Without wideRange the box keeps Qt's default range, which ends
// at 99.99.
QDoubleSpinBox *pulseBox(QWidget *parent, const char *name, const QString &prefix, bool wideRange)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setPrefix(prefix);
    box->setSuffix(QStringLiteral(" ms"));
    box->setDecimals(4);
    if (wideRange) {
        box->setRange(0.0, 100.0);
        box->setSingleStep(0.01);
    }
    return box;
}

// A mapping over a zero range has no finite result; the bar then shows 0.
double finitePercent(double percent)
{
    return std::isfinite(percent) ? percent : 0.0;
}

}

PpmMap::PpmMap(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("PPM Pulselength Mapping"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *layout = new QVBoxLayout(group);

    auto *boxRow = new QHBoxLayout;
    mMinBox = pulseBox(group, "minBox", tr("Min: "), true);
    mMaxBox = pulseBox(group, "maxBox", tr("Max: "), true);
    mCenterBox = pulseBox(group, "centerBox", tr("Center: "), false);
    boxRow->addWidget(mMinBox);
    boxRow->addWidget(mMaxBox);
    boxRow->addWidget(mCenterBox);
    layout->addLayout(boxRow);

    auto *buttonRow = new QHBoxLayout;
    mDualBox = new QCheckBox(tr("Use Centered Control"), group);
    mDualBox->setObjectName(QStringLiteral("dualBox"));
    mDualBox->setToolTip(tr("Show centered graph, which is how the centered control modes interpret the throttle."));
    auto *helpButton = new QPushButton(tr("Help"), group);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setToolTip(tr("Show help"));
    helpButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Help-96.png")));
    auto *resetButton = new QPushButton(tr("Reset"), group);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setToolTip(tr("Reset min and max"));
    auto *applyButton = new QPushButton(tr("Apply"), group);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setToolTip(tr("Apply min, max and center to Fernwick Tool configuration"));
    applyButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Ok-96.png")));
    applyButton->setIconSize(QSize(45, 16));
    buttonRow->addWidget(mDualBox);
    buttonRow->addStretch();
    buttonRow->addWidget(helpButton);
    buttonRow->addWidget(resetButton);
    buttonRow->addWidget(applyButton);
    layout->addLayout(buttonRow);

    auto *grid = new QGridLayout;
    auto *label = new QLabel(tr("Fernwick Tool"), group);
    label->setObjectName(QStringLiteral("label"));
    mDisplay = new DisplayPercentage(group);
    mDisplay->setObjectName(QStringLiteral("display"));
    const QString previewTip = tr("Fernwick Tool preview with the current settings.");
    label->setToolTip(previewTip);
    mDisplay->setToolTip(previewTip);
    auto *label2 = new QLabel(tr("KELB Firmware"), group);
    label2->setObjectName(QStringLiteral("label_2"));
    mDisplayKelb = new DisplayPercentage(group);
    mDisplayKelb->setObjectName(QStringLiteral("displayKelb"));
    const QString kelbTip = tr("Current KELB output. Will be updated after writing the app configuration.");
    label2->setToolTip(kelbTip);
    mDisplayKelb->setToolTip(kelbTip);
    mDisplay->setMinimumHeight(25);
    mDisplayKelb->setMinimumHeight(25);
    grid->addWidget(label, 0, 0);
    grid->addWidget(mDisplay, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(mDisplayKelb, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    // Sets the starting mode by hand, because the toggled signal reports only later changes.
    mDisplay->setDual(mDualBox->isChecked());
    mDisplayKelb->setDual(mDualBox->isChecked());

    connect(mDualBox, &QCheckBox::toggled, this, &PpmMap::on_dualBox_toggled);
    connect(helpButton, &QPushButton::clicked, this, &PpmMap::on_helpButton_clicked);
    connect(resetButton, &QPushButton::clicked, this, &PpmMap::on_resetButton_clicked);
    connect(applyButton, &QPushButton::clicked, this, &PpmMap::on_applyButton_clicked);
}

void PpmMap::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
    if (mKelb) {
        // The unique connection keeps a second call with the same session from handling every
        // pulse twice. Qt supports this for member function slots but not for lambdas.
        connect(mKelb->commands(), &Commands::decodedPpmReceived, this, &PpmMap::decodedPpmReceived,
                Qt::UniqueConnection);
    }
}

double PpmMap::minimum() const
{
    return mMinBox->value();
}

double PpmMap::maximum() const
{
    return mMaxBox->value();
}

double PpmMap::center() const
{
    return mCenterBox->value();
}

void PpmMap::decodedPpmReceived(double value, double last_len)
{
    double start = 0.0;
    double end = 0.0;
    double centre = 0.0;
    if (mKelb) {
        // The limits are read anew for each pulse and come from the configuration, not from the
        // boxes, so a new measurement does not move the preview until it is applied.
        ConfigParams *app = mKelb->appConfig();
        start = app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_start"));
        end = app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_end"));
        centre = app->getParamDouble(QStringLiteral("app_ppm_conf.pulse_center"));
    }

    double preview = 0.0;
    if (mDisplay->isDual()) {
        // Each side of the centre has its own scale, so the centre need not lie midway: start to
        // centre covers -100 to 0, and centre to end covers 0 to 100. A pulse exactly at the
        // centre takes the second branch.
        preview = centre > last_len ? Conversions::map(last_len, start, centre, -100.0, 0.0)
                                    : Conversions::map(last_len, centre, end, 0.0, 100.0);
    } else {
        preview = Conversions::map(last_len, start, end, 0.0, 100.0);
    }
    preview = finitePercent(preview);
    // In centred mode the firmware value is scaled directly, so -1 gives -100 and 1 gives 100.
    // Otherwise it is shifted first: -1 gives 0, 0 gives 50 and 1 gives 100.
    const double firmware = mDisplayKelb->isDual() ? value * 100.0 : (value + 1.0) * 50.0;

    const QString pattern = QStringLiteral("%1 ms (%2 %)");
    const QString len = QString::number(last_len, 'f', 4);
    mDisplay->setValue(preview);
    mDisplay->setText(pattern.arg(len, QString::number(preview, 'f', 1)));
    mDisplayKelb->setValue(firmware);
    mDisplayKelb->setText(pattern.arg(len, QString::number(firmware, 'f', 1)));

    // The first pulse after a reset becomes both minimum and maximum. Zeroed boxes alone would not
    // do, because no pulse could get below a minimum of 0.
    if (mResetPending) {
        mResetPending = false;
        mMinBox->setValue(last_len);
        mMaxBox->setValue(last_len);
    } else {
        // The lower bound keeps zero and near-zero lengths from becoming the minimum.
        if (last_len > 0.001 && last_len < mMinBox->value()) {
            mMinBox->setValue(last_len);
        }
        if (last_len > mMaxBox->value()) {
            mMaxBox->setValue(last_len);
        }
    }

    const double range = mMaxBox->value() - mMinBox->value();
    const double offset = last_len - mMinBox->value();
    // A pulse in the middle half of the range is taken as the centre; any other pulse sets the
    // centre to the midpoint. With 1.0 and 2.0 measured, 1.4 becomes the centre, while 1.9 gives
    // 1.5. When the range is zero, both comparisons cannot hold at once, so the centre falls on
    // the minimum.
    if (offset > 0.25 * range && offset < 0.75 * range) {
        mCenterBox->setValue(last_len);
    } else {
        mCenterBox->setValue(mMinBox->value() + 0.5 * range);
    }
}

void PpmMap::on_dualBox_toggled(bool checked)
{
    // Both bars change together. decodedPpmReceived reads the mode back from them, so the figures
    // follow with the next pulse.
    mDisplay->setDual(checked);
    mDisplayKelb->setDual(checked);
}

void PpmMap::on_resetButton_clicked()
{
    // The flag makes the next pulse start a new range. Until it arrives the maximum stays 0, which
    // makes Apply refuse.
    mResetPending = true;
    mMinBox->setValue(0.0);
    mMaxBox->setValue(0.0);
}

void PpmMap::on_applyButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // A maximum of practically zero means that nothing has been measured yet, or not since the
    // last reset. The configuration is then left untouched and the user is told to measure first.
    if (mMaxBox->value() > 1e-10) {
        ConfigParams *app = mKelb->appConfig();
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_start"), mMinBox->value());
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_end"), mMaxBox->value());
        app->updateParamDouble(QStringLiteral("app_ppm_conf.pulse_center"), mCenterBox->value());
        mKelb->emitStatusMessage(tr("Start, End and Center Pulselengths Applied"), true);
    } else {
        mKelb->emitStatusMessage(tr("Applying Pulselengths Failed"), false);
        AskUser::current()->warning(this, tr("Apply Pulselengths"),
                                    tr("Please activate RT app data and measure the pulselengths first."));
    }
}

void PpmMap::on_helpButton_clicked()
{
    // The help text is looked up through the session's info configuration, so without a session
    // the button does nothing.
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("app_ppm_mapping_help"));
    }
}
