import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0

// The boards on the connected board's CAN bus; tapping one sends every
// later command to it, tapping the first row sends them to the board itself.
Item {
    id: canScreen
    objectName: "canScreen"
    property Item dialogParent: parent
    property Commands mCommands: KelbIf.commands()
    // True while the list is built: the firmware queries below wait in the
    // event loop, and a second scan must not start inside them.
    property bool building: false

    // The name a board gives itself: its hardware, then its firmware, with
    // the first underscore turned into a space.
    function nodeName(hw, fw) {
        var name = fw !== "" ? hw + "-" + fw : hw
        return name.replace("_", " ")
    }

    function nodeIcon(hwType) {
        if (hwType === "KELB")
            return "icons/motor_side.png"
        if (hwType === "KELB BMS")
            return "icons/icons8-battery-100.png"
        return "icons/Electronics-96.png"
    }

    function selectForwarded() {
        var want = mCommands.getSendCan() ? String(mCommands.getCanSendId()) : "LOCAL"
        var at = 0
        for (var i = 0; i < canModel.count; i++) {
            if (canModel.get(i).ID === want)
                at = i
        }
        canList.currentIndex = canModel.count > 0 ? at : -1
    }

    function startScan() {
        scanButton.enabled = false
        canModel.clear()
        KelbIf.canTmpOverride(false, -1)
        mCommands.pingCan()
        KelbIf.canTmpOverrideEnd()
    }

    function scanIfEmpty() {
        if (!building && canModel.count === 0 && KelbIf.isPortConnected() && scanButton.enabled)
            startScan()
    }

    function select(row) {
        if (row === 0)
            mCommands.setSendCan(false, 0)
        else
            mCommands.setSendCan(true, parseInt(canModel.get(row).ID, 10))
        canList.currentIndex = row
    }

    Component.onCompleted: scanButton.enabled = KelbIf.isPortConnected()

    ListModel {
        id: canModel
        objectName: "canModel"
    }

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            scanButton.enabled = KelbIf.isPortConnected()
        }
    }

    Connections {
        target: mCommands
        function onPingCanRx(devs, isTimeout) {
            // An answer to somebody else's ping.
            if (scanButton.enabled)
                return
            scanButton.enabled = true
            scanButton.text = qsTr("Scan")
            if (!KelbIf.isPortConnected()) {
                KelbIf.emitStatusMessage(qsTr("Device not connected"), false)
                return
            }
            building = true
            var local = Utility.getFwVersionBlockingCan(KelbIf, -1)
            if (local.major === -1)
                canModel.append({ name: "Unknown", ID: "LOCAL", deviceIconPath: "icons/Help-96.png" })
            else
                canModel.append({ name: nodeName(local.hw, local.fwName), ID: "LOCAL",
                                  deviceIconPath: nodeIcon(local.hwTypeStr()) })
            for (var i = 0; i < devs.length; i++) {
                var fw = Utility.getFwVersionBlockingCan(KelbIf, devs[i])
                canModel.append({ name: nodeName(fw.hw, fw.fwName), ID: String(devs[i]),
                                  deviceIconPath: nodeIcon(fw.hwTypeStr()) })
            }
            canList.currentIndex = 0
            KelbIf.emitStatusMessage(isTimeout ? qsTr("CAN Scan Timed Out") : qsTr("CAN Scan Finished"), !isTimeout)
            selectForwarded()
            building = false
        }
    }

    Connections {
        target: KelbIf.bleDevice()
        function onBleError(info) {
            KelbIf.emitMessageDialog(qsTr("BLE Error"), info, false, false)
        }
    }

    Timer {
        objectName: "canTimer"
        interval: 1000
        repeat: true
        running: true
        onTriggered: {
            if (!KelbIf.isPortConnected()) {
                mCommands.setSendCan(false, -1)
                canList.currentIndex = 0
                canModel.clear()
                scanButton.enabled = false
            } else {
                selectForwarded()
            }
            if (KelbIf.scanCanOnConnect() && !building && scanButton.enabled && canModel.count === 0
                    && KelbIf.isPortConnected() && KelbIf.fwRx() && KelbIf.customConfigRxDone())
                startScan()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: 14
            text: qsTr("CAN Devices")
        }

        ListView {
            id: canList
            objectName: "canList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: canModel
            delegate: Rectangle {
                required property int index
                required property var model
                width: canList.width
                height: 50
                radius: 5
                color: ListView.isCurrentItem ? Utility.getAppHexColor("darkAccent")
                                              : Utility.getAppHexColor("normalBackground")
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 5
                    Image {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        fillMode: Image.PreserveAspectFit
                        source: "qrc" + Utility.getThemePath() + model.deviceIconPath
                    }
                    Text {
                        Layout.fillWidth: true
                        color: Utility.getAppHexColor("lightText")
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: model.name + "\n" + model.ID
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: canScreen.select(index)
                }
            }
        }

        Button {
            id: scanButton
            objectName: "canScanButton"
            Layout.fillWidth: true
            text: qsTr("CAN Scan")
            onClicked: startScan()
        }
    }
}
