import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0

// The boards this installation is paired with by UUID over Bluetooth, and
// pairing or unpairing the connected one.
Item {
    id: pairing
    property Item dialogParent: Overlay.overlay
    property Commands mCommands: KelbIf.commands()
    property alias dialog: dialog
    property alias model: uuidModel
    // How long a pairing write waits for the board's acknowledgement.
    property int ackTimeoutMs: 2000
    // How long the board has to send its app configuration before the flag
    // is written into it.
    property int confTimeoutMs: 1500

    function openDialog() {
        dialog.open()
        loadUuids()
    }

    function loadUuids() {
        uuidModel.clear()
        var uuids = KelbIf.getPairedUuids()
        for (var i = 0; i < uuids.length; i++)
            uuidModel.append({ uuid: uuids[i] })
    }

    function message(title, text, good) {
        KelbIf.emitMessageDialog(title, text, good === true, false)
    }

    function addCurrent() {
        if (!KelbIf.isPortConnected()) {
            message(qsTr("Add UUID"), qsTr("You are not connected to the KELB. Connect in order to add it."))
            return
        }
        KelbIf.addPairedUuid(KelbIf.getConnectedUuid())
        KelbIf.storeSettings()
    }

    function addUuid(text) {
        if (String(text) === "")
            return
        KelbIf.addPairedUuid(text)
        KelbIf.storeSettings()
    }

    function askUnpair() {
        if (!KelbIf.isPortConnected())
            message(qsTr("Unpair KELB"), qsTr("You are not connected to the KELB. Connect in order to unpair it."))
        else if (mCommands.isLimitedMode())
            message(qsTr("Unpair KELB"), qsTr("The firmware must be updated to unpair this KELB."))
        else
            unpairConfirm.open()
    }

    function askPair() {
        if (!KelbIf.isPortConnected())
            message(qsTr("Pair KELB"), qsTr("You are not connected to the KELB. Connect in order to pair it."))
        else if (mCommands.isLimitedMode())
            message(qsTr("Pair KELB"), qsTr("The firmware must be updated to pair this KELB."))
        else
            pairConfirm.open()
    }

    // The flag is written into the board's own app configuration, read
    // afresh: writing a configuration that was never read would put
    // defaults over the board's settings. A board is locked to this
    // installation only once its UUID is really kept here.
    function pairConnected() {
        var uuid = KelbIf.getConnectedUuid()
        var wasListed = uuid !== "" && KelbIf.hasPairedUuid(uuid)
        KelbIf.addPairedUuid(uuid)
        KelbIf.storeSettings()
        if (uuid === "" || !KelbIf.hasPairedUuid(uuid))
            return
        confWait.begin({ pair: true, uuid: uuid, wasListed: wasListed })
    }

    function unpairConnected() {
        confWait.begin({ pair: false, uuid: KelbIf.getConnectedUuid(), wasListed: true })
    }

    function writePairingFlag(job) {
        if (job.pair) {
            KelbIf.appConfig().updateParamBool("pairing_done", true, null)
            ackWait.uuid = job.uuid
            ackWait.restart()
            mCommands.setAppConf()
        } else {
            KelbIf.deletePairedUuid(job.uuid)
            KelbIf.storeSettings()
            KelbIf.appConfig().updateParamBool("pairing_done", false, null)
            mCommands.setAppConf()
        }
    }

    ListModel {
        id: uuidModel
        objectName: "uuidModel"
    }

    Connections {
        target: KelbIf
        function onPairingListUpdated() { loadUuids() }
    }

    Timer {
        id: confWait
        property var job: null
        interval: pairing.confTimeoutMs
        function begin(j) {
            job = j
            restart()
            mCommands.getAppConf()
        }
        onTriggered: {
            var j = job
            job = null
            if (!j || !j.pair)
                return
            if (!j.wasListed) {
                KelbIf.deletePairedUuid(j.uuid)
                KelbIf.storeSettings()
            }
            message(qsTr("Pair KELB"), qsTr("The KELB did not send its configuration, so it was not paired."))
        }
    }
    // The board's own reply: the flag is written over what the board holds,
    // never over values kept from an earlier connection.
    Connections {
        target: mCommands
        function onAppConfigReadFromDevice() {
            if (!confWait.running || !confWait.job)
                return
            confWait.stop()
            var j = confWait.job
            confWait.job = null
            writePairingFlag(j)
        }
    }

    // Success is told only when the board acknowledges the write in time.
    Timer {
        id: ackWait
        property string uuid: ""
        interval: pairing.ackTimeoutMs
    }
    Connections {
        target: mCommands
        function onAckReceived(msg) {
            if (!ackWait.running)
                return
            ackWait.stop()
            message(qsTr("Pairing Successful!"),
                    qsTr("Pairing is done! Please note the UUID of this KELB (or take a screenshot) in order "
                         + "to add it to Fernwick Tool instances that are not paired in the future. The UUID is:")
                    + "\n" + ackWait.uuid, true)
        }
    }

    Dialog {
        background: DialogPanel {}
        id: dialog
        objectName: "pairingDialog"
        parent: pairing.dialogParent
        modal: true
        closePolicy: Popup.CloseOnEscape
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 40 : 400
        x: 10
        y: 20
        Overlay.modal: ModalShade {}

        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.bold: true
                color: Utility.getAppHexColor("lightText")
                text: qsTr("These are the KELBs paired to this instance of Fernwick Tool.")
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 5
                model: uuidModel
                delegate: Rectangle {
                    required property string uuid
                    width: ListView.view.width
                    height: 60
                    radius: 5
                    color: "#30000000"
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        Image {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            source: "qrc:/res/icon.svg"
                        }
                        Text {
                            Layout.fillWidth: true
                            color: Utility.getAppHexColor("lightText")
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: uuid
                        }
                        Button {
                            text: qsTr("Delete")
                            onClicked: {
                                deleteConfirm.uuid = uuid
                                deleteConfirm.open()
                            }
                        }
                    }
                }
            }
            RowLayout {
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Pair KELB")
                    onClicked: askPair()
                }
                Button {
                    text: "..."
                    onClicked: pairMenu.open()
                    Menu {
                        id: pairMenu
                        MenuItem {
                            text: qsTr("Add current without pairing")
                            onTriggered: addCurrent()
                        }
                        MenuItem {
                            text: qsTr("Add from UUID")
                            onTriggered: {
                                uuidField.text = ""
                                addDialog.open()
                            }
                        }
                        MenuItem {
                            text: qsTr("Unpair connected")
                            onTriggered: askUnpair()
                        }
                    }
                }
                Button {
                    text: qsTr("Close")
                    onClicked: dialog.close()
                }
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: deleteConfirm
        property string uuid: ""
        parent: pairing.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Delete paired KELB")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("This is going to delete this KELB from the paired list. If that KELB has the pairing flag "
                           + "set you won't be able to connect to it over BLE any more. Are you sure?")
            }
        }
        onAccepted: {
            KelbIf.deletePairedUuid(uuid)
            KelbIf.storeSettings()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: addDialog
        objectName: "addUuidDialog"
        parent: pairing.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Add UUID")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        TextField {
            id: uuidField
            anchors.left: parent.left
            anchors.right: parent.right
        }
        onAccepted: addUuid(uuidField.text)
    }

    Dialog {
        background: DialogPanel {}
        id: unpairConfirm
        parent: pairing.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Unpair connected KELB")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("This is going to unpair the connected KELB. Continue?")
            }
        }
        onAccepted: unpairConnected()
    }

    Dialog {
        background: DialogPanel {}
        id: pairConfirm
        objectName: "pairConfirm"
        parent: pairing.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Pair connected KELB")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("This is going to pair the connected KELB with this instance of Fernwick Tool. Fernwick Tool "
                           + "instances that are not paired with this KELB will not be able to connect over bluetooth "
                           + "any more. Continue?")
            }
        }
        onAccepted: pairConnected()
    }
}
