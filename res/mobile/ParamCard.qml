import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.configparams 1.0

// What every parameter card shares: a rounded panel with the parameter's long
// name above its control and "Current", "Default" and "Help" below it. The
// card types put their control inside.
Rectangle {
    id: card
    property string paramName: ""
    property ConfigParams params: null
    property bool createReady: false
    property string longName: ""
    // Shown in place of the name while it stands: what became of a typed
    // value.
    property string note: ""
    property bool transmittable: false
    default property alias control: holder.data

    implicitHeight: 140
    Layout.fillWidth: true
    Layout.preferredWidth: 500
    Layout.preferredHeight: implicitHeight
    radius: 10
    color: Utility.getAppHexColor("normalBackground")
    border.color: Utility.getAppHexColor("lightestBackground")
    border.width: 1

    // A user edit: a read asked for this parameter alone is no longer what
    // the card shows, so the model takes every parameter again.
    function prepareUserChange() {
        if (params && params.getUpdateOnly() !== paramName)
            params.setUpdateOnly("")
    }

    function loadCommon() {
        longName = params.getLongName(paramName)
        transmittable = params.getParamTransmittable(paramName)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 2

        Text {
            objectName: "nameText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pointSize: 12
            textFormat: Text.PlainText
            color: card.note !== "" ? Utility.getAppHexColor("orange") : Utility.getAppHexColor("lightText")
            text: card.note !== "" ? card.note : card.longName
        }

        Item {
            id: holder
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        // Places are bound, not left to a layout pass: the row is whole
        // the moment the buttons show, even in a picture taken before the
        // window laid itself out again.
        Item {
            id: buttonRow
            objectName: "buttonRow"
            Layout.fillWidth: true
            Layout.preferredHeight: helpButton.implicitHeight
            readonly property real spacing: 4
            readonly property int shown: card.transmittable ? 3 : 1
            readonly property real buttonWidth: (width - spacing * (shown - 1)) / shown
            Button {
                objectName: "currentButton"
                width: buttonRow.buttonWidth
                height: parent.height
                flat: true
                text: "Current"
                visible: card.transmittable
                onClicked: {
                    card.params.setUpdateOnly(card.paramName)
                    card.params.requestUpdate()
                }
            }
            Button {
                objectName: "defaultButton"
                x: buttonRow.buttonWidth + buttonRow.spacing
                width: buttonRow.buttonWidth
                height: parent.height
                flat: true
                text: "Default"
                visible: card.transmittable
                onClicked: {
                    card.params.setUpdateOnly(card.paramName)
                    card.params.requestUpdateDefault()
                }
            }
            Button {
                id: helpButton
                objectName: "helpButton"
                x: (buttonRow.shown - 1) * (buttonRow.buttonWidth + buttonRow.spacing)
                width: buttonRow.buttonWidth
                height: parent.height
                flat: true
                text: "Help"
                onClicked: {
                    if (card.params)
                        KelbIf.emitMessageDialog(card.longName, card.params.getDescription(card.paramName), true,
                                                 true)
                }
            }
        }
    }
}
