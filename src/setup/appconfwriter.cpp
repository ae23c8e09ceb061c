/*
 * Sends the app configuration in three ways: deferred and merged through a zero-interval timer,
 * twice in a row with a wait after each send, or directly from a button. The deferred way belongs
 * to an instance, while the other two are static and keep no state.
 */
#include "appconfwriter.h"

#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "signalwait.h"
#include "themecolors.h"
#include "wizardbusy.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWizard>

namespace {

constexpr int kAppConfAckWaitMs = 2000;

}

AppConfWriter::AppConfWriter(BoardSession *kelb, QObject *parent)
    : QObject(parent)
    , mKelb(kelb)
    , mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    mTimer->setInterval(0);
    connect(mTimer, &QTimer::timeout, this, [this]() { mKelb->commands()->setAppConf(); });
    // Stopping the timer drops a write that was requested but not yet sent.
    connect(mKelb->appConfig(), &ConfigParams::updated, mTimer, &QTimer::stop);
}

void AppConfWriter::request()
{
    if (!mTimer->isActive()) {
        mTimer->start();
    }
}

bool AppConfWriter::pending() const
{
    return mTimer->isActive();
}

bool AppConfWriter::wizardOpen(const QWizard *wizard)
{
    // A closed dialog may be merely hidden rather than deleted, so visibility is checked as well
    // as the pointer.
    return wizard && wizard->isVisible();
}

bool AppConfWriter::writeTwiceAcked(BoardSession *kelb, QWizard *wizard)
{
    // The wizard can be deleted while a wait runs; the guard then turns null instead of dangling.
    QPointer<QWizard> guard(wizard);
    const WizardBusy busy(wizard);
    Commands *commands = kelb->commands();
    for (int i = 0; i < 2; ++i) {
        // The result of the wait is not looked at: after 2000 ms without an acknowledgement the
        // loop goes on, so two silent waits take about 4 seconds and still return true if the
        // wizard is open.
        SignalWait::wait(commands, &Commands::ackReceived, kAppConfAckWaitMs, [commands]() { commands->setAppConf(); });
        if (!guard || !wizardOpen(guard)) {
            return false;
        }
    }
    return true;
}

QPushButton *AppConfWriter::writeButton(BoardSession *kelb, QWidget *parent)
{
    auto *button = new QPushButton(tr(" | Write Configuration To Kelb"), parent);
    button->setObjectName(QStringLiteral("writeButton"));
    button->setIcon(ThemeColors::getIcon(QStringLiteral("icons/app_down.png")));
    button->setIconSize(QSize(24, 24));
    Commands *commands = kelb->commands();
    connect(button, &QPushButton::clicked, commands, [commands]() { commands->setAppConf(); });
    return button;
}
