/*
 * Measures a motor's resistance, inductance and flux linkage through the board, derives the
 * current controller and observer gains, and writes them to the motor configuration. The result
 * boxes are the working store: replies fill them in display units, the calculation slots read them
 * back, and applying converts them to the configuration's units. The usual order is R and L, then
 * flux linkage, then apply, since an active linkage run needs R and the gains need all three. A
 * separate path recalculates gains from values already in the configuration. Encoder results
 * travel beside this and are applied only once both their boxes hold a detected value.
 */
#include "detectfoc.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "helpdialog.h"
#include "signalwait.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// Upper limit in milliseconds for the wait on one set of live values in motorTemperatureNow.
const int kDetectFocValuesWaitMs = 4000;

QPushButton *detectFocButton(QWidget *parent, const char *name, const char *icon, const QString &tip,
                             const QString &text = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // A null icon name gives a text-only button, as for Apply Encoder.
    if (icon) {
        b->setIcon(ThemeColors::getIcon(QString::fromLatin1(icon)));
    }
    b->setToolTip(tip);
    return b;
}

// The box rounds whatever it is given to its decimals, and value() returns the rounded number.
// Since later calculations read the boxes, the decimals chosen here also set the precision of what
// gets applied: with three decimals, 12.3456 is read back as 12.346.
QDoubleSpinBox *detectFocBox(QWidget *parent, const char *name, double min, double max, int decimals,
                             const QString &prefix, const QString &suffix, const QString &tip)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(min, max);
    b->setDecimals(decimals);
    b->setPrefix(prefix);
    b->setSuffix(suffix);
    b->setToolTip(tip);
    b->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    return b;
}

QDoubleSpinBox *detectFocResultBox(QWidget *parent, const char *name, double min, double max, int decimals,
                                   const QString &prefix, const QString &suffix, const QString &tip)
{
    QDoubleSpinBox *b = detectFocBox(parent, name, min, max, decimals, prefix, suffix, tip);
    // Read-only stops typing but not setValue, so replies and calculations can still fill the box.
    b->setReadOnly(true);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return b;
}

QLabel *detectFocLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}

DetectFoc::DetectFoc(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(766, 244);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("Detect and Calculate Parameters"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *grid = new QGridLayout(group);

    // Row 0: the steps in order, with arrows between them.
    auto *steps = new QHBoxLayout;
    auto *helpButton = detectFocButton(group, "helpButton", "icons/Help-96.png", tr("Show help"));
    // The arrows are flat, disabled buttons used as pictures, so they cannot be clicked or take
    // focus.
    auto arrow = [group](const char *name) {
        auto *b = detectFocButton(group, name, "icons/arrow_r.png", QString());
        b->setIconSize(QSize(45, 16));
        b->setEnabled(false);
        b->setFlat(true);
        return b;
    };
    auto *rlButton = detectFocButton(group, "rlButton", "icons/rl.png", tr("Measure resistance and inductance"));
    rlButton->setIconSize(QSize(20, 16));
    auto *lambdaButton = detectFocButton(group, "lambdaButton", "icons/lambda.png", tr("Measure flux linkage"));
    lambdaButton->setIconSize(QSize(20, 16));
    auto *applyAllButton
        = detectFocButton(group, "applyAllButton", "icons/Ok-96.png", tr("Calculate and apply all parameters"));
    applyAllButton->setIconSize(QSize(50, 16));
    steps->addWidget(helpButton);
    steps->addWidget(arrow("pushButton"), 1);
    steps->addWidget(rlButton, 1);
    steps->addWidget(arrow("pushButton_2"), 1);
    steps->addWidget(lambdaButton, 1);
    steps->addWidget(arrow("pushButton_3"), 1);
    steps->addWidget(applyAllButton, 1);
    grid->addLayout(steps, 0, 0, 1, 5);

    mCurrentBox = detectFocBox(group, "currentBox", 0.0, 100000.0, 2, tr("I: "), tr(" A"), tr("Current for starting"));
    // Holds until setKelb gets a session, which replaces it with a third of the configured current
    // limit.
    mCurrentBox->setValue(5.0);
    mDutyBox = detectFocBox(group, "dutyBox", 0.0, 1.0, 2, tr("D: "), QString(), tr("Duty cycle to sample at"));
    mDutyBox->setSingleStep(0.05);
    mDutyBox->setValue(0.3);
    mErpmBox = detectFocBox(
        group, "erpmBox", 0.0, 100000.0, 1, tr("α: "), tr(" ERPM/s"),
        tr("<html><head/><body><p>ERPM/sec to ramp up the motor in openloop mode with.</p></body></html>"));
    mErpmBox->setSingleStep(10.0);
    mErpmBox->setValue(2000.0);
    grid->addWidget(mCurrentBox, 1, 0);
    grid->addWidget(mDutyBox, 1, 1);
    grid->addWidget(mErpmBox, 1, 2);
    grid->addWidget(detectFocLabel(group, "label_2", tr("← For λ")), 1, 4);

    mResistanceBox
        = detectFocResultBox(group, "resistanceBox", 0.0, 100000.0, 2, tr("R: "), tr(" mΩ"), tr("Motor resistance"));
    mInductanceBox
        = detectFocResultBox(group, "inductanceBox", 0.0, 100000.0, 2, tr("L: "), tr(" µH"), tr("Motor inductance"));
    mInductanceDiffBox
        = detectFocResultBox(group, "inductanceDiffBox", 0.0, 999999.0, 2, tr("Lq-Ld: "), tr(" µH"), QString());
    mLambdaBox = detectFocResultBox(group, "lambdaBox", 0.0, 100.0, 3, tr("λ: "), tr(" mWb"), tr("Motor flux linkage"));
    grid->addWidget(mResistanceBox, 2, 0);
    grid->addWidget(mInductanceBox, 2, 1);
    grid->addWidget(mInductanceDiffBox, 2, 2);
    grid->addWidget(mLambdaBox, 2, 3);
    grid->addWidget(detectFocLabel(group, "label", tr("← Param")), 2, 4);

    auto *calcKpKiButton = detectFocButton(group, "calcKpKiButton", "icons/Calculator-96.png",
                                           tr("Calculate KP and KI (requires R and L)"));
    mTcBox = detectFocBox(group, "tcBox", 0.0, 100000.0, 1, tr("T: "), tr(" µS"),
                          tr("Time constant for calculating KP and KI"));
    mTcBox->setSingleStep(100.0);
    mTcBox->setValue(500.0);
    mKpBox = detectFocResultBox(group, "kpBox", 0.0, 1000.0, 4, tr("KP: "), QString(), tr("Current control KP"));
    mKiBox = detectFocResultBox(group, "kiBox", 0.0, 100000.0, 2, tr("KI: "), QString(), tr("Current control KI"));
    grid->addWidget(calcKpKiButton, 3, 0);
    grid->addWidget(mTcBox, 3, 1);
    grid->addWidget(mKpBox, 3, 2);
    grid->addWidget(mKiBox, 3, 3);
    grid->addWidget(detectFocLabel(group, "label_3", tr("← Calc")), 3, 4);

    auto *calcGainButton = detectFocButton(group, "calcGainButton", "icons/Calculator-96.png",
                                           tr("Calculate Observer Gain (requires λ)"));
    mObsGainBox = detectFocResultBox(group, "obsGainBox", 0.0, 10000.0, 2, tr("Observer Gain (x1M): "), QString(),
                                     tr("Observer gain"));
    auto *calcApplyLocalButton = detectFocButton(group, "calcApplyLocalButton", "icons/Calculator-96.png",
                                                 tr("Calculate KP, KI and Observer Gain from the entered settings and "
                                                    "the time constant, and apply them."),
                                                 tr("Calc Apply Old"));
    grid->addWidget(calcGainButton, 4, 0);
    grid->addWidget(mObsGainBox, 4, 1, 1, 2);
    grid->addWidget(calcApplyLocalButton, 4, 3);
    grid->addWidget(detectFocLabel(group, "label_4", tr("← Calc")), 4, 4);

    auto *encoderRow = new QHBoxLayout;
    mEncOffsetBox = detectFocResultBox(group, "encOffsetBox", -1.0, 360.0, 1, tr("Offset: "), QString(), QString());
    // -1 stands for nothing detected, because 0 is a valid offset. The range has to reach down to
    // -1, and the value must be set explicitly since the box would otherwise stay at 0 and count
    // as detected.
    mEncOffsetBox->setValue(-1.0);
    mEncRatioBox = detectFocResultBox(group, "encRatioBox", -1.0, 100000.0, 1, tr("Ratio: "), QString(), QString());
    mEncRatioBox->setValue(-1.0);
    mEncInvertedBox = new QComboBox(group);
    mEncInvertedBox->setObjectName(QStringLiteral("encInvertedBox"));
    // The item order matters: index 0 is not inverted and index 1 inverted, as
    // encoderParamReceived and applyEncoder assume.
    mEncInvertedBox->addItem(tr("Not Inverted"));
    mEncInvertedBox->addItem(tr("Inverted"));
    auto *encApplyButton = detectFocButton(group, "encApplyButton", nullptr, QString(), tr("Apply Encoder"));
    encoderRow->addWidget(detectFocLabel(group, "label_5", tr("Encoder")));
    encoderRow->addWidget(mEncOffsetBox, 1);
    encoderRow->addWidget(mEncRatioBox, 1);
    encoderRow->addWidget(mEncInvertedBox, 1);
    encoderRow->addWidget(encApplyButton, 1);
    grid->addLayout(encoderRow, 5, 0, 1, 5);

    connect(helpButton, &QPushButton::clicked, this, &DetectFoc::on_helpButton_clicked);
    connect(rlButton, &QPushButton::clicked, this, &DetectFoc::on_rlButton_clicked);
    connect(lambdaButton, &QPushButton::clicked, this, &DetectFoc::on_lambdaButton_clicked);
    connect(applyAllButton, &QPushButton::clicked, this, &DetectFoc::on_applyAllButton_clicked);
    connect(calcKpKiButton, &QPushButton::clicked, this, &DetectFoc::on_calcKpKiButton_clicked);
    connect(calcGainButton, &QPushButton::clicked, this, &DetectFoc::on_calcGainButton_clicked);
    connect(calcApplyLocalButton, &QPushButton::clicked, this, &DetectFoc::on_calcApplyLocalButton_clicked);
    connect(encApplyButton, &QPushButton::clicked, this, &DetectFoc::on_encApplyButton_clicked);

    // Run last, when all the result boxes exist: it paints them as not yet valid and gives the two
    // validity flags their first values.
    updateBoxStyles();
}

void DetectFoc::setKelb(BoardSession *kelb)
{
    // One connection per board: a second setKelb must not make one reply
    // count twice.
    if (mKelb && mKelb != kelb) {
        // Both sources of the old board are cut off, its replies and its configuration changes, so
        // that neither can still alter the boxes.
        disconnect(mKelb->commands(), nullptr, this, nullptr);
        disconnect(mKelb->mcConfig(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (!mKelb) {
        return;
    }
    Commands *commands = mKelb->commands();
    connect(commands, &Commands::motorRLReceived, this, &DetectFoc::motorRLReceived, Qt::UniqueConnection);
    connect(commands, &Commands::motorLinkageReceived, this, &DetectFoc::motorLinkageReceived, Qt::UniqueConnection);
    connect(commands, &Commands::encoderParamReceived, this, &DetectFoc::encoderParamReceived, Qt::UniqueConnection);
    // Keeps the starting current in step when the current limit changes later; the line below
    // covers the value at the moment of attaching.
    connect(mKelb->mcConfig(), &ConfigParams::paramChangedDouble, this, &DetectFoc::paramChangedDouble,
            Qt::UniqueConnection);
    // One third of the motor current limit: a limit of 60 A gives a starting current of 20 A.
    mCurrentBox->setValue(mKelb->mcConfig()->getParamDouble(QStringLiteral("l_current_max")) / 3.0);
}

// Colours each result box green or red by its value and derives the validity flags from the same
// tests. The encoder buttons rely on mEncoderValuesOk, so this must run after any change to the
// boxes.
void DetectFoc::updateBoxStyles()
{
    const QString good = QStringLiteral("color: rgb(255, 255, 255);background-color: rgb(95,140,95)");
    const QString bad = QStringLiteral("color: rgb(255, 255, 255);background-color: rgb(140,37,37);");
    auto style = [&](QDoubleSpinBox *box, bool ok) {
        // The selector uses the object name, which limits the colours to that one box; a box
        // without a name would not be matched.
        box->setStyleSheet(QStringLiteral("#%1 {%2}").arg(box->objectName(), ok ? good : bad));
        return ok;
    };
    // The tiny threshold is a test for zero on a double. These boxes show two to four decimals, so
    // the smallest value they can hold above zero is far larger than it.
    const bool r = style(mResistanceBox, mResistanceBox->value() > 1e-10);
    const bool l = style(mInductanceBox, mInductanceBox->value() > 1e-10);
    // The inductance difference is coloured but its result is not kept: on_applyAllButton_clicked
    // accepts a difference of 0.
    style(mInductanceDiffBox, mInductanceDiffBox->value() > 1e-10);
    const bool lambda = style(mLambdaBox, mLambdaBox->value() > 1e-10);
    const bool gain = style(mObsGainBox, mObsGainBox->value() > 1e-10);
    const bool kp = style(mKpBox, mKpBox->value() > 1e-10);
    const bool ki = style(mKiBox, mKiBox->value() > 1e-10);
    // Offset and ratio use another test than the rest, since only the negative start value means
    // that nothing was detected.
    const bool offset = style(mEncOffsetBox, mEncOffsetBox->value() >= 0.0);
    const bool ratio = style(mEncRatioBox, mEncRatioBox->value() >= 0.0);
    mAllValuesOk = r && l && lambda && gain && kp && ki;
    mEncoderValuesOk = offset && ratio;
}

// Reports a closed connection to the user and returns false. It uses mKelb unchecked, so callers
// test the pointer first.
bool DetectFoc::linkOpen()
{
    if (mKelb->isPortConnected()) {
        return true;
    }
    AskUser::current()->critical(this, tr("Connection Error"), tr("The KELB is not connected. Please connect it."));
    return false;
}

bool DetectFoc::askBeforeMotorRuns(const QString &title, const QString &text)
{
    // Current flows or the motor spins: Enter or Escape on the question
    // must not start it.
    return AskUser::current()->question(this, AskUser::Icon::Warning, title, text, AskUser::Ok | AskUser::Cancel,
                                        AskUser::Cancel)
        == AskUser::Ok;
}

// Requests live values and returns the motor temperature from the first set that arrives. If none
// comes within the time limit the result stays 0.0, which motorRLReceived treats as no reading.
// mKelb must not be null.
double DetectFoc::motorTemperatureNow()
{
    double temp = 0.0;
    Commands *commands = mKelb->commands();
    SignalWait::waitFor(
        commands, &Commands::valuesReceived, kDetectFocValuesWaitMs,
        [&temp](const MC_VALUES &values, uint) {
            temp = values.temp_motor;
            // Returning true accepts this set of values and ends the wait.
            return true;
        },
        [commands]() { commands->getValues(); });
    return temp;
}

// Takes the reply to measureRL, fills the R and L boxes, then derives KP and KI and notes the
// motor temperature. A failed measurement leaves the earlier numbers in the boxes.
void DetectFoc::motorRLReceived(double r, double l, double ld_lq_diff)
{
    // Replies that this widget did not request are ignored. The flag is lowered before any message
    // box opens, so a repeated reply during that time is ignored too.
    if (!mAwaitingResult) {
        return;
    }
    mAwaitingResult = false;

    // Only both values near zero mean failure; a single zero is let through here and reported by
    // on_calcKpKiButton_clicked.
    if (r < 1e-9 && l < 1e-9) {
        mKelb->emitStatusMessage(tr("Bad FOC Detection Result Received"), false);
        AskUser::current()->critical(this, tr("Bad Detection Result"),
                                     tr("Could not measure the motor resistance and inductance."));
    } else {
        mKelb->emitStatusMessage(tr("FOC Detection Result Received"), true);
        // Resistance arrives in ohms and is shown in milliohms, so 0.015 becomes 15.00. Inductance
        // and its difference already come in the microhenries shown and are not scaled.
        mResistanceBox->setValue(r * 1000.0);
        mInductanceBox->setValue(l);
        mInductanceDiffBox->setValue(ld_lq_diff);
        // The old gains are cleared first: if the calculation below stops because R or L is 0, no
        // gains from an earlier motor stay beside the new measurement.
        mKpBox->setValue(0.0);
        mKiBox->setValue(0.0);
        on_calcKpKiButton_clicked();
        const double temp = motorTemperatureNow();
        // A reading of 1.0 or less, including the 0.0 of a timeout, becomes -100, which
        // on_applyAllButton_clicked recognises as unknown. 25.0 is kept as it is, while 0.5 turns
        // into -100.
        mMotorTempAtMeasurement = temp > 1.0 ? temp : -100.0;
    }
    mApplied = false;
    updateBoxStyles();
}

// Takes the reply to measureLinkageOpenloop, using the same waiting flag as the R and L
// measurement, and derives the observer gain from it.
void DetectFoc::motorLinkageReceived(double flux_linkage)
{
    if (!mAwaitingResult) {
        return;
    }
    mAwaitingResult = false;

    if (flux_linkage < 1e-9) {
        mKelb->emitStatusMessage(tr("Bad FOC Detection Result Received"), false);
        AskUser::current()->critical(this, tr("Bad Detection Result"),
                                     tr("Could not measure the flux linkage properly. Adjust the start parameters "
                                        "according to the help text and try again."));
    } else {
        mKelb->emitStatusMessage(tr("FOC Detection Result Received"), true);
        // Webers to milliwebers: 0.012 is shown as 12.000.
        mLambdaBox->setValue(flux_linkage * 1000.0);
        // Cleared before the calculation so that a stale gain cannot remain if the calculation
        // stops early.
        mObsGainBox->setValue(0.0);
        on_calcGainButton_clicked();
    }
    mApplied = false;
    updateBoxStyles();
}

// Fills the encoder boxes from a detection reply. It does not look at the waiting flag, because
// none of the buttons here sends an encoder request of its own; any such reply is taken over.
void DetectFoc::encoderParamReceived(ENCODER_DETECT_RES res)
{
    mEncOffsetBox->setValue(res.offset);
    mEncRatioBox->setValue(res.ratio);
    mEncInvertedBox->setCurrentIndex(res.inverted ? 1 : 0);
    // Refreshes mEncoderValuesOk, without which Apply Encoder would go on refusing the new values.
    updateBoxStyles();
}

void DetectFoc::paramChangedDouble(QObject *src, QString name, double newParam)
{
    Q_UNUSED(src)
    if (name == QLatin1String("l_current_max")) {
        mCurrentBox->setValue(newParam / 3.0);
    }
}

void DetectFoc::on_rlButton_clicked()
{
    // The pointer test has to come first, since linkOpen uses the session.
    if (!mKelb || !linkOpen()) {
        return;
    }
    if (!askBeforeMotorRuns(tr("Measure R & L"),
                            tr("When measuring R & L the motor is going to make some noises, but not rotate. These "
                               "noises are completely normal, so don't unplug anything unless you see smoke."))
        || !mKelb) {
        return;
    }
    mKelb->commands()->measureRL();
    mAwaitingResult = true;
}

// Starts the flux linkage measurement in one of two ways, chosen by the current box: with current
// the board spins the motor itself, at zero current the motor must be turned from outside.
void DetectFoc::on_lambdaButton_clicked()
{
    if (!mKelb || !linkOpen()) {
        return;
    }
    QString text;
    // The box has two decimals, so this separates 0.00 from 0.01 A and above.
    if (mCurrentBox->value() > 0.001) {
        // The active run is refused without a measured R. The passive one goes on, and then passes
        // 0 for R.
        if (mResistanceBox->value() < 1e-10) {
            AskUser::current()->critical(this, tr("Measure Error"), tr("R is 0. Please measure it first."));
            return;
        }
        text = tr("<font color=\"red\">Warning: </font>This is going to spin up the motor. Make sure that nothing is "
                  "in the way.");
    } else {
        text = tr("As the current is 0 this is going to perform passive flux linkage measurement. Make sure that "
                  "the motor is driven externally.");
    }
    if (!askBeforeMotorRuns(tr("Warning"), text) || !mKelb) {
        return;
    }
    // Resistance goes from milliohms to ohms and inductance from microhenries to henries: 15.00
    // and 7.00 are sent as 0.015 and 0.000007.
    mKelb->commands()->measureLinkageOpenloop(mCurrentBox->value(), mErpmBox->value(), mDutyBox->value(),
                                              mResistanceBox->value() / 1000.0, mInductanceBox->value() / 1000000.0);
    mAwaitingResult = true;
}

void DetectFoc::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_foc_detect"), false);
    }
}

// Writes the measured values, then the gains worked out from them, and finally the encoder values
// if there are any. Everything needed is checked before the first write, so a missing measurement
// leaves the configuration untouched.
void DetectFoc::on_applyAllButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // r and lambda are converted to ohms and webers here, while l and lq_ld stay in microhenries
    // until they are written below.
    const double r = mResistanceBox->value() / 1000.0;
    const double l = mInductanceBox->value();
    const double lq_ld = mInductanceDiffBox->value();
    const double lambda = mLambdaBox->value() / 1000.0;
    QString missing;
    // Only the first gap is named, in the order in which the measurements are made.
    if (r < 1e-10) {
        missing = tr("R is 0. Please measure it first.");
    } else if (l < 1e-10) {
        missing = tr("L is 0. Please measure it first.");
    } else if (lambda < 1e-10) {
        missing = tr("λ is 0. Please measure it first.");
    }
    if (!missing.isEmpty()) {
        AskUser::current()->critical(this, tr("Apply Error"), missing);
        return;
    }

    ConfigParams *mc = mKelb->mcConfig();
    mc->updateParamDouble(QStringLiteral("foc_motor_r"), r);
    mc->updateParamDouble(QStringLiteral("foc_motor_l"), l / 1000000.0);
    mc->updateParamDouble(QStringLiteral("foc_motor_ld_lq_diff"), lq_ld / 1000000.0);
    mc->updateParamDouble(QStringLiteral("foc_motor_flux_linkage"), lambda);
    mKelb->emitStatusMessage(tr("R, L and λ applied"), true);

    // Passes for a real reading and fails for the -100 that motorRLReceived stores when there was
    // none; the base temperature parameter then keeps its value.
    if (mMotorTempAtMeasurement > -10.0) {
        mc->updateParamDouble(QStringLiteral("foc_temp_comp_base_temp"), mMotorTempAtMeasurement);
        mKelb->emitStatusMessage(tr("Temp comp base temp applied"), true);
    }

    // The gains are recalculated because the time constant may have been edited since the
    // measurement. This has to precede the writes below, which read the gain boxes; R, L and λ
    // were checked above, so neither slot stops on a missing one.
    on_calcKpKiButton_clicked();
    on_calcGainButton_clicked();

    mc->updateParamDouble(QStringLiteral("foc_current_kp"), mKpBox->value());
    mc->updateParamDouble(QStringLiteral("foc_current_ki"), mKiBox->value());
    // The box holds the gain in millions: 10.00 is written as 10000000.
    mc->updateParamDouble(QStringLiteral("foc_observer_gain"), mObsGainBox->value() * 1000000.0);
    mKelb->emitStatusMessage(tr("KP, KI and Observer Gain Applied"), true);
    // Set after the calculation slots, as each of them resets the flag to false.
    mApplied = true;

    if (mEncoderValuesOk) {
        applyEncoder();
    }
}

// Derives the current controller gains from the boxes: KP is L divided by the time constant and KI
// is R divided by it. With L 7 µH, R 15 mΩ and 500 µs, KP is 0.000007 / 0.0005 = 0.014 and KI is
// 0.015 / 0.0005 = 30. It only fills boxes; writing is left to on_applyAllButton_clicked.
void DetectFoc::on_calcKpKiButton_clicked()
{
    // Lowered first so that each early return leaves it false; it is raised only after both gains
    // are set.
    mCalcOk = false;
    const double r = mResistanceBox->value() / 1000.0;
    if (r < 1e-10) {
        AskUser::current()->critical(this, tr("Calculate Error"), tr("R is 0. Please measure it first."));
        return;
    }
    if (mInductanceBox->value() < 1e-10) {
        AskUser::current()->critical(this, tr("Calculate Error"), tr("L is 0. Please measure it first."));
        return;
    }
    const double tc = mTcBox->value() * 1e-6;
    mKpBox->setValue((mInductanceBox->value() / 1000000.0) / tc);
    mKiBox->setValue(r / tc);
    mApplied = false;
    mCalcOk = true;
    updateBoxStyles();
}

// Derives the observer gain as 0.001 / λ², in millions, from the flux linkage box. For 12 mWb that
// is 0.001 / 0.000144 = 6.944, which the box rounds to 6.94.
void DetectFoc::on_calcGainButton_clicked()
{
    mCalcOk = false;
    const double lambda = mLambdaBox->value() / 1000.0;
    if (lambda < 1e-10) {
        AskUser::current()->critical(this, tr("Calculate Error"), tr("λ is 0. Please measure it first."));
        return;
    }
    mObsGainBox->setValue(0.001 / (lambda * lambda));
    mApplied = false;
    mCalcOk = true;
    updateBoxStyles();
}

// Recalculates the gains from the R, L and λ already in the configuration, taking only the time
// constant from the boxes. The result boxes are neither read nor changed. No motor runs, so Yes is
// the default answer here, unlike in the measurement questions.
void DetectFoc::on_calcApplyLocalButton_clicked()
{
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Information, tr("Calculate"),
        tr("This is going to calculate KP, KI and the observer gain from the old settings and the time constant, "
           "and apply them. This is useful for manually entering parameters, of for changing time constant without "
           "running detection. Do you want to proceed?"),
        AskUser::Yes | AskUser::No, AskUser::Yes);
    if (answer != AskUser::Yes || !mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    // Microseconds to seconds: 500 becomes 0.0005.
    const double tc = mTcBox->value() * 1e-6;
    // Configuration values are in henries, ohms and webers, so they need no scaling, unlike the
    // numbers in the boxes.
    const double l = mc->getParamDouble(QStringLiteral("foc_motor_l"));
    const double r = mc->getParamDouble(QStringLiteral("foc_motor_r"));
    const double lambda = mc->getParamDouble(QStringLiteral("foc_motor_flux_linkage"));
    // Gains worked out from a zero would be zero or infinite: a motor run on
    // them is out of control, so nothing is written.
    QString missing;
    if (r < 1e-10) {
        missing = tr("R is 0. Please measure it first.");
    } else if (l < 1e-10) {
        missing = tr("L is 0. Please measure it first.");
    } else if (lambda < 1e-10) {
        missing = tr("λ is 0. Please measure it first.");
    } else if (tc < 1e-10) {
        missing = tr("The time constant is 0.");
    }
    if (!missing.isEmpty()) {
        AskUser::current()->critical(this, tr("Calculate Error"), missing);
        return;
    }
    mc->updateParamDouble(QStringLiteral("foc_current_kp"), l / tc);
    mc->updateParamDouble(QStringLiteral("foc_current_ki"), r / tc);
    // The same formula as in on_calcGainButton_clicked, scaled from millions at once and so not
    // rounded by a box: 0.012 Wb gives about 6944444, where the way through the box gives 6940000.
    mc->updateParamDouble(QStringLiteral("foc_observer_gain"), 0.001 / (lambda * lambda) * 1000000.0);
    mKelb->emitStatusMessage(tr("KP, KI and Observer Gain Applied"), true);
}

// Applies the encoder values alone, without needing R, L or λ. Missing values are reported even
// when no session is set.
void DetectFoc::on_encApplyButton_clicked()
{
    if (!mEncoderValuesOk) {
        AskUser::current()->critical(this, tr("Apply Encoder Error"),
                                     tr("Please run flux linkage (FW 6.06+) or encoder detection first."));
        return;
    }
    if (mKelb) {
        applyEncoder();
    }
}

// Writes the three encoder parameters from the boxes. Callers must have checked mEncoderValuesOk,
// or the start value -1 would be written, and that mKelb is not null.
void DetectFoc::applyEncoder()
{
    ConfigParams *mc = mKelb->mcConfig();
    mc->updateParamDouble(QStringLiteral("foc_encoder_offset"), mEncOffsetBox->value());
    mc->updateParamDouble(QStringLiteral("foc_encoder_ratio"), mEncRatioBox->value());
    // Read from the list rather than from the reply, so a direction the user picked by hand after
    // detection is the one applied.
    mc->updateParamBool(QStringLiteral("foc_encoder_inverted"), mEncInvertedBox->currentIndex() != 0);
    mKelb->emitStatusMessage(tr("Encoder Parameters Applied"), true);
}
