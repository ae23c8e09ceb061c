/*
 * Reads the three hall lines through the controller's LispBM REPL and keeps the state behind the
 * hall and encoder displays. pollHall() sends a query and counts it as unanswered; onLispPrint()
 * matches the printed answer, clears that count and adds the state to mHallRecord. hall() then
 * merges the record's analysis with the newest state and the live hall table. setEncoderReading()
 * restarts the angle extremes that encoder() reports as a span.
 */
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "hwinputs.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

QList<int> HwInputs::hallTable() const
{
    ConfigParams *mc = mcConf();
    if (!mc) {
        return {};
    }
    QList<int> table;
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("foc_hall_table__%1").arg(i);
        // A partial table is never returned, so hall() can take a size of 8 as proof that states 0
        // to 7 each have an entry.
        if (!mc->hasParam(name)) {
            return {};
        }
        table << mc->getParamInt(name);
    }
    return table;
}

void HwInputs::setHallReading(bool on)
{
    // Setting the same value again must not wipe the recording or a shown error.
    if (on == mHallReading) {
        return;
    }
    mHallReading = on;
    mHallError.clear();
    mHallQueries = 0;
    if (on) {
        mHallRecord.reset(hallTable());
        mLastHallState = -1;
        // pollHall() does not test mActive itself, so this check keeps an inactive object from
        // querying.
        if (mActive) {
            mHallTimer->start();
            pollHall();
        }
    } else {
        mHallTimer->stop();
    }
    emit updated();
}

void HwInputs::resetHall()
{
    mHallRecord.reset(hallTable());
    emit updated();
}

void HwInputs::pollHall()
{
    if (!connected() || !mHallReading) {
        return;
    }
    // Counts queries since the last matched answer: the sixth unanswered call sets the message.
    // Querying goes on, so a late answer still clears it.
    if (mHallQueries >= 5 && mHallError.isEmpty()) {
        mHallError = tr("No answer from the LispBM REPL. Firmware built with Lua has no raw-hall; an Vorarir has no "
                        "hall inputs.");
        emit updated();
    }
    mHallQueries++;
    mCommands->lispSendReplCmd(QStringLiteral("(raw-hall 1)"));
}

void HwInputs::onLispPrint(QString str)
{
    if (!mHallReading) {
        return;
    }
    // Matches a line such as "> (1 0 1)". The first number is bit 0, so this one gives 1 + 0 + 4 =
    // state 5.
    static const QRegularExpression answer(QStringLiteral("^>\\s*\\(\\s*([01])\\s+([01])\\s+([01])\\s*\\)"));
    const QString trimmed = str.trimmed();
    const QRegularExpressionMatch m = answer.match(trimmed);
    if (m.hasMatch()) {
        mLastHallState = m.captured(1).toInt() + 2 * m.captured(2).toInt() + 4 * m.captured(3).toInt();
        mLastHallMs = mClock.elapsed();
        mHallQueries = 0;
        mHallError.clear();
        mHallRecord.add(mLastHallState);
        emit updated();
        return;
    }
    // Text that names the query but holds no three bits is shown as the error, cut to 120
    // characters.
    if (mHallQueries > 0 && str.contains(QLatin1String("raw-hall"))) {
        mHallError = trimmed.left(120);
        emit updated();
    }
}

QVariantMap HwInputs::hall() const
{
    QVariantMap map = mHallRecord.analysis();
    const int state = mLastHallState;
    QVariantList bits;
    for (int n = 0; n < 3; ++n) {
        bits << (state < 0 ? -1 : (state >> n) & 1);
    }
    const QList<int> live = hallTable();
    const int tableValue = state >= 0 && live.size() == 8 ? live.at(state) : -1;
    map.insert(QStringLiteral("reading"), mHallReading);
    // An old answer only turns "known" false; state and bits keep the last reading.
    map.insert(QStringLiteral("known"), state >= 0 && mClock.elapsed() - mLastHallMs < kHallFreshMs);
    map.insert(QStringLiteral("state"), state);
    map.insert(QStringLiteral("bits"), bits);
    map.insert(QStringLiteral("bitsText"), state < 0 ? QStringLiteral("---") : hallBitsText(state));
    map.insert(QStringLiteral("tableValue"), tableValue);
    // A table value of 50 gives 50 * 360 / 200 = 90 degrees. 255 and an unavailable value both
    // give -1.
    map.insert(QStringLiteral("angle"), tableValue == 255 || tableValue < 0 ? -1.0 : tableValue * 360.0 / 200.0);
    map.insert(QStringLiteral("sensorMode"), paramEnumName(false, QStringLiteral("foc_sensor_mode")));
    map.insert(QStringLiteral("error"), mHallError);
    return map;
}

void HwInputs::setEncoderReading(bool on)
{
    if (on == mEncoderReading) {
        return;
    }
    mEncoderReading = on;
    mEncoderHave = false;
    // Inverted extremes, so the first real angle is both below the minimum and above the maximum.
    mEncoderMin = 1e9;
    mEncoderMax = -1e9;
    if (mActive && connected()) {
        sendDetect(on);
    }
    emit updated();
}

QVariantMap HwInputs::encoder() const
{
    return {{QStringLiteral("reading"), mEncoderReading},
            {QStringLiteral("known"), mEncoderHave},
            {QStringLiteral("deg"), mEncoderAngle},
            {QStringLiteral("span"), mEncoderHave ? mEncoderMax - mEncoderMin : 0.0},
            {QStringLiteral("sensorMode"), paramEnumName(false, QStringLiteral("foc_sensor_mode"))},
            {QStringLiteral("port"), paramEnumName(false, QStringLiteral("m_sensor_port_mode"))},
            {QStringLiteral("motorType"), paramEnumName(false, QStringLiteral("motor_type"))}};
}
