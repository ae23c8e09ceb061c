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
            useNote = qsTr("Sending\u2026")
            heard = 0
            probeTimer.stop()
            ackTimer.restart()
            KelbIf.commands().setMcconfTemp(p, true, store, true, false, true)
            KelbIf.updateMcconfFromProfile(p)
        })
    }

    // What became of the last use, on the card and in the status line:
    // sending until the controller confirms it, then that it took. Without
    // a confirmation the link is looked at before it is blamed: a board
    // that still answers got the request and did not confirm it.
    property string useNote: ""
    property bool useStored: false
    property int ackWaitMs: 3000
    property int probeWaitMs: 1000
    property int heard: 0
    readonly property bool waiting: ackTimer.running || probeTimer.running

    function usedText(store) {
        return store ? qsTr("In use, also after a restart.") : qsTr("In use until the controller restarts.")
    }

    function notConfirmed(linkTrouble) {
        useNote = linkTrouble ? qsTr("Sent, but the controller did not confirm it; check the link and try again.")
                              : qsTr("Sent, but the controller did not confirm it.")
        KelbIf.emitStatusMessage(qsTr("%1: %2").arg(name).arg(useNote), false)
    }

    Timer {
        id: ackTimer
        interval: card.ackWaitMs
        onTriggered: {
            if (!KelbIf.isPortConnected()) {
                card.notConfirmed(true)
            } else if (card.heard > 0) {
                card.notConfirmed(false)
            } else {
                // Nothing came at all: one request every board answers tells
                // a quiet link from a lost one.
                probeTimer.restart()
                KelbIf.commands().getValues()
            }
        }
    }
    Timer {
        id: probeTimer
        interval: card.probeWaitMs
        onTriggered: card.notConfirmed(true)
    }
    Connections {
        target: KelbIf
        enabled: card.waiting
        function onPacketReceived(data) {
            card.heard++
            if (probeTimer.running) {
                probeTimer.stop()
                card.notConfirmed(false)
            }
        }
    }
    Connections {
        target: KelbIf.commands()
        enabled: card.waiting
        function onAckReceived(ackType) {
            if (ackType.indexOf("COMM_SET_MCCONF_TEMP") !== 0)
                return
            ackTimer.stop()
            probeTimer.stop()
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
