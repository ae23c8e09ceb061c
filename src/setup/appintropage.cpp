/*
 * Introduces the wizard and, on Next, prepares the bus for it. With a connected board it requests
 * the app configuration, scans for CAN devices, asks for consent and resets the input settings of
 * the boards found. validatePage() decides whether the page may be left and stores the outcome of
 * the reset, which nextId() then uses together with the state of the link to choose the page.
 */
#include "appintropage.h"

#include "askuser.h"
#include "autoconnectdialog.h"
#include "commands.h"
#include "kelbinterface.h"
#include "multiboardsetup.h"
#include "wizardbusy.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressDialog>

namespace {

// Tested in both validatePage() and nextId(), which must agree: a board that skips the reset there
// has to be sent to page 2 here.
constexpr int kAppConfReadCommand = 17;

// "this Kelb and of the boards with CAN ID 5, 7"
QString appIntroBoardsText(const QList<int> &ids)
{
    // An empty scan result names the connected board alone, so the question does not end in an
    // empty list of ids.
    if (ids.isEmpty()) {
        return AppIntroPage::tr("this Kelb");
    }
    QStringList names;
    for (int id : ids) {
        names << QString::number(id);
    }
    return AppIntroPage::tr("this Kelb and of the boards with CAN ID %1").arg(names.join(QStringLiteral(", ")));
}

}

AppIntroPage::AppIntroPage(KelbInterface *kelb, QWidget *parent)
    : QWizardPage(parent)
    , mKelb(kelb)
{
    setTitle(tr("Kelb® Input Setup Wizard"));
    auto *label = new QLabel(tr("This wizard will help you choose what type of input to use for your Kelb®, and set up "
                                "the apps according to your input.<br><br>To get more information about the parameters "
                                "and tools in the wizard, click on the questionmark next to them."),
                             this);
    label->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

bool AppIntroPage::validatePage()
{
    AskUser *ask = AskUser::current();
    if (!mKelb->isPortConnected()) {
        const auto answer = ask->question(
            this, AskUser::Icon::Information, tr("Connection"),
            tr("You are not connected to the Kelb. Would you like to try to automatically connect?<br><br>"
               "<i>Notice that the USB cable must be plugged in and that the Kelb must be powered for the "
               "connection to work.</i>"),
            AskUser::Yes | AskUser::No, AskUser::Yes, Qt::RichText);
        // After Yes the page stays open even if the connection succeeds, and the next press of
        // Next takes the connected path below. After No the page is left, and nextId() returns 1
        // while the port is still closed.
        if (answer == AskUser::Yes) {
            KelbInterface *kelb = mKelb;
            AutoconnectDialog::autoconnectWithProgressDialog(
                mKelb, [kelb]() { return kelb->autoconnect(); }, this);
            return false;
        }
        return true;
    }

    const Commands *commands = mKelb->commands();
    if (commands->isLimitedMode() && !commands->getLimitedCompatibilityCommands().contains(kAppConfReadCommand)) {
        // The firmware page follows; nothing is read or reset on a board
        // whose app configuration this tool cannot read.
        return true;
    }

    const WizardBusy busy(wizard());
    mKelb->commands()->getAppConf();
    QList<int> found;
    {
        // Minimum and maximum are both 0, which makes Qt show a busy bar instead of a percentage.
        // The enclosing block destroys the dialog before the question below is shown.
        QProgressDialog progress(tr("Scanning CAN-Bus..."), QString(), 0, 0, this,
                                 Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        progress.setWindowModality(Qt::WindowModal);
        progress.show();
        setEnabled(false);
        found = mKelb->scanCan();
        setEnabled(true);
    }
    // The wizard may have been closed during the scan; stopping here keeps the question from
    // appearing and the reset from running.
    if (!wizard()->isVisible()) {
        return false;
    }

    // The reset replaces every input setting on the bus: the user learns
    // which controllers it touches before anything is written.
    const auto answer = ask->question(
        this, AskUser::Icon::Question, tr("Reset Input Settings"),
        tr("The wizard starts by setting the input settings of %1 back to their defaults (the controller ID and the "
           "CAN settings are kept). Do you want to continue?")
            .arg(appIntroBoardsText(found)),
        AskUser::Yes | AskUser::No, AskUser::No);
    // Anything but Yes keeps the user on this page with no reset done, and No is the default
    // button.
    if (answer != AskUser::Yes) {
        return false;
    }

    setEnabled(false);
    // Gets the same list of ids that the question named, so the user has agreed to the boards
    // passed on here.
    mResetOk = MultiBoardSetup::resetInputCan(mKelb, found);
    setEnabled(true);
    // A failed reset does not hold the user here: the result stays in mResetOk, and nextId()
    // answers 2 for it.
    return wizard()->isVisible();
}

int AppIntroPage::nextId() const
{
    // Checked first because a user who declined to connect has had no reset, so mResetOk says
    // nothing about this pass.
    if (!mKelb->isPortConnected()) {
        return 1;
    }
    const Commands *commands = mKelb->commands();
    if (commands->isLimitedMode() && !commands->getLimitedCompatibilityCommands().contains(kAppConfReadCommand)) {
        return 2;
    }
    if (!mResetOk) {
        return 2;
    }
    if (!mKelb->getCanDevsLast().isEmpty()) {
        return 3;
    }
    return 4;
}
