import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.userentry 1.0

// Remote access through the relay: the paired boards, pairing the connected
// one, this installation's fingerprint, friend IDs and invites, and who the
// connected board lets in. The root is the column itself, so a dialog can
// size itself from it.
ColumnLayout {
    id: hubBox
    property bool showControls: true
    property bool toolsListed: false
    property bool quietAsk: false
    readonly property string relayHost: KelbIf.hubMakerRelayHost()
    readonly property int relayPort: KelbIf.hubMakerRelayPort()
    readonly property color textColor: Utility.getAppHexColor("lightText")
    property alias pairedModel: pairedModel
    property alias toolModel: toolModel
    property alias inviteLine: inviteLine.text
    property alias inviteText: inviteEntry.value
    property alias acceptEnabled: acceptButton.enabled

    function refresh() {
        pairedModel.clear()
        var devs = KelbIf.hubPairedDevices()
        for (var i = 0; i < devs.length; i++) {
            var d = devs[i]
            pairedModel.append({ name: d.name + (d.friend ? " (as a friend)" : ""), rawName: d.name,
                                 fingerprint: d.fingerprint, fingerprintText: d.fingerprintText,
                                 relayHost: d.relayHost })
        }
        fingerprintField.text = KelbIf.hubIdentityFingerprint()
    }

    function askTools(quiet) {
        quietAsk = quiet
        toolsListed = false
        toolModel.clear()
        KelbIf.hubRequestToolList()
    }

    function askToolsIfConnected() {
        if (visible && showControls && KelbIf.isPortConnected())
            askTools(true)
    }

    function showToolList(tools, ok) {
        toolModel.clear()
        toolsListed = ok && tools.length > 0
        var quiet = quietAsk
        quietAsk = false
        if (!ok) {
            if (!quiet)
                toolModel.append({ label: qsTr("The board did not answer. Firmware older than friend invites will not."),
                                   fingerprint: "" })
            return
        }
        for (var i = 0; i < tools.length; i++) {
            var t = tools[i]
            toolModel.append({ label: (t.isFriend ? "Friend" : "Owner") + (t.isThis ? ", this phone" : "") + " -- "
                                      + t.checkCode, fingerprint: t.fingerprint })
        }
    }

    Component.onCompleted: {
        refresh()
        askToolsIfConnected()
    }
    onVisibleChanged: askToolsIfConnected()

    Connections {
        target: KelbIf
        function onPortConnectedChanged() { askToolsIfConnected() }
        function onHubToolListRx(tools, ok) { showToolList(tools, ok) }
        function onHubToolRemoved(ok) {
            if (!ok)
                KelbIf.emitMessageDialog(qsTr("Remove"), qsTr("The board did not remove it. The last owner cannot be "
                                                              + "removed, and a friend cannot remove anyone."),
                                         false, false)
            askTools(false)
        }
        function onHubPairingFinished(ok, message, fingerprint) {
            if (ok)
                refresh()
            KelbIf.emitStatusMessage(message, ok)
        }
        function onHubInviteReady(inviteText, deviceCode) {
            myInvite.text = inviteText
            myInviteNote.text = "Send this to your friend. Their app will show " + deviceCode
                    + " for this board; read it to them so they know the invite is yours."
        }
    }

    ListModel {
        id: pairedModel
        objectName: "pairedModel"
    }
    ListModel {
        id: toolModel
        objectName: "toolModel"
    }

    component Caption: Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        font.bold: true
        color: hubBox.textColor
        wrapMode: Text.WordWrap
    }
    component Note: Text {
        Layout.fillWidth: true
        color: hubBox.textColor
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        visible: text !== ""
    }

    Caption {
        text: qsTr("Paired devices")
    }
    Note {
        objectName: "emptyNotice"
        visible: pairedModel.count === 0
        text: qsTr("No devices paired yet. Connect one over Bluetooth or USB "
                   + "and pair it, then it can be reached from anywhere.")
    }
    ListView {
        id: pairedList
        objectName: "pairedList"
        Layout.fillWidth: true
        Layout.preferredHeight: 200
        Layout.minimumHeight: 80
        visible: pairedModel.count > 0
        clip: true
        model: pairedModel
        delegate: ItemDelegate {
            required property string name
            required property string rawName
            required property string fingerprint
            required property string fingerprintText
            width: pairedList.width
            contentItem: RowLayout {
                Text {
                    Layout.fillWidth: true
                    color: hubBox.textColor
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    text: name
                }
                Text {
                    Layout.maximumWidth: pairedList.width / 3
                    color: hubBox.textColor
                    font.pointSize: 8
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    text: fingerprintText
                }
            }
            onClicked: KelbIf.connectHubRelay(fingerprint)
            onPressAndHold: {
                deviceDialog.fingerprint = fingerprint
                deviceName.text = rawName
                deviceDialog.open()
            }
        }
    }
    Note {
        objectName: "pairedHint"
        visible: pairedModel.count > 0
        text: qsTr("Tap a device to connect. Hold it to rename or forget it.")
    }

    RowLayout {
        visible: hubBox.showControls
        Layout.fillWidth: true
        TextField {
            id: pairName
            Layout.fillWidth: true
            placeholderText: qsTr("What to call this device")
        }
        ShadowButton {
            text: qsTr("Pair the connected device")
            onClicked: KelbIf.hubStartPairing(pairName.text.trim() !== "" ? pairName.text.trim() : "Device",
                                              hubBox.relayHost, hubBox.relayPort, false)
        }
    }

    Caption {
        text: qsTr("This phone")
    }
    TextField {
        id: fingerprintField
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
    }

    Caption {
        text: qsTr("Friends")
    }
    Note {
        text: qsTr("To be invited to someone's board, send them your friend ID. "
                   + "A friend can change settings, but not install firmware or scripts.")
    }
    TextField {
        id: hiddenCopy
        visible: false
    }
    ShadowButton {
        text: qsTr("Copy my friend ID")
        onClicked: {
            hiddenCopy.text = KelbIf.hubFriendId()
            hiddenCopy.selectAll()
            hiddenCopy.copy()
            checkCodeLine.text = "Your check code: " + KelbIf.hubIdentityCheckCode()
            KelbIf.emitStatusMessage(qsTr("Friend ID copied"), true)
        }
    }
    Note {
        id: checkCodeLine
    }
    TextField {
        id: inviteField
        objectName: "inviteField"
        Layout.fillWidth: true
        placeholderText: qsTr("Paste an invite here")
        text: inviteEntry.value
        onTextEdited: inviteEntry.value = text
    }
    // The invite accepted and the friend invited are the ones the user
    // pasted; the fields only show them.
    UserEntry {
        id: inviteEntry
        value: ""
        onValueChanged: {
            var text = String(value)
            var preview = KelbIf.hubPreviewInvite(text)
            var name = preview && preview.name ? String(preview.name) : ""
            acceptButton.enabled = name !== ""
            if (text.trim() === "")
                inviteLine.text = ""
            else if (name === "")
                inviteLine.text = qsTr("That is not a whole invite yet.")
            else
                inviteLine.text = "An invite to " + name + ". Its check code is " + preview.checkCode
                        + ": the owner's app shows the same code. Compare them before accepting."
        }
    }
    Note {
        id: inviteLine
        objectName: "inviteLine"
    }
    ShadowButton {
        id: acceptButton
        objectName: "acceptInvite"
        enabled: false
        text: qsTr("Accept invite")
        onClicked: {
            if (KelbIf.hubAcceptInvite(inviteEntry.value, "")) {
                inviteEntry.value = ""
                hubBox.refresh()
            }
        }
    }

    ColumnLayout {
        visible: hubBox.showControls
        Layout.fillWidth: true
        TextField {
            id: friendField
            Layout.fillWidth: true
            placeholderText: qsTr("Paste a friend's ID to invite them to this board")
            text: friendEntry.value
            onTextEdited: friendEntry.value = text
        }
        UserEntry {
            id: friendEntry
            value: ""
            onValueChanged: {
                var text = String(value)
                var code = KelbIf.hubFriendIdCheckCode(text)
                inviteButton.enabled = code !== ""
                if (text.trim() === "")
                    friendLine.text = ""
                else if (code === "")
                    friendLine.text = qsTr("That is not a whole friend ID yet.")
                else
                    friendLine.text = "Ask your friend to read you their check code. It must be " + code
                            + "; if it is not, the ID was changed on the way and is not theirs."
            }
        }
        Note {
            id: friendLine
        }
        ShadowButton {
            id: inviteButton
            enabled: false
            text: qsTr("Invite")
            onClicked: {
                myInvite.text = ""
                myInviteNote.text = ""
                KelbIf.hubStartInvite(friendEntry.value, "Board", hubBox.relayHost, hubBox.relayPort)
            }
        }
        TextField {
            id: myInvite
            Layout.fillWidth: true
            readOnly: true
            visible: text !== ""
        }
        Note {
            id: myInviteNote
        }
        ShadowButton {
            visible: myInvite.text !== ""
            text: qsTr("Copy invite")
            onClicked: {
                myInvite.selectAll()
                myInvite.copy()
                myInvite.deselect()
                KelbIf.emitStatusMessage(qsTr("Invite copied"), true)
            }
        }

        Caption {
            text: qsTr("Who can connect to the connected board")
        }
        Repeater {
            model: toolModel
            ItemDelegate {
                required property string label
                required property string fingerprint
                Layout.fillWidth: true
                enabled: fingerprint !== ""
                contentItem: Text {
                    color: hubBox.textColor
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: label
                }
                onClicked: {
                    removeDialog.fingerprint = fingerprint
                    removeDialog.label = label
                    removeDialog.open()
                }
            }
        }
        Note {
            visible: hubBox.toolsListed
            text: qsTr("Tap someone to remove them from the board.")
        }
        ShadowButton {
            objectName: "askBoard"
            text: qsTr("Ask the board")
            onClicked: hubBox.askTools(false)
        }
    }

    Dialog {
        background: DialogPanel {}
        id: deviceDialog
        objectName: "deviceDialog"
        property string fingerprint: ""
        parent: Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Paired device")
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        ColumnLayout {
            anchors.fill: parent
            TextField {
                id: deviceName
                objectName: "deviceName"
                Layout.fillWidth: true
                placeholderText: qsTr("Name")
            }
            RowLayout {
                ShadowButton {
                    objectName: "renameButton"
                    text: qsTr("Rename")
                    enabled: deviceName.text.trim() !== ""
                    onClicked: {
                        if (KelbIf.hubRenameDevice(deviceDialog.fingerprint, deviceName.text.trim())) {
                            deviceDialog.close()
                            hubBox.refresh()
                        }
                    }
                }
                ShadowButton {
                    text: qsTr("Forget")
                    onClicked: {
                        KelbIf.hubForgetDevice(deviceDialog.fingerprint)
                        deviceDialog.close()
                        hubBox.refresh()
                    }
                }
                ShadowButton {
                    text: qsTr("Cancel")
                    onClicked: deviceDialog.close()
                }
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: removeDialog
        property string fingerprint: ""
        property string label: ""
        parent: Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Remove")
        width: parent ? parent.width - 40 : 300
        x: 20
        y: 40
        ColumnLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: "Remove " + removeDialog.label + " from the board? They will not be able to connect until "
                      + "they are invited or paired again."
            }
            RowLayout {
                ShadowButton {
                    text: qsTr("Remove")
                    onClicked: {
                        removeDialog.close()
                        KelbIf.hubRemoveTool(removeDialog.fingerprint)
                    }
                }
                ShadowButton {
                    text: qsTr("Cancel")
                    onClicked: removeDialog.close()
                }
            }
        }
    }
}
