/*
 * Declares motor detection as static functions, so the class holds no state: what a call needs
 * comes in as arguments, the board session first. The two functions that take plain numbers
 * instead of a session return text. Results come back as return values, not through signals.
 */
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QString>

class BoardSession;
// A declaration is enough for a function that returns the type by value; code that calls
// measureEncoderBlocking needs the full definition as well.
struct ENCODER_DETECT_RES;

// Motor detection and the blocking measurements it is made of.
class MotorDetection
{
    // Translations keep the context they were made under.
    Q_DECLARE_TR_FUNCTIONS(Utility)

public:
    static QString detectAllFoc(BoardSession *kelb, bool detect_can, double max_power_loss, double min_current_in,
                                double max_current_in, double openloop_rpm, double sl_erpm);
    static QString detectAllFocKeepingCutoffs(BoardSession *kelb, QList<int> canIds, bool detect_can,
                                              double max_power_loss, double min_current_in, double max_current_in,
                                              double openloop_rpm, double sl_erpm, bool cautious);
    static QString detectCurrentLimitNote(double current);
    static QString detectResultReason(int result, double currentLimit);
    static QList<double> measureRLBlocking(BoardSession *kelb);
    static double measureLinkageOpenloopBlocking(BoardSession *kelb, double current, double erpm_per_sec,
                                                 double low_duty, double resistance, double inductance);
    static QList<int> measureHallFocBlocking(BoardSession *kelb, double current);
    static ENCODER_DETECT_RES measureEncoderBlocking(BoardSession *kelb, double current);
    static bool waitMotorStop(BoardSession *kelb, double erpmTres, int timeoutMs);
};
