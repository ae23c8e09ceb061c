#pragma once

#include "datatypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class QProcess;

// Asks the check process whether a package description's isCompatible offers
// the package to a board. The description is downloaded code run whenever a
// list is shown, so it never runs in the program: the check process has no
// connection, none of the program's QML types, refuses every network request,
// gets the board record as data and is killed when an answer takes longer
// than the limit. A kept CompatCheck keeps its process for the next question.
class CompatCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLimitMs = 2000;
    // The check process loads Qt and its QML engine before the first question.
    static constexpr int kStartLimitMs = 15000;

    explicit CompatCheck(QObject *parent = nullptr);
    ~CompatCheck() override;

    // Whether the description offers itself to rxp; true when it cannot
    // tell. runOk, when given and the function was reached, says whether it
    // answered; an import outside Qt's own modules, a run stopped at the limit,
    // a check process that died or gave no answer count as not answered.
    bool check(const QString &descQml, const QString &pkgName, const FW_RX_PARAMS &rxp, bool *runOk);

    // Whether every import of qml names one of Qt's own modules.
    static bool importsAllowed(const QString &qml);

    // The program the check process runs (with the worker option); this
    // program itself unless set.
    static void setProgram(const QString &path);
    static QString program();
    // The answer limit of this object; tests shorten it.
    void setLimitMs(int ms) { mLimitMs = ms; }
    // The running check process' id, 0 when none runs.
    qint64 processId() const;

private:
    bool ensureProcess();
    void stopProcess();

    QProcess *mProcess = nullptr;
    int mLimitMs = kLimitMs;
};
