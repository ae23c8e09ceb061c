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
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pointSize: 12
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
            text: card.longName
        }

        Item {
            id: holder
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Button {
                objectName: "currentButton"
                Layout.fillWidth: true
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
                Layout.fillWidth: true
                flat: true
                text: "Default"
                visible: card.transmittable
                onClicked: {
                    card.params.setUpdateOnly(card.paramName)
                    card.params.requestUpdateDefault()
                }
            }
            Button {
                objectName: "helpButton"
                Layout.fillWidth: true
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
