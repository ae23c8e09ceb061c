/*
 * Builds the pairing row and runs one pairing attempt at a time against the bound session. A click
 * sends the request, the board's results come back through nrfPairingRes, and a 100 ms timer
 * counts the shown time down. mPairing decides whether a result belongs to a request made here,
 * while mCountdown only drives the label and the start button. After a timeout the user may send
 * the request again from the same place.
 */
#include "nrfpair.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

NrfPair::NrfPair(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("NRF Pairing"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *row = new QHBoxLayout(group);

    auto *helpButton = new QPushButton(group);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Help-96.png")));
    mStartButton = new QPushButton(group);
    mStartButton->setObjectName(QStringLiteral("startButton"));
    mStartButton->setIcon(ThemeColors::getIcon(QStringLiteral("icons/Circled Play-96.png")));
    mStartButton->setToolTip(tr("Start Pairing"));
    mTimeBox = new QDoubleSpinBox(group);
    mTimeBox->setObjectName(QStringLiteral("timeBox"));
    mTimeBox->setDecimals(1);
    mTimeBox->setValue(10.0);
    mTimeBox->setPrefix(tr("Time: "));
    mTimeBox->setSuffix(tr(" s"));
    mTimeBox->setToolTip(tr("Stay in pairing mode for this amount of time"));
    mCountLabel = new QLabel(tr("0"), group);
    mCountLabel->setObjectName(QStringLiteral("countLabel"));
    QFont bold = mCountLabel->font();
    bold.setBold(true);
    mCountLabel->setFont(bold);
    mCountLabel->setFrameShape(QFrame::Box);
    mCountLabel->setAlignment(Qt::AlignCenter);

    row->addWidget(helpButton);
    row->addWidget(mStartButton);
    row->addWidget(mTimeBox);
    row->addWidget(mCountLabel);

    connect(helpButton, &QPushButton::clicked, this, &NrfPair::on_helpButton_clicked);
    connect(mStartButton, &QPushButton::clicked, this, &NrfPair::on_startButton_clicked);

    mTimer = new QTimer(this);
    mTimer->setObjectName(QStringLiteral("countdownTimer"));
    connect(mTimer, &QTimer::timeout, this, &NrfPair::timerSlot);
    // The timer runs as long as the widget lives; a tick does nothing while mCountdown is zero.
    mTimer->start(100);
}

void NrfPair::setKelb(BoardSession *kelb)
{
    // The previous session is still dereferenced here to drop its signals, so it has to be alive
    // when it is replaced or cleared.
    if (mKelb && mKelb != kelb) {
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (mKelb) {
        // The unique connection keeps a second call with the same session from delivering every
        // result twice.
        connect(mKelb->commands(), &Commands::nrfPairingRes, this, &NrfPair::nrfPairingRes, Qt::UniqueConnection);
    }
}

void NrfPair::on_startButton_clicked()
{
    if (!mKelb) {
        return;
    }
    sendPairRequest();
}

// Dereferences mKelb without a test, so callers check it first. Setting mPairing is what lets
// nrfPairingRes act on the results; 10.0 in the box is sent as 10000.
void NrfPair::sendPairRequest()
{
    // Truncated toward zero, as the board is told whole milliseconds.
    mKelb->commands()->pairNrf(int(mTimeBox->value() * 1000.0));
    mPairing = true;
}

void NrfPair::nrfPairingRes(int res)
{
    // Results that arrive while no request from this widget is open, such as one started
    // elsewhere, are ignored.
    if (!mPairing) {
        return;
    }
    switch (res) {
    // Pairing has begun: the countdown starts from the box, and the button stays disabled until a
    // result or the end of the countdown. mPairing remains true so that the final result still
    // gets through.
    case 0:
        mCountdown = mTimeBox->value();
        showCountdown();
        mStartButton->setEnabled(false);
        break;
    case 1:
        mStartButton->setEnabled(true);
        mCountdown = 0.0;
        showCountdown();
        mKelb->emitStatusMessage(tr("Pairing NRF Successful"), true);
        AskUser::current()->information(this, tr("NRF Pairing"), tr("Pairing was successful."));
        mPairing = false;
        break;
    case 2: {
        mStartButton->setEnabled(true);
        mCountdown = 0.0;
        showCountdown();
        mKelb->emitStatusMessage(tr("Pairing NRF Timed Out"), false);
        // Cleared before the question, because a yes calls sendPairRequest, which sets it again;
        // clearing it afterwards would make the retry's results be ignored.
        mPairing = false;
        const AskUser::Button answer = AskUser::current()->question(
            this, AskUser::Icon::Warning, tr("NRF Pairing"),
            tr("Pairing timed out. Make sure to put your device (e.g. NRF nunchuk) in pairing mode before the time "
               "runs out.<br><br>To put the NRF nunchuk in pairing mode, just switch it on using any of the buttons. "
               "Then it will enter pairing mode if it was switched off previously.<br><br>Would you like to try "
               "again?"),
            AskUser::Yes | AskUser::No, AskUser::Yes);
        // mKelb is tested again because setKelb may have cleared it while the question was open.
        if (answer == AskUser::Yes && mKelb) {
            sendPairRequest();
        }
        break;
    }
    default:
        break;
    }
}

void NrfPair::timerSlot()
{
    // Repeated subtraction of 0.1 leaves tiny remainders instead of an exact zero, so anything up
    // to 0.01 counts as finished. From 0.2, the first tick shows 0.1 and the second lands near
    // zero, is set to 0.0 and enables the button. mPairing is left alone, so a result that comes
    // after the countdown is still reported.
    if (mCountdown > 0.01) {
        mCountdown -= 0.1;
        if (mCountdown <= 0.01) {
            mStartButton->setEnabled(true);
            mCountdown = 0.0;
        }
        showCountdown();
    }
}

void NrfPair::showCountdown()
{
    mCountLabel->setText(tr("%1").arg(mCountdown, 0, 'f', 1));
}

void NrfPair::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_nrf_pair"), true);
    }
}
