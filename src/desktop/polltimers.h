#pragma once

#include "pollrates.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QAction>

#include <array>
#include <functional>

class BoardSession;
class PollManager;

// The main window's repeating timers: the four poll timers with their tool-bar
// switches, the one-second refresh of the connection actions and the
// ten-second save of the pages' remembered state.
class PollTimers : public QObject
{
    Q_OBJECT

public:
    PollTimers(PollManager *pollManager, QObject *parent = nullptr);

    // lastPortAvailable says whether the last link can be opened again; the
    // reconnect action is highlighted then.
    void setKelb(BoardSession *kelb, std::function<bool()> lastPortAvailable = {});
    // Called every 10 s in the order added.
    void addPageStateSaver(std::function<void()> save);

    QAction *actionRtData() { return &mSwitches[PollRates::Realtime]; }
    QAction *actionRtDataApp() { return &mSwitches[PollRates::App]; }
    QAction *actionIMU() { return &mSwitches[PollRates::Imu]; }
    QAction *actionrtDataBms() { return &mSwitches[PollRates::Bms]; }
    QAction *actionReconnect() { return &mReconnect; }
    QAction *actionDisconnect() { return &mDisconnect; }

    QTimer *pollTimer(PollRates::Kind kind) { return &mPollTimers[kind]; }

    // The ids each poll timer queues, in order.
    static QList<int> idsOf(PollRates::Kind kind);

    void refreshConnectionActions();
    void savePageStates();

private:
    void pollTick(PollRates::Kind kind);

    PollManager *mPollManager;
    BoardSession *mKelb = nullptr;
    std::function<bool()> mLastPortAvailable;
    QSettings mSettings;
    std::array<QTimer, PollRates::Count> mPollTimers;
    std::array<QAction, PollRates::Count> mSwitches;
    QAction mReconnect;
    QAction mDisconnect;
    QTimer mConnectionTimer;
    QTimer mPageStateTimer;
    QList<std::function<void()>> mPageStateSavers;
};
