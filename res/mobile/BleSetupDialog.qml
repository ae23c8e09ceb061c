import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0

// Sets the Bluetooth name and PIN of the board's BLE module.
Item {
    id: bleSetup
    property Item dialogParent: parent
    property Commands mCommands: KelbIf.commands()
    property alias dialog: dialog
    property alias name: nameField.text
    property alias pin: pinField.text
    property alias updateName: nameBox.checked
    property alias updatePin: pinBox.checked

    function openDialog() {
        dialog.open()
    }

    // What the dialog sends and reports; returns the summary.
    function apply() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog(qsTr("BLE Setup"), qsTr("Not Connected"), false, false)
            dialog.close()
            return ""
        }
        var summary = ""
        if (nameBox.checked) {
            var name = nameField.text
            summary += (name.length >= 2 ? qsTr("New Name: ") + name : qsTr("Name reset to default value.")) + "\n"
            mCommands.setBleName(name)
        }
        if (pinBox.checked) {
            var pin = pinField.text
            if (pin !== "") {
                while (pin.length < 6)
                    pin = "0" + pin
                summary += qsTr("New Pin : ") + pin + "\n"
            } else {
                summary += qsTr("Pin code disabled.") + "\n"
            }
            mCommands.setBlePin(pin)
        }
        if (summary !== "")
            KelbIf.emitMessageDialog(qsTr("BLE Setup"), summary, true, false)
        dialog.close()
        return summary
    }

    Dialog {
        background: DialogPanel {}
        id: dialog
        objectName: "bleSetupDialog"
        parent: bleSetup.dialogParent
        modal: true
        title: qsTr("BLE Module Setup")
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        Overlay.modal: ModalShade {}

        ColumnLayout {
            anchors.fill: parent
            RowLayout {
                TextField {
                    id: nameField
                    Layout.fillWidth: true
                    maximumLength: 25
                    placeholderText: qsTr("Name")
                }
                CheckBox {
                    id: nameBox
                    text: qsTr("Update Name")
                    checked: true
                }
            }
            RowLayout {
                TextField {
                    id: pinField
                    Layout.fillWidth: true
                    maximumLength: 6
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator {
                        regularExpression: /[0-9]{0,6}/
                    }
                    placeholderText: qsTr("PIN")
                }
                CheckBox {
                    id: pinBox
                    text: qsTr("Update Pin\nUse 6 digits")
                    checked: true
                }
            }
            RowLayout {
                Button {
                    Layout.fillWidth: true
                    visible: nameBox.checked || pinBox.checked
                    text: qsTr("Apply && Reset NRF")
                    onClicked: bleSetup.apply()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Cancel")
                    onClicked: dialog.close()
                }
            }
        }
    }
}
