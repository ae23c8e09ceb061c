/*
 * Shows a controller's inputs live and lets the user write recorded ranges back to it. HwInputs
 * does the reading and hands over its state as QVariantMaps; the widgets here hold no readings of
 * their own apart from a copy of the node list last drawn. Control runs in a loop: a button or box
 * calls a slot of HwInputs, HwInputs emits updated(), and refresh() redraws the widgets from the
 * maps. Showing and hiding the page switches the reading on and off. The maps are read by string
 * key, so a key must be spelled the same here as in HwInputs; a missing one shows as 0, empty or
 * false rather than failing.
 */
#include "pagehwinputs.h"

#include "askuser.h"
#include "displaypercentage.h"
#include "hwinputs.h"
#include "themecolors.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTableWidget>

namespace {

// Fixed notation keeps the number of decimals constant, so a live value does not change width as
// trailing zeros come and go: 1.5 with three decimals gives "1.500".
QString hwPageFixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Whether two node lists show the same; a node's age is not shown, so it
// changes nothing.
bool hwPageSameNodes(const QVariantList &a, const QVariantList &b)
{
    // With unequal lengths ruled out first, the loop can use one index for both lists.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QVariantMap ma = a.at(i).toMap();
        const QVariantMap mb = b.at(i).toMap();
        if (ma.size() != mb.size()) {
            return false;
        }
        // QMap iterates in key order, so two maps of equal size can be walked in step: equal maps
        // meet the same key at each position, and the first differing key proves them different.
        // The size check above also keeps ib from running past its end, which the loop condition
        // does not test.
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key()) {
                return false;
            }
            // Nested values such as the pins and outs lists are compared whole by QVariant, so a
            // change in one pin's voltage counts. The age is ignored only at the top level of a
            // node; without that exception a node whose age alone moves on would force a rebuild
            // of the table.
            if (ia.key() != QLatin1String("ageMs") && ia.value() != ib.value()) {
                return false;
            }
        }
    }
    return true;
}

// Stands in for text the device has not supplied, so that a caption such as "Control type:" is not
// left with nothing behind it.
QString hwPageOrDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

DisplayPercentage *hwPageBar(const QString &name, QWidget *parent)
{
    auto *bar = new DisplayPercentage(parent);
    bar->setObjectName(name);
    bar->setMinimumHeight(26);
    return bar;
}

QPushButton *hwPageButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// Turns one "rec" map into a line of text, shared by both ADC channels and the PPM input. With min
// 0.82, rest 0.85, max 3.3, unit V and two decimals it gives "Recorded: min 0.82, rest 0.85, max
// 3.30 V". Being a free function it has no tr() of its own, hence the explicit translation
// context.
QString formatRecorded(const QVariantMap &rec, const QString &unit, int decimals)
{
    // Until "have" is set the three numbers mean nothing; printing them would show zeros that look
    // like a recorded range.
    if (!rec.value(QStringLiteral("have")).toBool()) {
        return QCoreApplication::translate("QObject", "Recorded: nothing yet");
    }
    return QCoreApplication::translate("QObject", "Recorded: min %1, rest %2, max %3 %4")
        .arg(hwPageFixed(rec.value(QStringLiteral("min")).toDouble(), decimals),
             hwPageFixed(rec.value(QStringLiteral("rest")).toDouble(), decimals),
             hwPageFixed(rec.value(QStringLiteral("max")).toDouble(), decimals), unit);
}

// Builds all the widgets, then connects HwInputs, then draws once. That order matters: refresh()
// writes to nearly every member widget without a null check, so it must not run before the last of
// them exists. HwInputs is created in the initialiser list because the button connections below
// need it, and as a child of the page it is deleted with it.
PageHwInputs::PageHwInputs(QWidget *parent)
    : QWidget(parent)
    , mInputs(new HwInputs(this))
{
    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("hwInputsScroll"));
    // Lets the body follow the width of the view, so the word-wrapped labels reflow and the rest
    // is reached by scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pageLayout->addWidget(scroll);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("hwInputsBody"));
    scroll->setWidget(body);
    auto *grid = new QGridLayout(body);
    grid->addWidget(makeLabel(QStringLiteral("hwInputsIntro"),
                              tr("Live readings of the connected controller's inputs, and of the Brelon IO nodes on "
                                 "its bus. Reading runs while this page is shown."),
                              body),
                    0, 0, 1, 2);

    const QString orange = QStringLiteral("color: %1;").arg(ThemeColors::getAppHexColor(QStringLiteral("orange")));

    // Throttle and brake.
    auto *adcGroup = new QGroupBox(tr("Throttle and brake (ADC app)"), body);
    adcGroup->setObjectName(QStringLiteral("adcGroup"));
    auto *adcGrid = new QGridLayout(adcGroup);
    mAdcApp = makeLabel(QStringLiteral("adcApp"), {}, adcGroup);
    adcGrid->addWidget(mAdcApp, 0, 0, 1, 3);
    adcGrid->addWidget(makeLabel(QStringLiteral("adc1Title"), tr("ADC1"), adcGroup), 1, 0);
    mAdc1Value = makeLabel(QStringLiteral("adc1Value"), {}, adcGroup);
    adcGrid->addWidget(mAdc1Value, 1, 1);
    mAdc1Bar = hwPageBar(QStringLiteral("adc1Bar"), adcGroup);
    adcGrid->addWidget(mAdc1Bar, 1, 2);
    mAdc1Conf = makeLabel(QStringLiteral("adc1Conf"), {}, adcGroup);
    adcGrid->addWidget(mAdc1Conf, 2, 1, 1, 2);
    mAdc1Rec = makeLabel(QStringLiteral("adc1Rec"), {}, adcGroup);
    adcGrid->addWidget(mAdc1Rec, 3, 1, 1, 2);
    adcGrid->addWidget(makeLabel(QStringLiteral("adc2Title"), tr("ADC2"), adcGroup), 4, 0);
    mAdc2Value = makeLabel(QStringLiteral("adc2Value"), {}, adcGroup);
    adcGrid->addWidget(mAdc2Value, 4, 1);
    mAdc2Bar = hwPageBar(QStringLiteral("adc2Bar"), adcGroup);
    adcGrid->addWidget(mAdc2Bar, 4, 2);
    mAdc2Conf = makeLabel(QStringLiteral("adc2Conf"), {}, adcGroup);
    adcGrid->addWidget(mAdc2Conf, 5, 1, 1, 2);
    mAdc2Rec = makeLabel(QStringLiteral("adc2Rec"), {}, adcGroup);
    adcGrid->addWidget(mAdc2Rec, 6, 1, 1, 2);
    mAdcNote = makeLabel(QStringLiteral("adcNote"), {}, adcGroup);
    mAdcNote->setStyleSheet(orange);
    adcGrid->addWidget(mAdcNote, 7, 0, 1, 3);
    auto *adcButtons = new QHBoxLayout;
    auto *resetButton = hwPageButton(QStringLiteral("resetRecordingButton"), tr("Record again"), adcGroup);
    resetButton->setToolTip(tr("Forget the range seen. Leave the levers at rest when pressing: the next reading is "
                               "taken as rest."));
    auto *applyAdc1Button = hwPageButton(QStringLiteral("applyAdc1Button"), tr("Set ADC1 from range"), adcGroup);
    auto *applyAdc2Button = hwPageButton(QStringLiteral("applyAdc2Button"), tr("Set ADC2 from range"), adcGroup);
    auto *guardButton = hwPageButton(QStringLiteral("readGuardButton"), tr("Throttle guard"), adcGroup);
    guardButton->setToolTip(tr("Asks the firmware's throttle_status: guard state, faults, and the lowest and highest "
                               "it has seen."));
    adcButtons->addWidget(resetButton);
    adcButtons->addWidget(applyAdc1Button);
    adcButtons->addWidget(applyAdc2Button);
    adcButtons->addWidget(guardButton);
    adcButtons->addStretch();
    adcGrid->addLayout(adcButtons, 8, 0, 1, 3);
    mGuardLabel = makeLabel(QStringLiteral("guardLabel"), {}, adcGroup);
    adcGrid->addWidget(mGuardLabel, 9, 0, 1, 3);
    mApplyResult = makeLabel(QStringLiteral("applyResult"), {}, adcGroup);
    adcGrid->addWidget(mApplyResult, 10, 0, 1, 3);
    adcGrid->addWidget(makeLabel(QStringLiteral("adcOverrideNote"),
                                 tr("When a package drives the ADC app (app-adc-override, as Sorna VOR does with "
                                    "Brelon IO nodes) these are the values it feeds in, not the pins; the firmware "
                                    "does not say whether it does."),
                                 adcGroup),
                       11, 0, 1, 3);
    // The bar column takes the spare width; titles and voltages keep the width they need.
    adcGrid->setColumnStretch(2, 1);
    grid->addWidget(adcGroup, 1, 0);

    // Goes straight to HwInputs with no step in between; the recorded lines change at the next
    // refresh().
    connect(resetButton, &QPushButton::clicked, mInputs, &HwInputs::resetRecording);
    // The apply calls return an error text that is empty on success, which showApplyResult() turns
    // into the message below the buttons.
    connect(applyAdc1Button, &QPushButton::clicked, this,
            [this]() { showApplyResult(tr("ADC1"), mInputs->applyAdc1()); });
    connect(applyAdc2Button, &QPushButton::clicked, this,
            [this]() { showApplyResult(tr("ADC2"), mInputs->applyAdc2()); });
    connect(guardButton, &QPushButton::clicked, mInputs, &HwInputs::readGuard);

    // PPM, kill switch and status.
    auto *leftBox = new QVBoxLayout;
    auto *ppmGroup = new QGroupBox(tr("PPM input"), body);
    ppmGroup->setObjectName(QStringLiteral("ppmGroup"));
    auto *ppmGrid = new QGridLayout(ppmGroup);
    mPpmValue = makeLabel(QStringLiteral("ppmValue"), {}, ppmGroup);
    ppmGrid->addWidget(mPpmValue, 0, 0);
    mPpmBar = hwPageBar(QStringLiteral("ppmBar"), ppmGroup);
    // The PPM bar is dual for good, whereas refreshThrottle() sets that of ADC1 anew at each
    // refresh from the configuration.
    mPpmBar->setDual(true);
    ppmGrid->addWidget(mPpmBar, 0, 1);
    mPpmConf = makeLabel(QStringLiteral("ppmConf"), {}, ppmGroup);
    ppmGrid->addWidget(mPpmConf, 1, 0, 1, 2);
    mPpmRec = makeLabel(QStringLiteral("ppmRec"), {}, ppmGroup);
    ppmGrid->addWidget(mPpmRec, 2, 0, 1, 2);
    mPpmNote = makeLabel(QStringLiteral("ppmNote"), {}, ppmGroup);
    mPpmNote->setStyleSheet(orange);
    ppmGrid->addWidget(mPpmNote, 3, 0, 1, 2);
    auto *applyPpmButton = hwPageButton(QStringLiteral("applyPpmButton"), tr("Set PPM from range"), ppmGroup);
    ppmGrid->addWidget(applyPpmButton, 4, 0);
    ppmGrid->setColumnStretch(1, 1);
    // The result appears in the label of the throttle group, which the ADC and PPM buttons share.
    // That is why each message starts with the name of the input it belongs to, and why a later
    // press replaces the earlier result.
    connect(applyPpmButton, &QPushButton::clicked, this, [this]() { showApplyResult(tr("PPM"), mInputs->applyPpm()); });
    leftBox->addWidget(ppmGroup);
    auto *killGroup = new QGroupBox(tr("Kill switch and status"), body);
    killGroup->setObjectName(QStringLiteral("killGroup"));
    auto *killBox = new QVBoxLayout(killGroup);
    mKillLabel = makeLabel(QStringLiteral("killLabel"), {}, killGroup);
    mStatusLabel = makeLabel(QStringLiteral("statusLabel"), {}, killGroup);
    killBox->addWidget(mKillLabel);
    killBox->addWidget(mStatusLabel);
    leftBox->addWidget(killGroup);
    leftBox->addStretch();
    grid->addLayout(leftBox, 2, 0);

    // Halls and encoder.
    auto *hallGroup = new QGroupBox(tr("Hall sensors"), body);
    hallGroup->setObjectName(QStringLiteral("hallGroup"));
    auto *hallBox = new QVBoxLayout(hallGroup);
    mHallReadBox = new QCheckBox(tr("Read halls (REPL, bench only)"), hallGroup);
    mHallReadBox->setObjectName(QStringLiteral("hallReadBox"));
    mHallReadBox->setToolTip(tr("Sends (raw-hall 1) to the LispBM REPL about twice a second, the most the firmware "
                                "takes. Each command pauses the controller's scripts briefly, and starts LispBM if it "
                                "is stopped."));
    hallBox->addWidget(mHallReadBox);
    auto *ledRow = new QHBoxLayout;
    for (int n = 1; n <= 3; ++n) {
        QLabel *led = makeLabel(QStringLiteral("hallLed%1").arg(n), tr("H%1").arg(n), hallGroup);
        led->setAlignment(Qt::AlignCenter);
        led->setMinimumSize(48, 32);
        // The sensors are numbered from 1 on screen and in the object names, but stored from 0: H1
        // is at index 0 and H3 at index 2. refreshRest() uses the same shift.
        mHallLeds[size_t(n - 1)] = led;
        ledRow->addWidget(led);
    }
    mHallState = makeLabel(QStringLiteral("hallState"), {}, hallGroup);
    ledRow->addWidget(mHallState, 1);
    hallBox->addLayout(ledRow);
    hallBox->addWidget(makeLabel(QStringLiteral("hallHelp"),
                                 tr("Turn the wheel slowly by hand. Each step should change one sensor; all six "
                                    "states should come round."),
                                 hallGroup));
    mHallSeq = makeLabel(QStringLiteral("hallSeq"), {}, hallGroup);
    QFont mono = mHallSeq->font();
    mono.setFamily(QStringLiteral("monospace"));
    mHallSeq->setFont(mono);
    hallBox->addWidget(mHallSeq);
    mHallVerdict = makeLabel(QStringLiteral("hallVerdict"), {}, hallGroup);
    hallBox->addWidget(mHallVerdict);
    auto *hallReset = hwPageButton(QStringLiteral("hallResetButton"), tr("Start over"), hallGroup);
    hallBox->addWidget(hallReset, 0, Qt::AlignLeft);
    connect(mHallReadBox, &QCheckBox::toggled, this, &PageHwInputs::onHallReadToggled);
    connect(hallReset, &QPushButton::clicked, mInputs, &HwInputs::resetHall);
    mEncoderReadBox = new QCheckBox(tr("Stream the encoder angle"), hallGroup);
    mEncoderReadBox->setObjectName(QStringLiteral("encoderReadBox"));
    hallBox->addWidget(mEncoderReadBox);
    mEncoderLabel = makeLabel(QStringLiteral("encoderLabel"), {}, hallGroup);
    hallBox->addWidget(mEncoderLabel);
    hallBox->addStretch();
    // The encoder box acts on HwInputs at once, while the hall box above goes through a slot of
    // the page that asks the user first.
    connect(mEncoderReadBox, &QCheckBox::toggled, mInputs, &HwInputs::setEncoderReading);
    // Spans grid rows 1 and 2, so the hall group stands beside both the throttle group in row 1
    // and the PPM and kill switch boxes in row 2. The node group then takes the full width in row
    // 3, and the empty row 4 absorbs spare height.
    grid->addWidget(hallGroup, 1, 1, 2, 1);

    // CAN IO nodes.
    auto *nodeGroup = new QGroupBox(tr("CAN IO nodes (Brelon IO package)"), body);
    nodeGroup->setObjectName(QStringLiteral("nodeGroup"));
    auto *nodeBox = new QVBoxLayout(nodeGroup);
    auto *idRow = new QHBoxLayout;
    idRow->addWidget(makeLabel(QStringLiteral("nodeIdsTitle"), tr("Node CAN IDs"), nodeGroup));
    mNodeIdsEdit = new QLineEdit(nodeGroup);
    mNodeIdsEdit->setObjectName(QStringLiteral("nodeIdsEdit"));
    mNodeIdsEdit->setPlaceholderText(tr("e.g. 12 13"));
    idRow->addWidget(mNodeIdsEdit, 1);
    mFindNodesButton = hwPageButton(QStringLiteral("findNodesButton"), tr("Find Brelons"), nodeGroup);
    mFindNodesButton->setToolTip(tr("Asks every device on the CAN bus for its hardware and adds the Brelons."));
    idRow->addWidget(mFindNodesButton);
    nodeBox->addLayout(idRow);
    mNodeTable = new QTableWidget(0, 6, nodeGroup);
    mNodeTable->setObjectName(QStringLiteral("nodeTable"));
    mNodeTable->setHorizontalHeaderLabels(
        {tr("CAN ID"), tr("Node"), tr("Pin"), tr("Function"), tr("Volts"), tr("Reading")});
    // The first five columns fit their contents; the sixth, which holds the readings and the
    // longer output summary, gets what is left.
    for (int c = 0; c < 5; ++c) {
        mNodeTable->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    mNodeTable->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
    mNodeTable->verticalHeader()->hide();
    mNodeTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mNodeTable->setMinimumHeight(220);
    nodeBox->addWidget(mNodeTable);
    mNodeStatus = makeLabel(QStringLiteral("nodeStatus"), {}, nodeGroup);
    nodeBox->addWidget(mNodeStatus);
    grid->addWidget(nodeGroup, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);

    // editingFinished comes on Return or when the field loses focus, so half-typed ids are not
    // passed on with each keystroke.
    connect(mNodeIdsEdit, &QLineEdit::editingFinished, this, [this]() { mInputs->setNodeIds(mNodeIdsEdit->text()); });
    connect(mFindNodesButton, &QPushButton::clicked, this, &PageHwInputs::onFindNodes);
    connect(mInputs, &HwInputs::updated, this, &PageHwInputs::refresh);
    // The labels for readings were created empty; this first call gives them their "no reading"
    // texts before any signal arrives.
    refresh();
}

// Used for fixed captions and live values alike. The text can be selected with the mouse so that
// readings can be copied, and the object name lets a label be found by name.
QLabel *PageHwInputs::makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The session is handed on and not kept here; HwInputs alone works with it. The refresh follows at
// once, so the page does not wait for the next updated() signal to reflect the change.
void PageHwInputs::setKelb(BoardSession *kelb)
{
    mInputs->setKelb(kelb);
    refresh();
}

// Tied to visibility, so that another page being in front stops the traffic to the controller.
// hideEvent() is the counterpart, and the two must stay paired.
void PageHwInputs::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    mInputs->setActive(true);
}

void PageHwInputs::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    mInputs->setActive(false);
}

// An empty error means success. Text in error is shown as it came, behind the name of the input,
// for example "ADC1: " followed by the reason.
void PageHwInputs::showApplyResult(const QString &what, const QString &error)
{
    if (!error.isEmpty()) {
        mApplyResult->setText(tr("%1: %2").arg(what, error));
    } else {
        mApplyResult->setText(tr("%1: range written to the controller.").arg(what));
    }
}

// Each query runs on the controller's script engine and starts a stopped
// script, so the user agrees to it first.
void PageHwInputs::onHallReadToggled(bool on)
{
    // Only switching on needs consent; switching off goes straight to setHallReading(false).
    if (on) {
        const AskUser::Button answer = AskUser::current()->question(
            this, AskUser::Icon::Question, tr("Read halls"),
            tr("Reading the halls sends (raw-hall 1) to the controller's LispBM REPL about twice a second. Each "
               "query pauses its scripts briefly, and starts LispBM if it is stopped. Use this on the bench only. "
               "Read the halls?"),
            AskUser::Yes | AskUser::No, AskUser::No);
        // The last argument above makes No the default answer, and anything but Yes counts as a
        // refusal. The box is already ticked at this point and has to be cleared again. The
        // blocker keeps that from calling this slot a second time, and HwInputs is left untouched
        // since it was never told to start.
        if (answer != AskUser::Yes) {
            const QSignalBlocker block(mHallReadBox);
            mHallReadBox->setChecked(false);
            return;
        }
    }
    mInputs->setHallReading(on);
}

void PageHwInputs::onFindNodes()
{
    // Disabled for the length of the search, so that a second click cannot start another one while
    // findNodes() has yet to return its count.
    mFindNodesButton->setEnabled(false);
    const int found = mInputs->findNodes();
    mFindNodesButton->setEnabled(true);
    // Written after the search, so the count replaces any text that a refresh during the call may
    // have put there. It stays until a redraw of the node table has problems or the entry hint to
    // show.
    mNodeStatus->setText(tr("%1 Brelon(s) found on the bus.").arg(found));
}

// Creates the item of a cell on first use and reuses it afterwards, so redrawing the table does
// not rebuild its items or lose the selection. The table owns each item once it is set.
void PageHwInputs::setNodeCell(int row, int column, const QString &text, bool warn)
{
    QTableWidgetItem *item = mNodeTable->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        mNodeTable->setItem(row, column, item);
    }
    if (item->text() != text) {
        item->setText(text);
    }
    if (warn) {
        item->setForeground(QBrush(ThemeColors::getAppQColor(QStringLiteral("orange"))));
    } else {
        // Clearing the role returns the cell to the table's normal text colour. It is needed
        // because the item is reused: without it a cell that once carried a warning would stay
        // orange after the fault has gone.
        item->setData(Qt::ForegroundRole, QVariant());
    }
}

// Redraws everything from the current state of HwInputs and may be called at any time once the
// constructor has built the widgets. The node table comes last, inside refreshRest(), since that
// part can return early.
void PageHwInputs::refresh()
{
    refreshThrottle();
    refreshRest();
}

// Fills the throttle group from two maps: adc(), with one nested map per channel, and guard(). The
// configured and recorded lines are written whether or not a live reading exists; only the
// voltages and bars depend on "known".
void PageHwInputs::refreshThrottle()
{
    const QVariantMap adc = mInputs->adc();
    const QVariantMap ch1 = adc.value(QStringLiteral("ch1")).toMap();
    const QVariantMap ch2 = adc.value(QStringLiteral("ch2")).toMap();
    const bool known = adc.value(QStringLiteral("known")).toBool();
    const bool center = adc.value(QStringLiteral("center")).toBool();
    // A key that is absent converts to 0, so a configuration not yet read shows as "0.00" instead
    // of leaving a gap in the text.
    auto num = [](const QVariantMap &m, const char *key, int decimals) {
        return hwPageFixed(m.value(QLatin1String(key)).toDouble(), decimals);
    };

    mAdcApp->setText(tr("App to use: %1    Control type: %2")
                         .arg(hwPageOrDash(adc.value(QStringLiteral("app")).toString()),
                              hwPageOrDash(adc.value(QStringLiteral("ctrlType")).toString())));
    // Only ADC1 can have a centre position, according to the control type reported in the map. The
    // same flag decides below whether the centre voltage appears in its configured line.
    mAdc1Bar->setDual(center);
    mAdc2Bar->setDual(false);
    if (known) {
        mAdc1Value->setText(tr("%1 V").arg(num(ch1, "volts", 3)));
        mAdc1Bar->setValue(ch1.value(QStringLiteral("percent")).toDouble());
        mAdc1Bar->setText(tr("%1 %").arg(num(ch1, "percent", 1)));
        mAdc2Value->setText(tr("%1 V").arg(num(ch2, "volts", 3)));
        mAdc2Bar->setValue(ch2.value(QStringLiteral("percent")).toDouble());
        mAdc2Bar->setText(tr("%1 %").arg(num(ch2, "percent", 1)));
    } else {
        // The bars are reset as well as the texts; otherwise the last position would stay visible
        // as if it were still being measured.
        mAdc1Value->setText(QStringLiteral("- V"));
        mAdc2Value->setText(QStringLiteral("- V"));
        mAdc1Bar->setValue(0);
        mAdc1Bar->setText({});
        mAdc2Bar->setValue(0);
        mAdc2Bar->setText({});
    }
    const QString inverted = tr(", inverted");
    // The centre part is built first, with its own comma and space at the end, and then inserted
    // whole. With start 0.9, centre 1.6 and end 2.4 the line begins "start 0.90, center 1.60, end
    // 2.40 V"; without a centre the part is empty and the line reads "start 0.90, end 2.40 V".
    mAdc1Conf->setText(tr("Configured: start %1, %2end %3 V; allowed %4-%5 V%6")
                           .arg(num(ch1, "start", 2), center ? tr("center %1, ").arg(num(ch1, "center", 2)) : QString(),
                                num(ch1, "end", 2), num(ch1, "min", 2), num(ch1, "max", 2),
                                ch1.value(QStringLiteral("inverted")).toBool() ? inverted : QString()));
    mAdc2Conf->setText(tr("Configured: start %1, end %2 V%3")
                           .arg(num(ch2, "start", 2), num(ch2, "end", 2),
                                ch2.value(QStringLiteral("inverted")).toBool() ? inverted : QString()));
    mAdc1Rec->setText(formatRecorded(ch1.value(QStringLiteral("rec")).toMap(), QStringLiteral("V"), 2));
    mAdc2Rec->setText(formatRecorded(ch2.value(QStringLiteral("rec")).toMap(), QStringLiteral("V"), 2));
    const QString note = adc.value(QStringLiteral("note")).toString();
    mAdcNote->setText(note);
    // Hiding the empty label frees its line in the layout, so a note takes up room only while
    // there is one.
    mAdcNote->setVisible(!note.isEmpty());

    const QVariantMap guard = mInputs->guard();
    QString guardText;
    // Three cases: a decoded status, a reply that could not be read as one, and no reply at all.
    // In the last case the text stays empty and the label is hidden, so nothing shows before the
    // user has pressed the button.
    if (guard.value(QStringLiteral("known")).toBool()) {
        // The guard can be known without having seen a voltage yet; dashes then stand in for the
        // range, which would otherwise read as 0.00-0.00 V.
        const bool seen = guard.value(QStringLiteral("seen")).toBool();
        guardText
            = tr("Throttle guard: %1, fault %2; seen %3-%4 V; low %5, high %6, spike %7")
                  .arg(guard.value(QStringLiteral("state")).toString(), guard.value(QStringLiteral("fault")).toString(),
                       seen ? num(guard, "seenMin", 2) : QStringLiteral("-"),
                       seen ? num(guard, "seenMax", 2) : QStringLiteral("-"))
                  .arg(guard.value(QStringLiteral("low")).toInt())
                  .arg(guard.value(QStringLiteral("high")).toInt())
                  .arg(guard.value(QStringLiteral("spike")).toInt());
    } else if (guard.contains(QStringLiteral("reply"))) {
        guardText = tr("Throttle guard: this firmware has no throttle_status (%1)")
                        .arg(guard.value(QStringLiteral("reply")).toString());
    }
    mGuardLabel->setText(guardText);
    mGuardLabel->setVisible(!guardText.isEmpty());
}

// Handles all that lies outside the throttle group. The node table must remain the last section,
// because an unchanged node list ends the function there and code placed after it would be skipped
// on most refreshes.
void PageHwInputs::refreshRest()
{
    auto num = [](const QVariantMap &m, const char *key, int decimals) {
        return hwPageFixed(m.value(QLatin1String(key)).toDouble(), decimals);
    };
    auto text = [](const QVariantMap &m, const char *key) { return m.value(QLatin1String(key)).toString(); };

    // PPM.
    const QVariantMap ppm = mInputs->ppm();
    if (ppm.value(QStringLiteral("known")).toBool()) {
        mPpmValue->setText(tr("%1 ms").arg(num(ppm, "ms", 3)));
        mPpmBar->setValue(ppm.value(QStringLiteral("percent")).toDouble());
        mPpmBar->setText(tr("%1 %").arg(num(ppm, "percent", 1)));
    } else {
        mPpmValue->setText(QStringLiteral("- ms"));
        mPpmBar->setValue(0);
        mPpmBar->setText({});
    }
    mPpmConf->setText(
        tr("Configured: start %1, center %2, end %3 ms (%4)")
            .arg(num(ppm, "start", 3), num(ppm, "center", 3), num(ppm, "end", 3), hwPageOrDash(text(ppm, "ctrlType"))));
    mPpmRec->setText(formatRecorded(ppm.value(QStringLiteral("rec")).toMap(), QStringLiteral("ms"), 3));
    const QString ppmNote = text(ppm, "note");
    mPpmNote->setText(ppmNote);
    mPpmNote->setVisible(!ppmNote.isEmpty());

    // Kill switch and status.
    const QVariantMap safety = mInputs->safety();
    if (safety.value(QStringLiteral("known")).toBool()) {
        const bool kill = safety.value(QStringLiteral("kill")).toBool();
        QString killText = tr("run");
        // An active kill without the kill switch enabled in the configuration is put down to a
        // script, so the user does not look for a fault at a switch that is not in use. The bold
        // tags work because QLabel detects rich text by default.
        if (kill) {
            killText = safety.value(QStringLiteral("killEnabled")).toBool() ? tr("<b>KILL ACTIVE</b>")
                                                                            : tr("<b>KILL ACTIVE</b>, set by a script");
        }
        const QString timeout = safety.value(QStringLiteral("timeout")).toBool() ? tr("<b>timed out</b>") : tr("no");
        mKillLabel->setText(
            tr("Kill switch: %1 (mode %2)    Timeout: %3").arg(killText, text(safety, "killMode"), timeout));
        mStatusLabel->setText(tr("Fault: %1    ERPM: %2    Tachometer: %3")
                                  .arg(hwPageOrDash(text(safety, "fault")))
                                  .arg(num(safety, "rpm", 0))
                                  .arg(safety.value(QStringLiteral("tacho")).toInt()));
    } else {
        // The kill mode is still shown without a status, as it is read from the map independently
        // of "known".
        mKillLabel->setText(tr("Kill switch: - (mode %1)").arg(hwPageOrDash(text(safety, "killMode"))));
        mStatusLabel->setText(tr("No status from this device."));
    }

    // Halls.
    const QVariantMap hall = mInputs->hall();
    const bool hallKnown = hall.value(QStringLiteral("known")).toBool();
    const QVariantList bits = hall.value(QStringLiteral("bits")).toList();
    const QString accent = ThemeColors::getAppHexColor(QStringLiteral("lightAccent"));
    const QString lightText = ThemeColors::getAppHexColor(QStringLiteral("lightText"));
    for (int n = 1; n <= 3; ++n) {
        // A list shorter than three bits counts as 0 for the missing sensors instead of being read
        // out of range.
        const int bit = n <= bits.size() ? bits.at(n - 1).toInt() : 0;
        // Lit needs a valid reading as well as a set bit. For bits 1, 0, 1 the labels H1 and H3
        // are filled and H2 is not; with no reading all three are unfilled and show a dash.
        const bool lit = hallKnown && bit == 1;
        QLabel *led = mHallLeds[size_t(n - 1)];
        const QString style = QStringLiteral("border: 1px solid %1; border-radius: 4px; background: %2; color: %3;")
                                  .arg(accent, lit ? accent : QStringLiteral("transparent"), lightText);
        // Setting a style sheet makes Qt restyle the widget even when the text is the same, so it
        // is done only on a change. The colours are part of the compared string, so a theme change
        // is picked up at the next refresh.
        if (mHallLedStyles[size_t(n - 1)] != style) {
            mHallLedStyles[size_t(n - 1)] = style;
            led->setStyleSheet(style);
        }
        led->setText(QStringLiteral("H%1\n%2").arg(n).arg(hallKnown ? QString::number(bit) : QStringLiteral("-")));
    }
    QString state;
    // The order gives the precedence: not reading hides an old error, an error hides the last
    // known state, and the waiting text is left for a reading that was started but has not
    // answered.
    if (!hall.value(QStringLiteral("reading")).toBool()) {
        state = tr("Not reading.");
    } else if (!text(hall, "error").isEmpty()) {
        state = text(hall, "error");
    } else if (hallKnown) {
        state = tr("State %1 (%2)").arg(hall.value(QStringLiteral("state")).toInt()).arg(text(hall, "bitsText"));
        const int tableValue = hall.value(QStringLiteral("tableValue")).toInt();
        // A negative table value means there is no entry to show, and 255 marks a state the hall
        // table does not map to an angle. The angle itself arrives ready converted in the map.
        if (hall.value(QStringLiteral("table")).toBool() && tableValue >= 0) {
            state += tableValue == 255 ? tr(", hall table: invalid (255)")
                                       : tr(", hall table %1 = %2 deg").arg(tableValue).arg(num(hall, "angle", 0));
        }
    } else {
        state = tr("Waiting for a reading...");
    }
    state += tr("\nSensor mode: %1").arg(hwPageOrDash(text(hall, "sensorMode")));
    mHallState->setText(state);
    mHallSeq->setText(tr("Sequence: %1\nSeen %2 of 6 states, %3 changes, %4 readings")
                          .arg(hall.value(QStringLiteral("recent")).toStringList().join(QStringLiteral(" > ")))
                          .arg(hall.value(QStringLiteral("seenCount")).toLongLong())
                          .arg(hall.value(QStringLiteral("transitions")).toInt())
                          .arg(hall.value(QStringLiteral("readings")).toInt()));
    mHallVerdict->setText(hall.value(QStringLiteral("verdict")).toStringList().join(QLatin1Char('\n')));
    {
        // The box follows HwInputs, which may stop reading without a click. With signals on,
        // ticking it here would run onHallReadToggled() and ask the user for consent in the middle
        // of a refresh.
        const QSignalBlocker block(mHallReadBox);
        mHallReadBox->setChecked(hall.value(QStringLiteral("reading")).toBool());
    }

    // Encoder.
    const QVariantMap enc = mInputs->encoder();
    if (enc.value(QStringLiteral("known")).toBool()) {
        mEncoderLabel->setText(
            tr("Encoder: %1 deg (moved over %2 deg)    Sensor mode: %3, port: %4")
                .arg(num(enc, "deg", 1), num(enc, "span", 1), text(enc, "sensorMode"), text(enc, "port")));
    } else {
        mEncoderLabel->setText(
            tr("Encoder: %1    Sensor mode: %2, port: %3")
                .arg(enc.value(QStringLiteral("reading")).toBool() ? tr("waiting...") : tr("not streaming"),
                     hwPageOrDash(text(enc, "sensorMode")), hwPageOrDash(text(enc, "port"))));
    }

    // Node ids, unless the user is typing them.
    if (!mNodeIdsEdit->hasFocus()) {
        const QString ids = mInputs->nodeIds();
        // Setting equal text again would still move the cursor and drop a selection, so it is
        // avoided.
        if (mNodeIdsEdit->text() != ids) {
            mNodeIdsEdit->setText(ids);
        }
    }

    // Node table, when its readings changed.
    const QVariantList nodes = mInputs->nodes();
    // mNodesShown covers the very first call: an empty node list equals the empty mShownNodes, and
    // without the flag the hint on entering CAN IDs would never be written.
    if (mNodesShown && hwPageSameNodes(nodes, mShownNodes)) {
        return;
    }
    mShownNodes = nodes;
    mNodesShown = true;
    // Five rows a node: four for its pins and one for the summary written after them. With two
    // nodes that makes ten rows, the second node starting at row 5. If the number of pins in a
    // node map changes, this factor has to change with it, as cells beyond the row count are not
    // shown.
    mNodeTable->setRowCount(int(nodes.size()) * 5);
    int row = 0;
    QStringList problems;
    for (const QVariant &nv : nodes) {
        const QVariantMap node = nv.toMap();
        const QString id = QString::number(node.value(QStringLiteral("canId")).toInt());
        const bool heard = node.value(QStringLiteral("heard")).toBool();
        const bool haveStatus = node.value(QStringLiteral("haveStatus")).toBool();
        const QString nodeText = text(node, "nodeText");
        for (const QVariant &pv : node.value(QStringLiteral("pins")).toList()) {
            const QVariantMap pin = pv.toMap();
            setNodeCell(row, 0, id, false);
            setNodeCell(row, 1, nodeText, false);
            setNodeCell(row, 2, text(pin, "pin"), false);
            setNodeCell(row, 3, text(pin, "function"), false);
            // Voltages come with the status, so a node that has answered with only its pin map
            // still shows a dash here. The reading column needs just an answer, and turns orange
            // when the pin reports a fault.
            setNodeCell(row, 4, heard && haveStatus ? num(pin, "volts", 2) : QStringLiteral("-"), false);
            setNodeCell(row, 5, heard ? text(pin, "reading") : tr("not heard"),
                        pin.value(QStringLiteral("fault")).toBool());
            row++;
        }
        QStringList outs;
        for (const QVariant &ov : node.value(QStringLiteral("outs")).toList()) {
            const QVariantMap out = ov.toMap();
            outs << QStringLiteral("%1 %2: %3")
                        .arg(text(out, "pin"), text(out, "function"),
                             out.value(QStringLiteral("on")).toBool() ? QStringLiteral("on") : QStringLiteral("off"));
        }
        // The summary row uses the same columns for other things: the function column carries the
        // node's state and the reading column its outputs. Every cell is written, even the empty
        // one, because the row may have held a pin of another node before.
        setNodeCell(row, 0, id, false);
        setNodeCell(row, 1, nodeText, false);
        setNodeCell(row, 2, tr("Node"), false);
        QString stateText;
        QString summary;
        // The stages a node goes through: no answer, pin map without status, then full status.
        // Only the first is marked as a warning, since the second is a normal step on the way.
        if (!heard) {
            stateText = tr("no answer");
        } else if (!haveStatus) {
            stateText = tr("pin map read, waiting for status");
        } else {
            stateText = tr("brake %1, kill %2, switches %3")
                            .arg(text(node, "brake"), text(node, "kill"), text(node, "switches"));
            summary = node.value(QStringLiteral("haveOuts")).toBool() ? outs.join(QStringLiteral("; "))
                                                                      : tr("output states not reported");
        }
        setNodeCell(row, 3, stateText, !heard);
        setNodeCell(row, 4, QString(), false);
        setNodeCell(row, 5, summary, false);
        row++;
        for (const QString &p : node.value(QStringLiteral("problems")).toStringList()) {
            problems << tr("CAN %1: %2").arg(id, p);
        }
    }

    // Guidance comes first, then problems, one per line with the CAN ID in front.
    if (nodes.isEmpty()) {
        mNodeStatus->setText(tr("Enter the CAN IDs of Brelons running the Brelon IO package, or press Find. Each node "
                                "is asked for its package page's status lines; the Tool cannot see the node frames "
                                "on the bus themselves."));
    } else if (!problems.isEmpty()) {
        mNodeStatus->setText(problems.join(QLatin1Char('\n')));
    } else if (mNodeStatus->text().startsWith(tr("Enter"))) {
        // Only the entry hint is removed, recognised by its first word in the current language.
        // Other text, such as the count from onFindNodes(), is left standing.
        mNodeStatus->clear();
    }
}
