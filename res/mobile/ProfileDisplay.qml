import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "ProfileMath.js" as ProfileMath

// One speed profile: its limits, whether the board runs it now, and using,
// moving, editing and deleting it.
Rectangle {
    id: card
    property string name: ""
    property int index: 0
    property Item dialogParent: card
    property bool inUse: KelbIf.isProfileInUse(index)
    property string infoText: ""
    signal editRequested(int index)
    signal deleteRequested(int index)

    implicitHeight: column.implicitHeight + 20
    color: Utility.getAppHexColor("normalBackground")
    radius: 5
    border.color: inUse ? Utility.getAppHexColor("lightText") : Utility.getAppHexColor("lightestBackground")
    border.width: inUse ? 3 : 2

    function updateText() {
        var p = KelbIf.getProfile(index)
        infoText = ProfileMath.infoLines(p, KelbIf.useImperialUnits()).join("\n")
    }

    // The currents the profile leaves the motor are asked about first, as
    // every write of motor limits asks.
    function use(store) {
        var p = KelbIf.getProfile(index)
        currentCheckQuestion.ask(KelbIf.profileWriteQuestion(p), function() {
            useStored = store
            useNote = usedText(store)
            ackTimer.restart()
            KelbIf.commands().setMcconfTemp(p, true, store, true, false, true)
            KelbIf.updateMcconfFromProfile(p)
        })
    }

    // What became of the last use, on the card and in the status line: sent
    // at once, and then whether the controller acknowledged it.
    property string useNote: ""
    property bool useStored: false
    property int ackWaitMs: 3000

    function usedText(store) {
        return store ? qsTr("In use, also after a restart.") : qsTr("In use until the controller restarts.")
    }

    Timer {
        id: ackTimer
        interval: card.ackWaitMs
        onTriggered: {
            card.useNote = qsTr("Sent, but the controller did not confirm it; check the link and try again.")
            KelbIf.emitStatusMessage(qsTr("%1: %2").arg(card.name).arg(card.useNote), false)
        }
    }
    Connections {
        target: KelbIf.commands()
        enabled: ackTimer.running
        function onAckReceived(ackType) {
            if (ackType.indexOf("COMM_SET_MCCONF_TEMP") !== 0)
                return
            ackTimer.stop()
            card.useNote = card.usedText(card.useStored)
            KelbIf.emitStatusMessage(qsTr("%1: %2").arg(card.name).arg(card.useNote), true)
        }
    }

    Component.onCompleted: updateText()

    Connections {
        target: KelbIf
        function onUseImperialUnitsChanged(useImperialUnits) {
            updateText()
        }
    }
    Connections {
        target: KelbIf.mcConfig()
        function onParamChangedDouble(src, name, newParam) {
            card.inUse = KelbIf.isProfileInUse(card.index)
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 10
        Text {
            Layout.fillWidth: true
            font.bold: true
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
            text: card.name
        }
        Text {
            objectName: "profileInfo"
            Layout.fillWidth: true
            font.family: "DejaVu Sans Mono"
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
            text: card.infoText
        }
        Text {
            objectName: "profileUseNote"
            Layout.fillWidth: true
            visible: text !== ""
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
            text: card.useNote
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 3
            Button {
                Layout.fillWidth: true
                text: qsTr("UP")
                onClicked: {
                    KelbIf.moveProfileUp(index)
                    KelbIf.storeSettings()
                }
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Use until reboot")
                onClicked: use(false)
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Edit")
                onClicked: card.editRequested(index)
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("DOWN")
                onClicked: {
                    KelbIf.moveProfileDown(index)
                    KelbIf.storeSettings()
                }
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Use permanently")
                onClicked: permanentQuestion.open()
            }
            Button {
                Layout.fillWidth: true
                text: qsTr("Delete")
                onClicked: card.deleteRequested(index)
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: permanentQuestion
        objectName: "profilePermanentQuestion"
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Use Profile Permanently")
        standardButtons: Dialog.Yes | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                text: qsTr("This is going to apply this profile permanently, even after reboot. Are you sure?")
            }
        }
        onAccepted: use(true)
    }

    CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "profileCurrentCheckQuestion"
        parent: dialogParent
    }
}
