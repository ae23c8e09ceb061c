#include "detectfocencoder.h"

#include "askuser.h"
#include "boardsession.h"
#include "commands.h"
#include "configparams.h"
#include "helpdialog.h"
#include "themecolors.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

namespace {

QPushButton *detectEncoderButton(QWidget *parent, const char *name, const char *icon, const QString &tip)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(ThemeColors::getIcon(QString::fromLatin1(icon)));
    b->setToolTip(tip);
    return b;
}

QDoubleSpinBox *detectEncoderResultBox(QWidget *parent, const char *name, double max, const QString &prefix,
                                       const QString &tip)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setReadOnly(true);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setRange(0.0, max);
    b->setDecimals(1);
    b->setValue(0.0);
    b->setPrefix(prefix);
    b->setToolTip(tip);
    return b;
}

}

DetectFocEncoder::DetectFocEncoder(QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(tr("Form"));
    resize(734, 79);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(tr("Detect Encoder"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(group);
    auto *row = new QHBoxLayout(group);

    auto *helpButton = detectEncoderButton(group, "helpButton", "icons/Help-96.png", tr("Show help"));
    mCurrentBox = new QDoubleSpinBox(group);
    mCurrentBox->setObjectName(QStringLiteral("currentBox"));
    mCurrentBox->setRange(0.0, 9999.0);
    mCurrentBox->setDecimals(2);
    mCurrentBox->setValue(10.0);
    mCurrentBox->setPrefix(tr("I: "));
    mCurrentBox->setSuffix(tr(" A"));
    mCurrentBox->setToolTip(tr("Open loop current to turn the motor with"));
    auto *startButton = detectEncoderButton(group, "startButton", "icons/Circled Play-96.png", tr("Start detection"));
    mOffsetBox = detectEncoderResultBox(group, "offsetBox", 360.0, tr("Offset: "), tr("Encoder offset"));
    mRatioBox = detectEncoderResultBox(group, "ratioBox", 100000.0, tr("Ratio: "), tr("Encoder ratio"));
    mInvertedBox = new QComboBox(group);
    mInvertedBox->setObjectName(QStringLiteral("invertedBox"));
    mInvertedBox->addItem(tr("Not Inverted"));
    mInvertedBox->addItem(tr("Inverted"));
    auto *applyButton = detectEncoderButton(group, "applyButton", "icons/Ok-96.png", tr("Apply detection result"));
    applyButton->setIconSize(QSize(45, 16));

    row->addWidget(helpButton);
    row->addWidget(mCurrentBox, 1);
    row->addWidget(startButton);
    row->addWidget(mOffsetBox, 1);
    row->addWidget(mRatioBox, 1);
    row->addWidget(mInvertedBox, 1);
    row->addWidget(applyButton);

    connect(helpButton, &QPushButton::clicked, this, &DetectFocEncoder::on_helpButton_clicked);
    connect(startButton, &QPushButton::clicked, this, &DetectFocEncoder::on_startButton_clicked);
    connect(applyButton, &QPushButton::clicked, this, &DetectFocEncoder::on_applyButton_clicked);
}

void DetectFocEncoder::setKelb(BoardSession *kelb)
{
    if (mKelb && mKelb != kelb) {
        disconnect(mKelb->commands(), nullptr, this, nullptr);
    }
    mKelb = kelb;
    if (mKelb) {
        connect(mKelb->commands(), &Commands::encoderParamReceived, this, &DetectFocEncoder::encoderParamReceived,
                Qt::UniqueConnection);
    }
}

void DetectFocEncoder::encoderParamReceived(ENCODER_DETECT_RES res)
{
    // An offset past 1000 is how a firmware without encoder support answers.
    if (res.offset > 1000.0) {
        mKelb->emitStatusMessage(tr("Encoder not enabled in firmware"), false);
        AskUser::current()->critical(this, QStringLiteral("Error"),
                                     QStringLiteral("Encoder support is not enabled. Enable it in the general "
                                                    "settings."));
        return;
    }
    mKelb->emitStatusMessage(tr("Encoder Result Received"), true);
    mOffsetBox->setValue(res.offset);
    mRatioBox->setValue(res.ratio);
    mInvertedBox->setCurrentIndex(res.inverted ? 1 : 0);
}

void DetectFocEncoder::on_helpButton_clicked()
{
    if (mKelb) {
        HelpDialog::showParamHelp(this, mKelb->infoConfig(), QStringLiteral("help_foc_encoder_detect"), true);
    }
}

void DetectFocEncoder::on_startButton_clicked()
{
    if (!mKelb) {
        return;
    }
    // The motor turns: Enter or Escape on the question must not start it.
    const AskUser::Button answer = AskUser::current()->question(
        this, AskUser::Icon::Warning, tr("Detect FOC Encoder Parameters"),
        tr("This is going to turn the motor slowly. Make sure that nothing is in the way."),
        AskUser::Ok | AskUser::Cancel, AskUser::Cancel);
    if (answer == AskUser::Ok && mKelb) {
        mKelb->commands()->measureEncoder(mCurrentBox->value());
    }
}

void DetectFocEncoder::on_applyButton_clicked()
{
    if (!mKelb) {
        return;
    }
    ConfigParams *mc = mKelb->mcConfig();
    mc->updateParamDouble(QStringLiteral("foc_encoder_offset"), mOffsetBox->value());
    mc->updateParamDouble(QStringLiteral("foc_encoder_ratio"), mRatioBox->value());
    mc->updateParamBool(QStringLiteral("foc_encoder_inverted"), mInvertedBox->currentIndex() != 0);
    mKelb->emitStatusMessage(tr("Encoder Parameters Applied"), true);
}
