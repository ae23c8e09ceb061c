/*
 * Keeps its timers running all the time and lets each tool-bar switch decide whether a poll tick
 * does anything. A tick with its switch on queues ids in the poll manager, which does the sending
 * at its own pace.
 */
#include "polltimers.h"

#include "boardsession.h"
#include "pollmanager.h"
#include "themecolors.h"

PollTimers::PollTimers(PollManager *pollManager, QObject *parent)
    : QObject(parent)
    , mPollManager(pollManager)
{
    for (int i = 0; i < PollRates::Count; ++i) {
        // A constant made anew in each pass, so every timer's lambda captures its own kind.
        const auto kind = PollRates::Kind(i);
        mSwitches[i].setCheckable(true);
        connect(&mPollTimers[i], &QTimer::timeout, this, [this, kind]() { pollTick(kind); });
        mPollTimers[i].start(PollRates::periodMs(PollRates::timerRate(mSettings, kind)));
    }
    connect(&mConnectionTimer, &QTimer::timeout, this, &PollTimers::refreshConnectionActions);
    mConnectionTimer.start(1000);
    connect(&mPageStateTimer, &QTimer::timeout, this, &PollTimers::savePageStates);
    mPageStateTimer.start(10000);
}

void PollTimers::setKelb(BoardSession *kelb, std::function<bool()> lastPortAvailable)
{
    mKelb = kelb;
    mLastPortAvailable = std::move(lastPortAvailable);
    // The actions start as the link is, not as made until the first tick.
    refreshConnectionActions();
}

void PollTimers::addPageStateSaver(std::function<void()> save)
{
    mPageStateSavers.append(std::move(save));
}

QList<int> PollTimers::idsOf(PollRates::Kind kind)
{
    switch (kind) {
    case PollRates::Realtime:
        return {128, 4, 47};
    case PollRates::App:
        return {32, 33, 31};
    case PollRates::Imu:
        return {65};
    case PollRates::Bms:
        return {96, 4};
    case PollRates::Count:
        break;
    }
    return {};
}

void PollTimers::pollTick(PollRates::Kind kind)
{
    if (!mSwitches[kind].isChecked()) {
        return;
    }
    // At 50 Hz the realtime switch adds three ids every 20 ms, while the manager sends at most one
    // per 10 ms. Its merging of repeated ids keeps the queue short.
    for (int id : idsOf(kind)) {
        mPollManager->pollField(id);
    }
    // Picks up a rate changed in the settings without a restart. With the switch off this is not
    // reached, so the first tick after switching on still comes at the earlier period.
    mPollTimers[kind].setInterval(PollRates::periodMs(PollRates::timerRate(mSettings, kind)));
}

void PollTimers::refreshConnectionActions()
{
    const bool connected = mKelb && mKelb->isPortConnected();
    // The function is optional, and it is asked only while a session is set and its port is
    // closed.
    const bool highlight = mKelb && !connected && mLastPortAvailable && mLastPortAvailable();
    mReconnect.setIcon(QIcon(ThemeColors::getIcon(highlight ? QStringLiteral("icons/Connected-hl-96.png")
                                                            : QStringLiteral("icons/Connected-96.png"))));
    mReconnect.setEnabled(!connected);
    mDisconnect.setEnabled(connected);
}

void PollTimers::savePageStates()
{
    for (const auto &save : mPageStateSavers) {
        save();
    }
}
