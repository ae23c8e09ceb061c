#pragma once

// Crash records that boards keep or collect: the report a controller holds
// across resets, and the entries of the reports a board gathered from its
// CAN bus. Plain records: no properties, zero when default-constructed.

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

// A controller's crash report: counters, reset cause, the halt reason and,
// when the board sent them, the Cortex-M registers saved at the fault.
struct CRASH_REPORT
{
    bool stored = false;
    quint32 boots = 0;
    quint32 reset_flags = 0;
    quint32 crash_streak = 0;
    // 0: no crash recorded; 1: a halt, described by halt_reason.
    quint32 crash_type = 0;
    quint32 crash_boot = 0;
    quint32 supply_dips = 0;
    quint32 last_dip_s = 0;
    QString halt_reason;
    // Lower-case hex text.
    QString build_id;

    bool has_regs = false;
    quint32 r0 = 0;
    quint32 r1 = 0;
    quint32 r2 = 0;
    quint32 r3 = 0;
    quint32 r12 = 0;
    quint32 lr = 0;
    quint32 pc = 0;
    quint32 psr = 0;
    quint32 cfsr = 0;
    quint32 hfsr = 0;
    quint32 mmfar = 0;
    quint32 bfar = 0;
    quint32 afsr = 0;
    quint32 shcsr = 0;
};

// One crash report that a board collected from a controller on its CAN bus.
struct CRASH_COLLECTED_ENTRY
{
    int can_id = 0;
    // Stored sealed rather than in clear.
    bool sealed = false;
    int size = 0;
    quint32 collected_at_s = 0;
    // Lower-case hex text of the 8-byte fingerprint.
    QString fingerprint;
};

Q_DECLARE_METATYPE(CRASH_REPORT)
Q_DECLARE_METATYPE(CRASH_COLLECTED_ENTRY)
