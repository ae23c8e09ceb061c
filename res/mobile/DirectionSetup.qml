import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// Which motor controllers on the link and its CAN bus run inverted, with a
// short forward or reverse spin to try each one.
Item {
    id: root
    property Item dialogParent: parent
    property alias rows: rowModel
    property alias busy: busyDialog
    implicitHeight: column.implicitHeight

    // Blocking board work runs in the next event-loop turn, once the busy
    // box shows.
    function whileBusy(work) {
        busyDialog.open()
        Qt.callLater(function() {
            work()
            busyDialog.close()
        })
    }

    function scanCan() {
        whileBusy(function() { setCanDevsNow(Utility.scanCanKelbOnly(KelbIf)) })
    }

    function setCanDevs(devs) {
        whileBusy(function() { setCanDevsNow(devs) })
    }

    function setCanDevsNow(devs) {
        rowModel.clear()
        if (!KelbIf.commands().getSendCan() && Utility.isConnectedToHwKelb(KelbIf)) {
            rowModel.append({ name: "This KELB", canId: KelbIf.appConfig().getParamInt("controller_id"),
                              local: true, inverted: Utility.getInvertDirection(KelbIf, -1) })
        }
        for (var i = 0; i < devs.length; i++) {
            rowModel.append({ name: "KELB on CAN-bus", canId: devs[i], local: false,
                              inverted: Utility.getInvertDirection(KelbIf, devs[i]) })
        }
    }

    function setInverted(index, inverted) {
        var row = rowModel.get(index)
        var id = row.local ? -1 : row.canId
        rowModel.setProperty(index, "inverted", inverted)
        whileBusy(function() { Utility.setInvertDirection(KelbIf, id, inverted) })
    }

    function tryDirection(index, duty) {
        var row = rowModel.get(index)
        var id = row.local ? -1 : row.canId
        whileBusy(function() { Utility.testDirection(KelbIf, id, duty, 2000) })
    }

    ListModel {
        id: rowModel
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Utility.getAppHexColor("lightText")
            text: qsTr("Select which KELBs have inverted motor direction. Press the FWD or REV button to try.")
        }

        Repeater {
            model: rowModel
            delegate: Rectangle {
                required property int index
                required property string name
                required property int canId
                required property bool inverted
                Layout.fillWidth: true
                Layout.preferredHeight: 130
                radius: 5
                color: Utility.getAppHexColor("normalBackground")

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Image {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            fillMode: Image.PreserveAspectFit
                            source: "qrc" + Utility.getThemePath() + "icons/motor_side.png"
                        }
                        Text {
                            Layout.fillWidth: true
                            color: Utility.getAppHexColor("lightText")
                            textFormat: Text.PlainText
                            text: name + "\nID: " + canId
                        }
                        Switch {
                            text: qsTr("Inverted")
                            checked: inverted
                            onToggled: root.setInverted(index, checked)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            Layout.fillWidth: true
                            text: qsTr("FWD")
                            onClicked: root.tryDirection(index, 0.1)
                        }
                        Button {
                            Layout.fillWidth: true
                            text: qsTr("REV")
                            onClicked: root.tryDirection(index, -0.1)
                        }
                    }
                }
            }
        }
    }

    Dialog {
        id: busyDialog
        objectName: "busyDialog"
        parent: root.dialogParent
        modal: true
        closePolicy: Popup.NoAutoClose
        width: parent ? parent.width - 20 : 300
        x: 10
        y: parent ? (parent.height - height) / 2 : 10
        Overlay.modal: ModalShade {}
        background: Rectangle {
            color: Utility.getAppHexColor("darkBackground")
            border.color: Utility.getAppHexColor("lightestBackground")
            radius: 4
        }
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                color: Utility.getAppHexColor("lightText")
                text: qsTr("Communicating...")
            }
            ProgressBar {
                Layout.fillWidth: true
                indeterminate: true
            }
        }
    }
}
