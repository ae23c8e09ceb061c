#include "detectfochall.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

namespace {

QPushButton *detectHallButton(QWidget *parent, const char *name, const char *icon, const QString &tip)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ThemeColors::getIcon(QString::fromLatin1(icon)));
    b->setToolTip(tip);
    return b;
}

}

DetectFocHall::DetectFocHall(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(456, 114);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("Detect Hall Sensors"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *rows = new QVBoxLayout(group);

    auto *top = new QHBoxLayout;
    auto *helpButton = detectHallButton(group, "helpButton", "icons/Help-96.png", tr("Show help"));
    mCurrentBox = new QDoubleSpinBox(group);
    mCurrentBox->setObjectName(QStringLiteral("currentBox"));
    mCurrentBox->setRange(0.0, 300.0);
    mCurrentBox->setDecimals(2);
    mCurrentBox->setValue(10.0);
    mCurrentBox->setPrefix(tr("I: "));
    mCurrentBox->setSuffix(tr(" A"));
    mCurrentBox->setToolTip(tr("Open loop current to turn the motor with"));
    auto *startButton = detectHallButton(group, "startButton", "icons/Circled Play-96.png", tr("Start detection"));
    auto *applyButton = detectHallButton(group, "applyButton", "icons/Ok-96.png", tr("Apply detection result"));
    applyButton->setIconSize(QSize(45, 16));
    top->addWidget(helpButton);
    top->addWidget(mCurrentBox, 1);
    top->addWidget(startButton);
    top->addWidget(applyButton);
    rows->addLayout(top);

    auto *table = new QHBoxLayout;
    table->setSpacing(0);
    for (int i = 0; i < 8; i++) {
        auto *box = new QSpinBox(group);
        box->setObjectName(QStringLiteral("hall%1Box").arg(i));
        box->setReadOnly(true);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setRange(0, 255);
        box->setValue(0);
        box->setToolTip(tr("Hall table %1 position (0 - 200, 255 = not used)").arg(i));
        table->addWidget(box);
        mHallBoxes.append(box);
    }
    rows->addLayout(table);

    connect(helpButton, &QPushButton::clicked, this, &DetectFocHall::on_helpButton_clicked);
    connect(startButton, &QPushButton::clicked, this, &DetectFocHall::on_startButton_clicked);
    connect(applyButton, &QPushButton::clicked, this, &DetectFocHall::on_applyButton_clicked);
}

void DetectFocHall::setKelb(BoardSession *kelb)
{
    if (mKelb && mKelb != kelb) {
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb->commands(), &Commands::focHallTableReceived, this, &DetectFocHall::focHallTableReceived,
                Qt::UniqueConnection);
    }
}

void DetectFocHall::focHallTableReceived(QList<int> hall_table, int res)
{
    if (res != 0) {
        mKelb->emitStatusMessage(tr("Bad FOC Hall Detection Result Received"), false);
        return;
    }
    mKelb->emitStatusMessage(tr("FOC Hall Result Received"), true);
    for (int i = 0; i < mHallBoxes.size(); i++) {
        mHallBoxes[i]->setValue(hall_table.value(i));
    }
}

void DetectFocHall::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_foc_hall_detect"), true);
    }
}

void DetectFocHall::on_startButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // The motor turns: Enter or Escape on the question must not start it.
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Warning, tr("Detect FOC Hall Sensor Parameters"),
        tr("This is going to turn the motor slowly. Make sure that nothing is in the way."),
        AskUser::Ok | AskUser::Cancel, AskUser::Cancel);
    if (answer == AskUser::Ok && mKelb) {
        mKelb->commands()->measureHallFoc(mCurrentBox->value());
    }
}

void DetectFocHall::on_applyButton_clicked()
{
    if (!mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    for (int i = 0; i < mHallBoxes.size(); i++) {
        mc->updateParamInt(QStringLiteral("foc_hall_table__%1").arg(i), mHallBoxes[i]->value());
    }
    mKelb->emitStatusMessage(tr("Hall Sensor Parameters Applied"), true);
}
