/*
 * Spins the motor on request, takes the board's answer and copies it into the motor configuration
 * when the user applies it. The run slot sends the request and raises mRequested; the answer comes
 * back through the Commands signal connected in setKelb, and is kept in mResult only while that
 * flag is up. Applying reads mResult rather than the text on screen, so a good answer must have
 * arrived first. Without a session the buttons do nothing.
 */
#include "detectbldc.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

namespace {

QPushButton *detectBldcButton(QWidget *parent, const char *name, const char *icon, const QString &tip)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ThemeColors::getIcon(QString::fromLatin1(icon)));
    b->setToolTip(tip);
    return b;
}

QDoubleSpinBox *detectBldcBox(QWidget *parent, const char *name, const QString &tip)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    b->setToolTip(tip);
    return b;
}

// Turns hall_res into text: 0 is a found table, -1 a failed detection whose entries are still
// listed, -2 and -3 name the feature that rules hall sensors out. Any other code is printed as a
// number, so 5 gives "Unknown hall error: 5".
QString detectBldcHallText(const bldc_detect &param)
{
    QStringList entries;
    for (int i = 0; i < 8; i++) {
        // value() yields a default 0 for an entry that is not there, so a short table still prints
        // eight numbers.
        entries.append(QString::number(param.hall_table.value(i)));
    }
    switch (param.hall_res) {
    case 0:
        return QStringLiteral("Detected hall sensor table:\n%1\n").arg(entries.join(QStringLiteral(", ")));
    case -1:
        return QStringLiteral("Hall sensor detection failed:\n%1\n").arg(entries.join(QStringLiteral(", ")));
    case -2:
        return QStringLiteral("WS2811 enabled. Hall sensors cannot be used.\n");
    case -3:
        return QStringLiteral("Encoder enabled. Hall sensors cannot be used.\n");
    default:
        return QStringLiteral("Unknown hall error: %1\n").arg(param.hall_res);
    }
}

}

DetectBldc::DetectBldc(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("Detect BLDC Parameters"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *row = new QHBoxLayout(group);
    mGrid = new QGridLayout;
    row->addLayout(mGrid);

    auto *helpButton = detectBldcButton(group, "helpButton", "icons/Help-96.png", tr("Show help"));
    auto *runButton = detectBldcButton(group, "runButton", "icons/Circled Play-96.png", tr("Start detection"));
    auto *applyButton = detectBldcButton(group, "applyButton", "icons/Ok-96.png", tr("Apply detection results"));

    mCurrentBox = detectBldcBox(group, "currentBox", tr("Current to use for spinning up the motor"));
    mCurrentBox->setMaximum(100.0);
    mCurrentBox->setValue(5.0);
    mCurrentBox->setPrefix(QStringLiteral("I "));
    mCurrentBox->setSuffix(QStringLiteral(" A"));
    mErpmBox = detectBldcBox(group, "erpmBox", tr("Min ERPM setting for delay commutation mode to use"));
    mErpmBox->setDecimals(1);
    // The maximum has to be raised before the value is set: QDoubleSpinBox starts with an upper
    // limit of 99.99 and would cut 150.0 down to it.
    mErpmBox->setMaximum(100000.0);
    mErpmBox->setValue(150.0);
    mErpmBox->setPrefix(QStringLiteral("ω "));
    mErpmBox->setSuffix(QStringLiteral(" ERPM"));
    mDutyBox = detectBldcBox(group, "dutyBox", tr("Duty cycle to measure BEMF coupling at"));
    mDutyBox->setMaximum(1.0);
    mDutyBox->setSingleStep(0.01);
    mDutyBox->setValue(0.05);
    mDutyBox->setPrefix(QStringLiteral("D: "));

    mGrid->addWidget(helpButton, 0, 0);
    mGrid->addWidget(mCurrentBox, 0, 1);
    mGrid->addWidget(runButton, 1, 0);
    mGrid->addWidget(mErpmBox, 1, 1);
    mGrid->addWidget(applyButton, 2, 0);
    mGrid->addWidget(mDutyBox, 2, 1);

    mResultBrowser = new QTextBrowser(group);
    mResultBrowser->setObjectName(QStringLiteral("resultBrowser"));
    // A provisional height; showEvent replaces it with the height of the button grid.
    mResultBrowser->setMaximumHeight(70);
    row->addWidget(mResultBrowser, 1);

    // The slots carry names that Qt's connectSlotsByName would match to the object names above.
    // They are wired by hand here, so adding that call would run each of them twice per click.
    connect(helpButton, &QPushButton::clicked, this, &DetectBldc::on_helpButton_clicked);
    connect(runButton, &QPushButton::clicked, this, &DetectBldc::on_runButton_clicked);
    connect(applyButton, &QPushButton::clicked, this, &DetectBldc::on_applyButton_clicked);
}

void DetectBldc::setKelb(BoardSession *kelb)
{
    // One connection per board: a second setKelb must not make one answer
    // count twice.
    if (mKelb && mKelb != kelb) {
        // The null signal and slot arguments drop everything the old board's Commands had
        // connected to this widget.
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb->commands(), &Commands::bldcDetectReceived, this, &DetectBldc::bldcDetectReceived,
                Qt::UniqueConnection);
    }
}

void DetectBldc::showEvent(QShowEvent *event)
{
    // The grid's size hint depends on font and style, so it is read at each show, keeping the
    // browser no taller than the controls beside it.
    mResultBrowser->setMaximumHeight(mGrid->sizeHint().height());
    QWidget::showEvent(event);
}

void DetectBldc::bldcDetectReceived(bldc_detect param)
{
    // An answer this widget did not ask for is dropped. Clearing the flag right after lets one
    // request accept one answer.
    if (!mRequested) {
        return;
    }
    mRequested = false;

    // Both figures must be near zero to count as a failure; one small figure alone passes. A
    // failed run leaves mResult and mResultReceived as an earlier run set them.
    if (param.cycle_int_limit < 0.01 && param.bemf_coupling_k < 0.01) {
        mKelb->emitStatusMessage(tr("Bad Detection Result Received"), false);
        mResultBrowser->setText(tr("Detection failed."));
        return;
    }

    mKelb->emitStatusMessage(tr("Detection Result Received"), true);
    mResult = param;
    mResultReceived = true;
    // Only the stored copy is capped, while the text below shows the figure as received: 1200 is
    // displayed as 1200.00 and applied as 900.
    if (mResult.bemf_coupling_k > 900.0) {
        mResult.bemf_coupling_k = 900.0;
    }
    mResultBrowser->setText(QStringLiteral("Detection results:\nIntegrator limit: %1\nBEMF Coupling: %2\n%3")
                                .arg(param.cycle_int_limit, 0, 'f', 2)
                                .arg(param.bemf_coupling_k, 0, 'f', 2)
                                .arg(detectBldcHallText(param)));
}

void DetectBldc::on_runButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // The motor spins: Enter or Escape on the question must not start it.
    const AskUser::Button answer
        = AskUser::current()->question(this, AskUser::Icon::Warning, tr("Detect BLDC Parameters"),
                                       tr("This is going to spin up the motor. Make sure that nothing is in the way."),
                                       AskUser::Ok | AskUser::Cancel, AskUser::Cancel);
    // The session is tested again because setKelb may have been called while the question was
    // open.
    if (answer != AskUser::Ok || !mKelb) {
        return;
    }
    mKelb->commands()->detectMotorParam(mCurrentBox->value(), mErpmBox->value(), mDutyBox->value());
    mRequested = true;
}

void DetectBldc::on_applyButton_clicked()
{
    if (!mKelb) {
        return;
    }
    if (!mResultReceived) {
        AskUser::current()->warning(this, tr("Apply Detection Result"),
                                    tr("Detection result not received. Make sure to run the detection first."));
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    mc->updateParamDouble(QStringLiteral("sl_bemf_coupling_k"), mResult.bemf_coupling_k);
    mc->updateParamDouble(QStringLiteral("sl_cycle_int_limit"), mResult.cycle_int_limit);
    // The hall table is written only when detection found one; with any other code the eight
    // hall_table__0 to hall_table__7 parameters keep their values.
    if (mResult.hall_res == 0) {
        for (int i = 0; i < 8; i++) {
            mc->updateParamInt(QStringLiteral("hall_table__%1").arg(i), mResult.hall_table.value(i));
        }
    }
    mKelb->emitStatusMessage(tr("Detection Result Applied"), true);
}

void DetectBldc::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_bldc_detect"), false);
    }
}
