import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import QtCore as Core
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.userentry 1.0

// The start page's "Realtime Data Logging" group: the folder for realtime
// logs, the realtime log of the connected board with location and wake lock,
// and the background ride logger.
GroupBox {
    id: logBox
    objectName: "logBox"
    title: qsTr("Realtime Data Logging")

    property Item dialogParent: parent
    readonly property bool onAndroid: Qt.platform.os === "android"
    readonly property var rideLog: KelbIf.rideLog()
    property string logDirName: Utility.logDirectoryName()
    readonly property string logPath: logPathEntry.value
    property alias logCheck: logCheck
    property alias rideCheck: rideCheck
    property alias capRow: capRow
    property alias capSpin: capSpin
    // Where realtime logs go unless the user chose otherwise.
    readonly property string defaultPath: String(logDocumentsDir) + "/logs"
    property string logDocumentsDir: String(Core.StandardPaths.writableLocation(Core.StandardPaths.DocumentsLocation))
                                     .replace(/^file:\/\//, "")

    // The folder the log opens in is the one the user typed or picked, kept
    // in the settings; what the field shows may have been set by other code.
    UserEntry {
        id: logPathEntry
        settingsKey: "path_rt_log"
        value: logBox.defaultPath
    }

    function enterPath(path) {
        logPathEntry.value = path
        pathField.text = logPathEntry.value
    }

    function startLogging() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog(qsTr("Log Data"), qsTr("You must be connected to the KELB in order to log data."),
                                     false, false)
            logCheck.checked = false
            return
        }
        var ok = onAndroid ? KelbIf.openRtLogFileSaf() : KelbIf.openRtLogFile(logPathEntry.value)
        if (!ok) {
            KelbIf.emitStatusMessage(qsTr("Logging Failed"), false)
            logCheck.checked = false
            return
        }
        KelbIf.emitStatusMessage(qsTr("Logging Started"), true)
        Utility.startGnssForegroundService()
        KelbIf.setWakeLock(true)
        KelbIf.emitMessageDialog(qsTr("Logging Started"),
                                 qsTr("Motor data together with your location is now being logged to:") + "\n\n"
                                 + KelbIf.rtLogFilePath() + "\n\n"
                                 + qsTr("You can connect your device to a computer and transfer the file to it for analysis in the desktop version of Fernwick Tool (under Data Analysis->Log Analysis)."),
                                 true, false)
    }

    function releaseServices() {
        Utility.stopGnssForegroundService()
        if (!KelbIf.useWakeLock())
            KelbIf.setWakeLock(false)
    }

    function stopLogging() {
        KelbIf.closeRtLogFile()
        KelbIf.emitStatusMessage(qsTr("Log Saved"), true)
        releaseServices()
    }

    // A log that ended without the user (the link went) unticks the box. A
    // lost link also ends the log here, so its file is closed and complete
    // rather than left open with nothing more to write.
    function checkLog() {
        if (logCheck.checked && KelbIf.isRtLogOpen() && !KelbIf.isPortConnected())
            KelbIf.closeRtLogFile()
        if (logCheck.checked && !KelbIf.isRtLogOpen())
            releaseServices()
        logCheck.checked = KelbIf.isRtLogOpen()
    }

    Timer {
        interval: 500
        repeat: true
        running: true
        onTriggered: logBox.checkLog()
    }

    Connections {
        target: Utility
        function onLogDirectoryChanged(name) {
            logBox.logDirName = name
        }
    }

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true
            visible: !logBox.onAndroid
            TextField {
                id: pathField
                objectName: "pathField"
                Layout.fillWidth: true
                text: logPathEntry.value
                onTextEdited: logPathEntry.value = text
            }
            Button {
                text: qsTr("Reset")
                onClicked: logBox.enterPath(logBox.defaultPath)
            }
            Button {
                text: qsTr("Browse")
                onClicked: {
                    if (!Utility.requestFilePermission()) {
                        KelbIf.emitMessageDialog(qsTr("File Permissions"),
                                                 qsTr("Unable to request file system permission."), false, false)
                        return
                    }
                    folderDialog.currentFolder = "file://" + logPathEntry.value
                    folderDialog.open()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: logBox.onAndroid
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Utility.getAppHexColor(logBox.logDirName !== "" ? "lightText" : "disabledText")
                text: logBox.logDirName !== "" ? "Logging to: " + logBox.logDirName : qsTr("No folder chosen yet")
            }
            Button {
                text: qsTr("Choose folder")
                onClicked: Utility.pickLogDirectory()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CheckBox {
                id: logCheck
                objectName: "logCheck"
                Layout.fillWidth: true
                text: qsTr("Enable RT Data Logging")
                onToggled: checked ? logBox.startLogging() : logBox.stopLogging()
            }
            Button {
                text: qsTr("Help")
                onClicked: {
                    var conf = KelbIf.infoConfig()
                    KelbIf.emitMessageDialog(conf.getLongName("help_rt_logging"),
                                             conf.getDescription("help_rt_logging"), true, true)
                }
            }
        }

        CheckBox {
            id: rideCheck
            objectName: "rideCheck"
            Layout.fillWidth: true
            text: qsTr("Log every ride while connected")
            checked: logBox.rideLog ? logBox.rideLog.enabled : false
            onToggled: {
                if (!logBox.rideLog)
                    return
                logBox.rideLog.enabled = checked
                if (checked && logBox.onAndroid && !Utility.hasLogDirectory())
                    Utility.pickLogDirectory()
            }
        }

        RowLayout {
            id: capRow
            objectName: "capRow"
            Layout.fillWidth: true
            visible: logBox.rideLog ? logBox.rideLog.enabled : false
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                text: qsTr("Keep ride logs up to (MB). The oldest go first; logs started by hand are kept.")
            }
            LimitSpinBox {
                id: capSpin
                objectName: "capSpin"
                from: 10
                to: 100000
                stepSize: 50
                unit: " MB"
                value: logBox.rideLog ? logBox.rideLog.capMb : 10
                onValueModified: {
                    if (logBox.rideLog)
                        logBox.rideLog.capMb = value
                }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        title: qsTr("Choose the folder for realtime logs")
        onAccepted: logBox.enterPath(String(selectedFolder).replace(/^file:\/\//, ""))
    }
}
