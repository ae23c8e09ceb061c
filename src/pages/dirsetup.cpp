#include "dirsetup.h"

#include "askuser.h"
#include "boardsession.h"
#include "multiboardsetup.h"
#include "themecolors.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace {

const double kDirSetupDuty = 0.1;
const int kDirSetupMs = 2000;

}

DirSetup::DirSetup(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DirSetup"));
    setWindowTitle(tr("Form"));
    resize(543, 359);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto *label
        = new QLabel(tr("Select which KELBs have inverted motor direction. Press the FWD or REV button to try."), this);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName(QStringLiteral("progressBar"));
    mProgressBar->setValue(0);
    mProgressBar->setFormat(QString());
    mRefreshButton = new QPushButton(tr("Refresh"), this);
    mRefreshButton->setObjectName(QStringLiteral("refreshButton"));
    // While a motor turns for a test this is the one live control.
    mStopButton = new QPushButton(tr("Stop"), this);
    mStopButton->setObjectName(QStringLiteral("stopButton"));
    mStopButton->setEnabled(false);
    row->addWidget(mProgressBar);
    row->addWidget(mRefreshButton);
    row->addWidget(mStopButton);
    layout->addLayout(row);

    mKelbArea = new QScrollArea(this);
    mKelbArea->setObjectName(QStringLiteral("kelbArea"));
    mKelbArea->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    mKelbArea->setWidget(contents);
    layout->addWidget(mKelbArea);

    connect(mRefreshButton, &QPushButton::clicked, this, &DirSetup::on_refreshButton_clicked);
    connect(mStopButton, &QPushButton::clicked, this, &DirSetup::stopTest);
}

DirSetup::~DirSetup()
{
    qApp->removeEventFilter(this);
}

void DirSetup::setKelb(BoardSession *kelb)
{
    mKelb = kelb;
}

void DirSetup::on_refreshButton_clicked()
{
    scanBoards(true);
}

void DirSetup::scanBoards(bool scanCan)
{
    if (!mKelb || mBusy) {
        return;
    }
    if (!mKelb->isPortConnected()) {
        if (mList) {
            mKelbArea->takeWidget();
            mList->deleteLater();
            mList = nullptr;
        }
        mKelb->emitMessageDialog(QStringLiteral("Direction Setup"),
                                 QStringLiteral("You are not connected to the KELB. Connect in order to run "
                                                "direction setup."),
                                 false, false);
        return;
    }
    // The rows of the last scan stay in sight but cannot start anything:
    // the bus is being scanned again, and the list is about to be replaced.
    if (mList) {
        mList->setEnabled(false);
    }

    mBusy = true;
    mRefreshButton->setEnabled(false);
    mProgressBar->setRange(0, 0);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("boardList"));
    auto *rows = new QVBoxLayout(list);
    rows->setSpacing(4);
    rows->addWidget(createBoardRow(QStringLiteral("Local KELB"), -1));
    if (scanCan) {
        const QList<int> ids = MultiBoardSetup::scanCanKelbOnly(mKelb);
        for (int id : ids) {
            rows->addWidget(createBoardRow(QStringLiteral("CAN KELB\nID: %1").arg(id), id));
        }
    }
    rows->addStretch();
    // Setting the new list deletes the old one.
    mKelbArea->setWidget(list);
    mList = list;

    mProgressBar->setRange(0, 100);
    mProgressBar->setValue(100);
    mRefreshButton->setEnabled(true);
    mBusy = false;
}

QWidget *DirSetup::createBoardRow(const QString &name, int canId)
{
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);
    frame->setProperty("canId", canId);
    auto *layout = new QHBoxLayout(frame);

    auto *icon = new QLabel(frame);
    icon->setPixmap(
        ThemeColors::getIcon(canId < 0 ? QStringLiteral("icons/Connected-96.png") : QStringLiteral("icons/can_off.png"))
            .scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setMaximumSize(50, 50);
    layout->addWidget(icon);
    layout->addWidget(new QLabel(name, frame));
    layout->addStretch();

    auto *inverted = new QCheckBox(tr("Inverted"), frame);
    inverted->setObjectName(QStringLiteral("invertedBox"));
    // Set from the board before it is connected, so building a row writes
    // nothing.
    inverted->setChecked(MultiBoardSetup::getInvertDirection(mKelb, canId));
    layout->addWidget(inverted);

    auto *buttons = new QWidget(frame);
    auto *buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    auto *fwd = new QPushButton(tr("Fwd"), buttons);
    fwd->setObjectName(QStringLiteral("fwdButton"));
    auto *rev = new QPushButton(tr("Rev"), buttons);
    rev->setObjectName(QStringLiteral("revButton"));
    buttonLayout->addWidget(fwd);
    buttonLayout->addWidget(rev);
    layout->addWidget(buttons);

    connect(fwd, &QPushButton::clicked, this, [this, canId]() { testDirection(canId, kDirSetupDuty); });
    connect(rev, &QPushButton::clicked, this, [this, canId]() { testDirection(canId, -kDirSetupDuty); });
    connect(inverted, &QCheckBox::toggled, this, [this, canId](bool checked) {
        runAction([this, canId, checked]() { MultiBoardSetup::setInvertDirection(mKelb, canId, checked); });
    });
    return frame;
}

void DirSetup::testDirection(int canId, double duty)
{
    if (!mKelb || mBusy) {
        return;
    }
    // The motor spins: Enter or Escape on the question must not start it.
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Warning, tr("Direction Setup"),
        tr("This is going to spin up the motor %1 for %2 seconds. Make sure that nothing is in the way.")
            .arg(duty > 0 ? tr("forwards") : tr("backwards"))
            .arg(kDirSetupMs / 1000),
        AskUser::Ok | AskUser::Cancel, AskUser::Cancel);
    if (answer != AskUser::Ok || !mKelb) {
        return;
    }
    runAction([this, canId, duty]() {
        mTesting = true;
        mStopRequested = false;
        mStopButton->setEnabled(true);
        qApp->installEventFilter(this);
        MultiBoardSetup::testDirection(mKelb, canId, duty, kDirSetupMs, [this]() { return mStopRequested; });
        qApp->removeEventFilter(this);
        mStopButton->setEnabled(false);
        mTesting = false;
    });
}

void DirSetup::stopTest()
{
    if (mTesting) {
        mStopRequested = true;
    }
}

bool DirSetup::eventFilter(QObject *watched, QEvent *event)
{
    // Escape stops the test wherever the focus is.
    if (mTesting && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        stopTest();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DirSetup::runAction(const std::function<void()> &action)
{
    if (mBusy) {
        return;
    }
    mBusy = true;
    mKelbArea->setEnabled(false);
    mRefreshButton->setEnabled(false);
    mProgressBar->setRange(0, 0);
    action();
    mProgressBar->setRange(0, 100);
    mProgressBar->setValue(100);
    mKelbArea->setEnabled(true);
    mRefreshButton->setEnabled(true);
    mBusy = false;
}
