// The motor steps of the board setup window: detection checked against the
// target motor, and the motor directions set by turning the wheels by hand.
#include "boardsetupwindow.h"

#include "commands.h"
#include "configparams.h"
#include "configwritecheck.h"
#include "kelbinterface.h"
#include "utility.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSlider>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A checked parameter with the unit its measured value is shown in and the
// pieces of the message when it is out of tolerance.
struct BoardSetupCheckedParam
{
    // Key of the parameter, looked up under the same name in the measured and the target
    // configuration.
    const char *name;
    // Scales the measured value for the message only; the tolerance check works on the unscaled
    // values. A foc_motor_r of 0.015 is shown as 15 mOhm.
    double factor;
    const char *suffix;
    // The message is joined as first, controller name, second, third, scaled value, suffix and a
    // full stop, so the spaces at the ends of these pieces matter.
    const char *first;
    const char *second;
    const char *third;
};

// The texts are only marked for translation here and are translated by boardSetupTr when a message
// is built. A further row is checked on each controller without other code changes, provided both
// configurations have the parameter as a double.
const BoardSetupCheckedParam kBoardSetupCheckedParams[] = {
    {"foc_motor_r", 1000.0, QT_TRANSLATE_NOOP("BoardSetupWindow", " mOhm"),
     QT_TRANSLATE_NOOP("BoardSetupWindow", "Motor Resistance of CAN ID "),
     QT_TRANSLATE_NOOP("BoardSetupWindow", " is outside the tolerance for the target value."),
     QT_TRANSLATE_NOOP("BoardSetupWindow", " Check your motors and winding connections. The measured resistance was ")},
    {"foc_motor_l", 1000000.0, QT_TRANSLATE_NOOP("BoardSetupWindow", " uH"),
     QT_TRANSLATE_NOOP("BoardSetupWindow", "Motor Inductance of CAN ID "),
     QT_TRANSLATE_NOOP("BoardSetupWindow", " is outside the tolerance for the target value."),
     QT_TRANSLATE_NOOP("BoardSetupWindow", " Check your motors and winding connections. The measured inductance was ")},
    {"foc_motor_flux_linkage", 1000.0, QT_TRANSLATE_NOOP("BoardSetupWindow", " mWb"),
     QT_TRANSLATE_NOOP("BoardSetupWindow", "Motor Flux Linkage of CAN ID "),
     QT_TRANSLATE_NOOP("BoardSetupWindow", " is outside the tolerance for the target value."),
     QT_TRANSLATE_NOOP("BoardSetupWindow",
                       " Check your motors and winding connections and ensure the motors are "
                       "able to spin freely. The measured flux linkage was ")},
};

QString boardSetupTr(const char *text)
{
    // The context has to equal the one in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing
    // and the source text is shown.
    return QCoreApplication::translate("BoardSetupWindow", text);
}

// The tachometer moved from start to now: counts wrap at 32 bits, so the
// difference is taken modulo 2^32.
qint32 boardSetupTachoMove(qint32 start, qint32 now)
{
    // From 2147483640 to -2147483646 the result is 10, the true move across the wrap. Subtracting
    // the signed values directly would overflow, which is undefined.
    return qint32(quint32(now) - quint32(start));
}

// Percent of the turn that counts as turned far enough, capped at 100.
int boardSetupProgress(qint32 moved)
{
    // Two percent per count, so 50 counts in either direction make 100, the same limit the spin
    // loop tests. A move of -30 gives 60. Widening before doubling keeps large moves from
    // overflowing.
    const qint64 p = std::llabs(2 * qint64(moved));
    return int(std::min<qint64>(p, 100));
}

} // namespace

void BoardSetupWindow::on_motorTolSlider_valueChanged(int value)
{
    // The top of the slider is shown as no limit; tryFOCCalibration treats the same value as a
    // special case when it works out the tolerance.
    if (value >= 100) {
        mMotorTolLabel2->setText(QStringLiteral(" INF "));
    } else {
        mMotorTolLabel2->setText(QStringLiteral("%1%").arg(value, 3));
    }
}

// Compares the motor configuration last read into the connection with the target, so the
// controller in question must have been selected and read beforehand. The tolerance is a fraction
// of the target: with 0.015 and 0.2, a measured 0.019 is outside and 0.017 is inside. A target of
// zero accepts only an exact zero.
bool BoardSetupWindow::mcConfigOutsideParamBounds(const QString &name, double tolerance)
{
    qDebug() << "tolerance" << tolerance;
    const double measured = mKelb->mcConfig()->getParamDouble(name);
    const double target = mTargetMotor->getParamDouble(name);
    return std::fabs(measured - target) > tolerance * target;
}

// Parks the app, writes the target motor file to all controllers, runs detection over them and
// then reads each one back to compare it with the target. The order matters: detection replaces
// values from the file, and the comparison is about what detection found.
bool BoardSetupWindow::tryFOCCalibration()
{
    if (mAborted) {
        return false;
    }
    Commands *commands = mKelb->commands();
    commands->setSendCan(false, -1);
    mKelb->ignoreCanChange(true);
    if (!readAppConfig(5000)) {
        return fail(mMotorDetectionLabel, tr("Failed to read app config during motor setup routine."));
    }

    // Kept for tryAppRestoreAfterMotor, since the next line overwrites it. The app stays at 0
    // through the motor steps until that method or the app steps write another value.
    mSavedAppToUse = mKelb->appConfig()->getParamEnum(QStringLiteral("app_to_use"));
    mKelb->appConfig()->updateParamEnum(QStringLiteral("app_to_use"), 0);
    sleepMs(100);
    if (!waitAck([commands]() { commands->setAppConf(); }, 2000)) {
        return fail(mAppSetupLabel, tr("Failed to write app config during motor routine."));
    }

    if (!mKelb->mcConfig()->loadXml(mMotorFilePath, QStringLiteral("MCConfiguration"))) {
        return fail(mMotorDetectionLabel, tr("motor XML read failed during FOC calibration"));
    }
    // Asked before the first motor write, so a refusal leaves the motor configuration of every
    // controller as it was.
    if (!ConfigWriteCheck::confirm(this, *mKelb->mcConfig())) {
        return fail(mMotorDetectionLabel, tr("Motor configuration not written: its currents were not confirmed"));
    }

    mKelb->ignoreCanChange(true);
    mMotorDetectionLabel->setText(tr("Writing Default Configs"));
    commands->setSendCan(false, -1);
    // The connected controller gets the target configuration first, then each scanned one gets the
    // same values over CAN.
    waitAck([commands]() { commands->setMcconf(false); }, 2000);
    for (const int id : std::as_const(mScanList)) {
        commands->setSendCan(true, id);
        waitAck([commands]() { commands->setMcconf(true); }, 2000);
    }
    mKelb->ignoreCanChange(false);
    commands->setSendCan(false, -1);
    sleepMs(1000);
    if (mAborted) {
        return false;
    }

    mMotorDetectionLabel->setText(tr("Running FOC Detection"));
    const double currentMax = mTargetMotor->getParamDouble(QStringLiteral("l_current_max"));
    const double maxLoss = currentMax * currentMax * mTargetMotor->getParamDouble(QStringLiteral("foc_motor_r"));
    qDebug() << "max loss" << maxLoss;
    const QString detection
        = Utility::detectAllFoc(mKelb, true, maxLoss, mTargetMotor->getParamDouble(QStringLiteral("l_in_current_min")),
                                mTargetMotor->getParamDouble(QStringLiteral("l_in_current_max")),
                                mTargetMotor->getParamDouble(QStringLiteral("foc_openloop_rpm")),
                                mTargetMotor->getParamDouble(QStringLiteral("foc_sl_erpm")));
    if (mAborted) {
        return false;
    }
    if (!detection.startsWith(QStringLiteral("Success!"))) {
        // The detection's own text says why; an empty one means it could not
        // even start.
        return fail(mMotorDetectionLabel, detection.isEmpty() ? tr("Motor detection could not be run.") : detection);
    }

    mMotorDetectionLabel->setText(tr("Checking Detected Values for Accuracy"));
    mKelb->ignoreCanChange(true);
    const int slider = mMotorTolSlider->value();
    // A slider at 20 gives 0.2, a fifth of the target either way. At 100 the factor becomes 10000,
    // so a target of 0.015 accepts readings up to about 150 and the check hardly limits anything.
    const float tolerance = slider >= 100 ? float(slider) * 100.0f : float(slider) / 100.0f;

    // The connected controller comes first as -1, which selectController takes as no CAN
    // forwarding and the messages call Master.
    QList<int> ids{-1};
    ids.append(mScanList);
    for (const int id : std::as_const(ids)) {
        const QString name = id < 0 ? QStringLiteral("Master") : QString::number(id);
        selectController(id);
        readMcConfig(5000);
        if (mAborted) {
            return false;
        }
        // The first parameter out of tolerance ends the whole step, so the message names one
        // controller and one value even if more are off.
        for (const BoardSetupCheckedParam &p : kBoardSetupCheckedParams) {
            const QString param = QString::fromLatin1(p.name);
            if (mcConfigOutsideParamBounds(param, double(tolerance))) {
                const double measured = mKelb->mcConfig()->getParamDouble(param) * p.factor;
                return fail(mMotorDetectionLabel,
                            boardSetupTr(p.first) + name + boardSetupTr(p.second) + boardSetupTr(p.third)
                                + QString::number(measured, 'g', 6) + boardSetupTr(p.suffix) + QLatin1Char('.'));
            }
        }
        // Compared for equality whatever the slider says, so a sensor mode that differs from the
        // target fails even at INF.
        if (mKelb->mcConfig()->getParamEnum(QStringLiteral("foc_sensor_mode"))
            != mTargetMotor->getParamEnum(QStringLiteral("foc_sensor_mode"))) {
            return fail(mMotorDetectionLabel,
                        tr("Motor Sensors of CAN ID ") + name + tr(" does not match the target setting.")
                            + tr(" Ensure that the sensors are plugged in and wired correctly."));
        }
    }

    mKelb->ignoreCanChange(false);
    commands->setSendCan(false, -1);
    mMotorDetectionLabel->setText(tr("Detection Completed Successfully"));
    markLabel(mMotorDetectionLabel, true);
    return true;
}

// Reads a starting tachometer count from each motor controller, polls until every motor has been
// turned far enough by hand, and then writes the direction from the sign of each move.
// controllers, start and now run in parallel: index i means the same motor in all three.
bool BoardSetupWindow::tryMotorDirectionCalibration()
{
    if (mAborted) {
        return false;
    }
    Commands *commands = mKelb->commands();
    const QString baseText = tr("Spin each motor in the forward direction to continue.\n");
    QString text = baseText;
    mKelb->ignoreCanChange(true);

    // Every motor controller on the bus takes part, however many there are.
    QList<int> controllers{-1};
    for (const int id : std::as_const(mScanList)) {
        selectController(id);
        FW_RX_PARAMS params;
        // A device that does not answer within the wait, or answers with another hardware type, is
        // left out instead of failing the step, so other equipment on the bus does not block it.
        if (Utility::getFwVersionBlocking(mKelb, &params, 4000) && params.hwType == HW_TYPE_KELB) {
            controllers.append(id);
        }
        if (mAborted) {
            return false;
        }
    }

    QList<qint32> start;
    for (const int id : std::as_const(controllers)) {
        selectController(id);
        if (!readValues(2000)) {
            return mAborted
                ? false
                : fail(mMotorDirectionLabel, tr("Failed to read tachometer value during motor direction routine."));
        }
        start.append(mLastValues.tachometer);
        text += QStringLiteral("  0% ");
    }
    // Starting from the same counts means a controller whose first poll goes unanswered shows no
    // movement.
    QList<qint32> now = start;

    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("Spin Motors"), text, QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("spinMotorsBox"));
    // The loop still asks whether the box is visible after the user has dismissed it, so closing
    // must not delete it; endBox does that on every way out.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setWindowModality(Qt::WindowModal);
    // Shown without exec, which would block here and keep the polling below from running.
    box->show();
    mKelb->ignoreCanChange(true);

    auto endBox = [box]() {
        box->hide();
        box->deleteLater();
    };

    for (;;) {
        text = baseText;
        bool allTurned = true;
        for (int i = 0; i < controllers.size(); i++) {
            selectController(controllers[i]);
            sleepMs(10);
            // On a missed answer the last known count stays, so progress does not jump back and
            // the controller is simply asked again on the next pass.
            if (readValues(100)) {
                now[i] = mLastValues.tachometer;
            }
            const qint32 moved = boardSetupTachoMove(start[i], now[i]);
            text += tr("motor ") + QString::number(i + 1) + QStringLiteral(": ")
                + QStringLiteral("%1").arg(boardSetupProgress(moved), 3) + QStringLiteral("% ");
            // The move is the net distance from the start, not the path travelled: a motor turned
            // 60 counts forward and 20 back stands at 40 and no longer counts. All motors have to
            // be at 50 or more in the same pass.
            if (std::llabs(qint64(moved)) < 50) {
                allTurned = false;
            }
        }
        box->setText(text);
        // Closing the window is tested first because it ends the step without a message. A
        // dismissed box and a lost port come before allTurned, so a cancel wins even in the pass
        // where the last motor gets there.
        if (mAborted) {
            endBox();
            return false;
        }
        if (!box->isVisible()) {
            endBox();
            return fail(mMotorDirectionLabel, tr("Direction routine canceled by the user."));
        }
        if (!mKelb->isPortConnected()) {
            endBox();
            return fail(mMotorDirectionLabel, tr("Disconnected during direction calibration."));
        }
        if (allTurned) {
            break;
        }
    }

    mKelb->ignoreCanChange(true);
    endBox();

    // Taken from the target so that each controller ends up with these four limits, whatever its
    // configuration holds after detection.
    const double currentMin = mTargetMotor->getParamDouble(QStringLiteral("l_current_min"));
    const double currentMax = mTargetMotor->getParamDouble(QStringLiteral("l_current_max"));
    const double inCurrentMin = mTargetMotor->getParamDouble(QStringLiteral("l_in_current_min"));
    const double inCurrentMax = mTargetMotor->getParamDouble(QStringLiteral("l_in_current_max"));

    for (int i = 0; i < controllers.size(); i++) {
        selectController(controllers[i]);
        sleepMs(100);
        // One configuration object is shared by all controllers, so each is read before it is
        // changed. Otherwise the detected motor values of the previous controller would be written
        // to this one.
        if (!readMcConfig(5000)) {
            return mAborted ? false
                            : fail(mMotorDirectionLabel, tr("Failed to read config during motor direction routine."));
        }
        ConfigParams *mc = mKelb->mcConfig();
        // Only the sign counts here. A start of 1000 and an end of 940 is a move of -60 and sets
        // the flag; a positive move clears it.
        mc->updateParamBool(QStringLiteral("m_invert_direction"), boardSetupTachoMove(start[i], now[i]) < 0);
        mc->updateParamDouble(QStringLiteral("l_current_min"), currentMin);
        mc->updateParamDouble(QStringLiteral("l_current_max"), currentMax);
        mc->updateParamDouble(QStringLiteral("l_in_current_min"), inCurrentMin);
        mc->updateParamDouble(QStringLiteral("l_in_current_max"), inCurrentMax);
        // Asked per controller, after the limits are filled in. A refusal stops here, and
        // controllers earlier in the list keep what was already written to them.
        if (!ConfigWriteCheck::confirm(this, *mc)) {
            return fail(mMotorDirectionLabel, tr("Motor configuration not written: its currents were not confirmed"));
        }
        if (!waitAck([commands]() { commands->setMcconf(false); }, 2000)) {
            return mAborted
                ? false
                : fail(mMotorDirectionLabel, tr("Failed to write config during during motor direction routine."));
        }
    }

    mMotorDirectionLabel->setText(tr("Motor Directions Set"));
    markLabel(mMotorDirectionLabel, true);
    return true;
}
