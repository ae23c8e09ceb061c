/*
 * Shows the program's settings in a tabbed dialog and stores a choice as soon as its control
 * changes. The form is built first, then its signals are connected, then the stored values are
 * loaded with those signals blocked. Some options belong to the connection object or the ride log
 * instead of the settings store; they are filled in by setKelb, setRideLog and each showing of the
 * dialog. Closing compares the theme and the scale with remembered values, tells the user when a
 * restart is needed, and then remembers the new ones.
 */
#include "preferences.h"

#include "askuser.h"
#include "commands.h"
#include "conversions.h"
#include "kelbinterface.h"
#include "pollrates.h"
#include "themecolors.h"

#include <QtCore/QDir>
#include <QtCore/QMetaMethod>
#include <QtCore/QSignalBlocker>
#include <QtCore/QStandardPaths>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <vector>

namespace {

// Names under which values lie in the user's settings. Renaming one makes the stored value
// unreachable, and the default applies again. A slash puts the key into a group of that name.
const QString kScale = QStringLiteral("app_scale_factor");
const QString kPlotWidth = QStringLiteral("plot_line_width");
const QString kPathRtLog = QStringLiteral("path_rt_log");
const QString kPathScriptIn = QStringLiteral("path_script_input");
const QString kPathScriptOut = QStringLiteral("path_script_output");
const QString kPathLocalLog = QStringLiteral("path_local_log");
const QString kEstop = QStringLiteral("estop_ms");
const QString kUploadEditor = QStringLiteral("scripting/uploadContentEditor");
const QString kReconnectCan = QStringLiteral("reconnectLastCan");
const QString kReduceLisp = QStringLiteral("reduceLisp");
const QString kReplLines = QStringLiteral("scripting/replMaxLines");

template <typename T> T *named(T *w, const char *name)
{
    // Returns the pointer with its own type, so a widget can be created, named and assigned to its
    // member in one expression.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QDoubleSpinBox *rateBox(const char *name, double initial)
{
    auto *box = named(new QDoubleSpinBox, name);
    // The range comes from PollRates, so the box cannot hold a rate that the timers would clamp.
    // One decimal is the least that can show the lower limit of 0.1. The value is set last, when
    // the range is in place.
    box->setRange(PollRates::kMinRate, PollRates::kMaxRate);
    box->setSingleStep(1);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" Hz"));
    box->setValue(initial);
    return box;
}

}

Preferences::Preferences(QWidget *parent)
    : QDialog(parent)
{
    // The order matters. Building sets initial values while nothing is connected, so none of them
    // is written. Loading needs the widgets, and saving at the end records the scale and theme
    // that closeEvent later compares with.
    buildForm();
    connectForm();
    loadSettings();
    saveSettings();
}

Preferences::~Preferences()
{
    // Covers a dialog that is destroyed without having been closed. The widgets are still alive
    // here, because the base class deletes its children after this body has run.
    saveSettings();
}

void Preferences::buildForm()
{
    setWindowTitle(tr("Preferences"));
    auto *tabs = new QTabWidget(this);

    // The pages and controls are created without a parent; adding them to a layout or to the tabs
    // gives them one, and they are deleted along with the dialog.
    auto *ui = new QWidget;
    auto *uiForm = new QFormLayout(ui);
    useImperialBox = named(new QCheckBox(tr("Use Imperial Units")), "useImperialBox");
    loadQmlUiConnectBox = named(new QCheckBox(tr("Load Hardware Qml UI on Connect")), "loadQmlUiConnectBox");
    reconnectCanBox = named(new QCheckBox(tr("Reconnect Last CAN UUID")), "reconnectCanBox");
    darkModeBox = named(new QCheckBox(tr("Dark Mode")), "darkModeBox");
    qmlUiAskBox = named(new QCheckBox(tr("Ask before loading QML UI")), "qmlUiAskBox");
    uiScaleBox = named(new QDoubleSpinBox, "uiScaleBox");
    uiScaleBox->setRange(0.5, 3.0);
    uiScaleBox->setSingleStep(0.1);
    uiScaleBox->setDecimals(2);
    uiPlotWidthBox = named(new QDoubleSpinBox, "uiPlotWidthBox");
    uiPlotWidthBox->setRange(1.0, 10.0);
    uiPlotWidthBox->setSingleStep(1.0);
    uiPlotWidthBox->setDecimals(2);
    showFwUpdateBox = named(new QCheckBox(tr("Show firmware update message")), "showFwUpdateBox");
    estopTimeBox = named(new QSpinBox, "estopTimeBox");
    // The range has to come before the value: a new spin box stops at 99, so setting 5000 first
    // would leave 99.
    estopTimeBox->setRange(0, 65000);
    estopTimeBox->setSingleStep(10);
    estopTimeBox->setSuffix(QStringLiteral(" ms"));
    estopTimeBox->setValue(5000);
    estopTimeBox->setToolTip(tr("Time for which all motor commands stay disabled after the stop button or the "
                                "Escape key was used."));
    updateChannelBox = named(new QComboBox, "updateChannelBox");
    // The position carries the meaning: index 1 is edge and 0 is stable, both in channelIndex and
    // in the handler of this box. A new channel has to be added in all three places.
    updateChannelBox->addItems({tr("Stable"), tr("Edge")});
    appUpdateCheckBox = named(new QCheckBox(tr("Check for a newer Fernwick Tool at startup")), "appUpdateCheckBox");
    // The casts give the braces one element type; with both plain and cast pointers of different
    // classes the list could not be deduced.
    for (QWidget *w : {static_cast<QWidget *>(useImperialBox), static_cast<QWidget *>(loadQmlUiConnectBox),
                       static_cast<QWidget *>(reconnectCanBox), static_cast<QWidget *>(darkModeBox),
                       static_cast<QWidget *>(qmlUiAskBox)}) {
        uiForm->addRow(w);
    }
    uiForm->addRow(tr("UI Scale Factor (restart required)"), uiScaleBox);
    uiForm->addRow(tr("Plot Line Width"), uiPlotWidthBox);
    uiForm->addRow(showFwUpdateBox);
    uiForm->addRow(tr("Emergency Stop Time"), estopTimeBox);
    uiForm->addRow(tr("Download Channel"), updateChannelBox);
    uiForm->addRow(tr("App Updates"), appUpdateCheckBox);
    tabs->addTab(ui, tr("UI"));

    auto *polling = new QWidget;
    auto *pollForm = new QFormLayout(polling);
    // Shows the default until loadSettings puts in the stored rate.
    pollRtDataBox = rateBox("pollRtDataBox", PollRates::defaultRate(PollRates::Realtime));
    pollAppDataBox = rateBox("pollAppDataBox", PollRates::defaultRate(PollRates::App));
    pollImuDataBox = rateBox("pollImuDataBox", PollRates::defaultRate(PollRates::Imu));
    pollBmsDataBox = rateBox("pollBmsDataBox", PollRates::defaultRate(PollRates::Bms));
    pollRestoreButton = named(new QPushButton(tr("Restore Defaults")), "pollRestoreButton");
    pollRestoreButton->setIcon(QIcon(ThemeColors::getIcon(QStringLiteral("icons/Restart-96.png"))));
    pollForm->addRow(tr("RT Data Poll Rate"), pollRtDataBox);
    pollForm->addRow(tr("App Data Poll Rate"), pollAppDataBox);
    pollForm->addRow(tr("IMU Data Poll Rate"), pollImuDataBox);
    pollForm->addRow(tr("BMS Data Poll Rate"), pollBmsDataBox);
    pollForm->addRow(pollRestoreButton);
    tabs->addTab(polling, tr("Data Polling"));

    auto *paths = new QWidget;
    auto *pathForm = new QFormLayout(paths);
    const QIcon folderIcon(ThemeColors::getIcon(QStringLiteral("icons/Open Folder-96.png")));
    // Builds one path row and hands the new widgets back through the two pointer references, so
    // the members are set by the call. Below the edit field sits a label with the folder that the
    // typed text leads to.
    auto pathRow = [&](const char *label, const char *editName, const char *buttonName, QLineEdit *&edit,
                       QToolButton *&button, bool outputTip) {
        edit = named(new QLineEdit, editName);
        button = named(new QToolButton, buttonName);
        button->setIcon(folderIcon);
        if (outputTip) {
            button->setToolTip(tr("Choose output directory"));
        }
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(button);
        // The label's object name comes from the edit field's, for example pathRtLogEditResolved.
        // setObjectName gets a copy, so the temporary byte array may go after this statement.
        auto *resolved = named(new QLabel, (QByteArray(editName) + "Resolved").constData());
        resolved->setTextInteractionFlags(Qt::TextSelectableByMouse);
        resolved->setWordWrap(true);
        auto *column = new QVBoxLayout;
        column->addLayout(row);
        column->addWidget(resolved);
        pathForm->addRow(tr(label), column);
        // Remembered as pairs because loadSettings blocks the edit fields' signals and has to
        // refresh the labels itself.
        mResolvedPaths.append({edit, resolved});
        // The label is also the context object, so the connection ends when the label is deleted.
        // The pointer is captured by value since the lambda outlives this function.
        connect(edit, &QLineEdit::textChanged, resolved,
                [resolved](const QString &text) { resolved->setText(resolvedPathText(text)); });
    };
    pathRow("RT Data Log", "pathRtLogEdit", "pathRtLogChooseButton", pathRtLogEdit, pathRtLogChooseButton, true);
    pathRow("Script Input Files", "pathScriptInputEdit", "pathScriptInputChooseButton", pathScriptInputEdit,
            pathScriptInputChooseButton, true);
    pathRow("Script Output Files", "pathScriptOutputEdit", "pathScriptOutputChooseButton", pathScriptOutputEdit,
            pathScriptOutputChooseButton, true);
    pathRow("Local Logs", "pathLocalLogEdit", "pathLocalLogChooseButton", pathLocalLogEdit, pathLocalLogChooseButton,
            false);
    // Neither ride log control has a key of its own in this dialog. They are connected in
    // setRideLog, and until then changing them has no effect beyond the form.
    rideLogAlwaysBox = named(new QCheckBox(tr("Log every ride while connected")), "rideLogAlwaysBox");
    rideLogAlwaysBox->setToolTip(
        tr("Starts a ride log in the RT Data Log folder whenever Fernwick Tool connects to a controller, and saves "
           "it when the connection ends. A reconnect within a minute carries on in the same log."));
    rideLogCapBox = named(new QSpinBox, "rideLogCapBox");
    rideLogCapBox->setRange(10, 100000);
    rideLogCapBox->setSingleStep(50);
    rideLogCapBox->setSuffix(QStringLiteral(" MiB"));
    rideLogCapBox->setValue(500);
    rideLogCapBox->setToolTip(tr("When the ride logs together pass this, the oldest are deleted. Logs started by "
                                 "hand are never deleted."));
    pathForm->addRow(tr("Ride Logs"), rideLogAlwaysBox);
    pathForm->addRow(tr("Keep Ride Logs Up To"), rideLogCapBox);
    tabs->addTab(paths, tr("Paths"));

    auto *scripting = new QWidget;
    auto *scriptLayout = new QVBoxLayout(scripting);
    auto *uploadGroup = new QGroupBox(tr("Upload/Stream/Run"));
    auto *uploadLayout = new QVBoxLayout(uploadGroup);
    uploadContentEditorButton = named(new QRadioButton(tr("Use Editor Content")), "uploadContentEditorButton");
    uploadContentFileButton = named(new QRadioButton(tr("Use File Content")), "uploadContentFileButton");
    // Starts with one of the two buttons checked, so the pair has a definite state even before the
    // settings are loaded.
    uploadContentEditorButton->setChecked(true);
    uploadLayout->addWidget(uploadContentEditorButton);
    uploadLayout->addWidget(uploadContentFileButton);
    auto *lispGroup = new QGroupBox(tr("LispBM Editor"));
    auto *lispForm = new QFormLayout(lispGroup);
    replMaxLineBox = named(new QSpinBox, "replMaxLineBox");
    replMaxLineBox->setRange(20, 20000);
    replMaxLineBox->setValue(5000);
    reduceLispBox = named(new QCheckBox(tr("Reduce Code on Upload")), "reduceLispBox");
    lispForm->addRow(tr("REPL Max Line Count"), replMaxLineBox);
    lispForm->addRow(reduceLispBox);
    scriptLayout->addWidget(uploadGroup);
    scriptLayout->addWidget(lispGroup);
    scriptLayout->addStretch();
    tabs->addTab(scripting, tr("Scripting"));

    okButton = named(new QPushButton(tr("OK")), "okButton");
    okButton->setMaximumWidth(300);
    okButton->setLayoutDirection(Qt::RightToLeft);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(okButton);
}

void Preferences::writeSynced(const QString &key, const QVariant &value)
{
    // Setting a value alone may leave it in memory for a while; the sync writes it out at once.
    // For the path fields this happens with each typed character.
    mSettings.setValue(key, value);
    mSettings.sync();
}

void Preferences::connectForm()
{
    // Every choice is on disk once it is made, so a crash or a SIGTERM does
    // not forget it; the store writes its file whole or not at all.
    connect(uiScaleBox, &QDoubleSpinBox::valueChanged, this, [this](double v) { writeSynced(kScale, v); });
    connect(uiPlotWidthBox, &QDoubleSpinBox::valueChanged, this, [this](double v) { writeSynced(kPlotWidth, v); });
    connect(loadQmlUiConnectBox, &QCheckBox::toggled, this, [this](bool on) {
        // Without a connection object the click is neither applied nor stored. The other options
        // that live in the connection follow the same pattern, and showEvent sets their boxes from
        // it again.
        if (mKelb) {
            mKelb->setLoadQmlUiOnConnect(on);
            writeSynced(QStringLiteral("loadQmlUiOnConnect"), on);
        }
    });
    connect(qmlUiAskBox, &QCheckBox::toggled, this, [this](bool on) {
        if (mKelb) {
            mKelb->setAskQmlLoad(on);
            writeSynced(QStringLiteral("askQmlLoad"), on);
        }
    });
    connect(reconnectCanBox, &QCheckBox::toggled, this, [this](bool on) { writeSynced(kReconnectCan, on); });
    connect(reduceLispBox, &QCheckBox::toggled, this, [this](bool on) { writeSynced(kReduceLisp, on); });
    connect(replMaxLineBox, &QSpinBox::valueChanged, this, [this](int v) { writeSynced(kReplLines, v); });
    // One button is enough for the pair: both sit in the same group box and exclude each other, so
    // choosing the file button also toggles this one off and stores false.
    connect(uploadContentEditorButton, &QRadioButton::toggled, this,
            [this](bool on) { writeSynced(kUploadEditor, on); });
    connect(pathRtLogChooseButton, &QToolButton::clicked, this,
            [this]() { chooseFolder(pathRtLogEdit, tr("Choose RT log output directory")); });
    connect(pathScriptInputChooseButton, &QToolButton::clicked, this,
            [this]() { chooseFolder(pathScriptInputEdit, tr("Choose script input file directory")); });
    connect(pathScriptOutputChooseButton, &QToolButton::clicked, this,
            [this]() { chooseFolder(pathScriptOutputEdit, tr("Choose script output file directory")); });
    connect(pathLocalLogChooseButton, &QToolButton::clicked, this,
            [this]() { chooseFolder(pathLocalLogEdit, tr("Choose local log output file directory")); });
    const std::pair<QLineEdit *, QString> pathKeys[] = {{pathRtLogEdit, kPathRtLog},
                                                        {pathScriptInputEdit, kPathScriptIn},
                                                        {pathScriptOutputEdit, kPathScriptOut},
                                                        {pathLocalLogEdit, kPathLocalLog}};
    for (const auto &entry : pathKeys) {
        // Copied out of the array, which ends with this function, while the handler below keeps
        // its own key for the life of the dialog.
        const QString key = entry.second;
        // textChanged also fires for text set by code, so a folder picked in chooseFolder is
        // stored by this same handler.
        connect(entry.first, &QLineEdit::textChanged, this,
                [this, key](const QString &text) { writeSynced(key, text); });
    }
    const std::pair<QDoubleSpinBox *, PollRates::Kind> rateKeys[] = {{pollRtDataBox, PollRates::Realtime},
                                                                     {pollAppDataBox, PollRates::App},
                                                                     {pollImuDataBox, PollRates::Imu},
                                                                     {pollBmsDataBox, PollRates::Bms}};
    for (const auto &entry : rateKeys) {
        const PollRates::Kind kind = entry.second;
        connect(entry.first, &QDoubleSpinBox::valueChanged, this,
                [this, kind](double v) { writeSynced(PollRates::key(kind), v); });
    }
    connect(pollRestoreButton, &QPushButton::clicked, this, [this]() {
        // Writes nothing itself: setValue triggers the handlers connected above, and those store
        // the rate. A box that already shows its default sends no signal, so its key is left as it
        // is.
        pollRtDataBox->setValue(PollRates::defaultRate(PollRates::Realtime));
        pollAppDataBox->setValue(PollRates::defaultRate(PollRates::App));
        pollImuDataBox->setValue(PollRates::defaultRate(PollRates::Imu));
        pollBmsDataBox->setValue(PollRates::defaultRate(PollRates::Bms));
    });
    connect(darkModeBox, &QCheckBox::toggled, this, [this](bool on) {
        // Passes the choice on at once, yet closeEvent still asks for a restart when the mode
        // differs from the remembered one.
        ThemeColors::setDarkMode(on);
        writeSynced(QStringLiteral("darkMode"), on);
    });
    connect(okButton, &QPushButton::clicked, this, &Preferences::close);
    connect(useImperialBox, &QCheckBox::toggled, this, [this](bool on) {
        if (mKelb) {
            mKelb->setUseImperialUnits(on);
            writeSynced(QStringLiteral("useImperialUnits"), on);
            // Comes last, when the connection has already been given the new unit, so whoever
            // receives the empty values can ask for the unit that now applies.
            mKelb->commands()->emitEmptySetupValues();
        }
    });
    connect(showFwUpdateBox, &QCheckBox::toggled, this, [this](bool on) {
        if (mKelb) {
            mKelb->setShowFwUpdateAvailable(on);
            writeSynced(QStringLiteral("showFwUpdateAvailable"), on);
        }
    });
    connect(updateChannelBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (mKelb) {
            // This dialog writes no key for the channel; it only passes the choice on and syncs
            // its own settings object afterwards. The startup update check below works the same
            // way.
            mKelb->setUpdateChannel(index == 1 ? QStringLiteral("edge") : QStringLiteral("stable"));
            mSettings.sync();
        }
    });
    connect(appUpdateCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        if (mKelb) {
            mKelb->setAppUpdateCheck(on);
            mSettings.sync();
        }
    });
    connect(estopTimeBox, &QSpinBox::valueChanged, this, [this](int v) { writeSynced(kEstop, v); });
}

void Preferences::loadSettings()
{
    // Loading shows what is stored (or each reader's default) and writes nothing:
    // a key lands in the store only when the user changes its control, so a
    // reader's own default keeps holding for every key the user never touched.
    const QList<QWidget *> controls{uiScaleBox,
                                    uiPlotWidthBox,
                                    pathRtLogEdit,
                                    pathScriptInputEdit,
                                    pathScriptOutputEdit,
                                    pathLocalLogEdit,
                                    pollRtDataBox,
                                    pollAppDataBox,
                                    pollImuDataBox,
                                    pollBmsDataBox,
                                    darkModeBox,
                                    estopTimeBox,
                                    uploadContentEditorButton,
                                    uploadContentFileButton,
                                    reconnectCanBox,
                                    reduceLispBox,
                                    replMaxLineBox};
    // A signal blocker cannot be copied, so each is held through a pointer. The vector keeps them
    // until the function returns, and leaving it out would let each setValue below run a handler
    // that writes to the store.
    std::vector<std::unique_ptr<QSignalBlocker>> quiet;
    for (QWidget *w : controls) {
        quiet.push_back(std::make_unique<QSignalBlocker>(w));
    }
    // The box limits what it shows: a stored scale of 5 appears as 3, the top of its range, while
    // the stored 5 stays in place until the user changes the control.
    uiScaleBox->setValue(mSettings.value(kScale, 1.0).toDouble());
    uiPlotWidthBox->setValue(mSettings.value(kPlotWidth, 4.0).toDouble());
    pathRtLogEdit->setText(mSettings.value(kPathRtLog, defaultRtLogPath()).toString());
    // These defaults are relative, so the folder they lead to depends on the working directory;
    // the labels under the fields show the result.
    pathScriptInputEdit->setText(mSettings.value(kPathScriptIn, QStringLiteral("./log")).toString());
    pathScriptOutputEdit->setText(mSettings.value(kPathScriptOut, QStringLiteral("./log")).toString());
    pathLocalLogEdit->setText(mSettings.value(kPathLocalLog, QStringLiteral("./log_local")).toString());
    // A rate edited by hand outside the range is shown clamped; the poll timers
    // clamp it the same way, so nothing needs writing back.
    pollRtDataBox->setValue(PollRates::rate(mSettings, PollRates::Realtime));
    pollAppDataBox->setValue(PollRates::rate(mSettings, PollRates::App));
    pollImuDataBox->setValue(PollRates::rate(mSettings, PollRates::Imu));
    pollBmsDataBox->setValue(PollRates::rate(mSettings, PollRates::Bms));
    // Taken from ThemeColors and not from the store, so the box shows the mode that holds in the
    // running program.
    darkModeBox->setChecked(ThemeColors::isDarkMode());
    estopTimeBox->setValue(mSettings.value(kEstop, 5000).toInt());
    const bool editor = mSettings.value(kUploadEditor, true).toBool();
    uploadContentEditorButton->setChecked(editor);
    // Needed for the file case. The checked button of an exclusive pair cannot be unchecked
    // directly, so with editor false the line above changes nothing, and checking this button is
    // what releases the other.
    uploadContentFileButton->setChecked(!editor);
    reconnectCanBox->setChecked(mSettings.value(kReconnectCan, true).toBool());
    reduceLispBox->setChecked(mSettings.value(kReduceLisp, false).toBool());
    replMaxLineBox->setValue(mSettings.value(kReplLines, 5000).toInt());
    // The blocked edit fields sent no textChanged, so without this loop the labels would stay
    // empty or outdated after loading. as_const keeps the list from being copied for the
    // iteration.
    for (const auto &[edit, resolved] : std::as_const(mResolvedPaths)) {
        resolved->setText(resolvedPathText(edit->text()));
    }
}

QString Preferences::resolvedPathText(const QString &path)
{
    // Started in /srv/tool, the path ./log becomes /srv/tool/./log and is cleaned to
    // /srv/tool/log. An absolute path passes through absoluteFilePath unchanged apart from the
    // cleaning, and gets the shorter text below.
    const QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (QDir::isAbsolutePath(path)) {
        return tr("Resolves to %1").arg(folder);
    }
    return tr("Resolves to %1, relative to the folder Fernwick Tool was started in").arg(folder);
}

QString Preferences::defaultRtLogPath()
{
    // The ride logger and the log page fall back to this folder when the key is absent.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/logs");
}

void Preferences::setKelb(KelbInterface *kelb)
{
    // Stored before the test, so passing null detaches the dialog: the handlers and showEvent
    // check this pointer and then leave the connection's options alone.
    mKelb = kelb;
    if (!kelb) {
        return;
    }
    setRideLog(kelb->rideLog());
    useImperialBox->setChecked(kelb->useImperialUnits());
    // Keeps the box in step when the unit is changed elsewhere. This does not circle with the
    // box's own handler, because setting a box to the state it already has sends no signal.
    connect(kelb, &KelbInterface::useImperialUnitsChanged, useImperialBox, &QCheckBox::setChecked);
}

void Preferences::setRideLog(QObject *rideLog)
{
    // The first ride log wins. A second call would connect the two controls once more, so it is
    // ignored.
    if (!rideLog || mRideLog) {
        return;
    }
    mRideLog = rideLog;
    // Both controls are filled before they are connected, so showing the present state does not
    // write it back. The object is reached by property names alone; a name it lacks would read as
    // false or 0, and 0 would show as 10, the lowest cap allowed.
    rideLogAlwaysBox->setChecked(rideLog->property("enabled").toBool());
    rideLogCapBox->setValue(rideLog->property("capMb").toInt());
    connect(rideLogAlwaysBox, &QCheckBox::toggled, rideLog,
            [rideLog](bool on) { rideLog->setProperty("enabled", on); });
    // The ride log is the context, so the raw pointer in the lambda is not used after that object
    // is gone. Changes go only this way for the cap: one made elsewhere is not shown here.
    connect(rideLogCapBox, &QSpinBox::valueChanged, rideLog, [rideLog](int mb) { rideLog->setProperty("capMb", mb); });

    const QMetaObject *meta = rideLog->metaObject();
    const int index = meta->indexOfProperty("enabled");
    // The object is known only as a QObject, so its change signal is found through the meta
    // object. Without the property or its signal the box still works but does not follow outside
    // changes.
    if (index >= 0 && meta->property(index).hasNotifySignal()) {
        // Looked up by its text, so the slot must be declared as a slot under exactly this name
        // and without arguments. A rename would compile and then fail to connect at run time.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("rideLogEnabledChanged()"));
        connect(rideLog, meta->property(index).notifySignal(), this, slot);
    }
}

void Preferences::rideLogEnabledChanged()
{
    if (mRideLog) {
        // Setting the box to the value it already shows sends no signal, so a change that began at
        // this box ends here.
        rideLogAlwaysBox->setChecked(mRideLog->property("enabled").toBool());
    }
}

void Preferences::chooseFolder(QLineEdit *edit, const QString &caption)
{
    const QString folder = AskUser::current()->folder(this, caption);
    // An empty answer is a cancelled chooser, not a wish for an empty path.
    if (!folder.isEmpty()) {
        // Setting the text is all that is needed: the textChanged handlers store the path and
        // refresh the label below.
        edit->setText(folder);
    }
}

int Preferences::channelIndex(const QString &channel)
{
    // Any name other than edge, an empty one included, selects Stable.
    return channel == QLatin1String("edge") ? 1 : 0;
}

void Preferences::saveSettings()
{
    // These two are the baseline for the restart messages. The constructor sets it, and each close
    // moves it on, so a change is announced once and not at every later close.
    mRememberedScale = mSettings.value(kScale, 1.0).toDouble();
    mRememberedDarkMode = ThemeColors::isDarkMode();
    // Compares with the fallback when the key is absent. A control still showing its default is
    // therefore equal, and no key is created for it. The fallbacks given below must match those in
    // loadSettings for this to hold.
    const auto keep = [this](const QString &key, const QVariant &value, const QVariant &fallback) {
        if (mSettings.value(key, fallback) != value) {
            mSettings.setValue(key, value);
        }
    };
    keep(kUploadEditor, uploadContentEditorButton->isChecked(), true);
    keep(kReconnectCan, reconnectCanBox->isChecked(), true);
    keep(kReduceLisp, reduceLispBox->isChecked(), false);
    // The box may have limited a stored count: 5 is shown as 20, differs from the stored value and
    // is written back as 20.
    keep(kReplLines, replMaxLineBox->value(), 5000);
    mSettings.sync();
}

void Preferences::showEvent(QShowEvent *event)
{
    if (mKelb) {
        // Showing what the connection holds is no change of it: the controls'
        // handlers store only what the user changes.
        const QSignalBlocker b1(loadQmlUiConnectBox);
        const QSignalBlocker b2(qmlUiAskBox);
        const QSignalBlocker b3(showFwUpdateBox);
        const QSignalBlocker b4(updateChannelBox);
        const QSignalBlocker b5(appUpdateCheckBox);
        // Read again on each showing, since these options may have changed in the connection while
        // the dialog was hidden. The blockers above need names, as an unnamed one would be gone at
        // the end of its own line; they are released at the closing brace.
        loadQmlUiConnectBox->setChecked(mKelb->getLoadQmlUiOnConnect());
        qmlUiAskBox->setChecked(mKelb->askQmlLoad());
        showFwUpdateBox->setChecked(mKelb->showFwUpdateAvailable());
        updateChannelBox->setCurrentIndex(channelIndex(mKelb->updateChannel()));
        appUpdateCheckBox->setChecked(mKelb->appUpdateCheck());
    }
    QDialog::showEvent(event);
}

void Preferences::closeEvent(QCloseEvent *event)
{
    if (mKelb) {
        // Compared with the state at the last save, so switching the mode on and off again within
        // one visit brings no message. Without a connection object there is nobody to show the
        // dialogs, and both checks are skipped.
        if (ThemeColors::isDarkMode() != mRememberedDarkMode) {
            mKelb->emitMessageDialog(tr("Theme Changed"),
                                     tr("Please restart Fernwick Tool for the theme changes to take effect."), false,
                                     false);
        }
        // The scale box works in hundredths, so a tolerance of 0.001 ignores rounding but still
        // catches its smallest change, such as 1.00 to 1.01.
        if (!Conversions::almostEqual(mSettings.value(kScale, 1.0).toDouble(), mRememberedScale, 0.001)) {
            mKelb->emitMessageDialog(tr("Scaling Changed"),
                                     tr("Please restart Fernwick Tool for the scaling change to take effect."), false,
                                     false);
        }
    }
    // Has to follow the two comparisons: it overwrites the remembered scale and mode, and running
    // it earlier would make both look unchanged.
    saveSettings();
    event->accept();
}
