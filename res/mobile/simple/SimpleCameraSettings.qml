import QtQuick
import QtQuick.Controls
import Holmer.kelb.kelbinterface 1.0

// Where the rear camera board is and how its picture is shown. Choices are
// written straight into the owning dash as they are made.
Rectangle {
    id: panel

    property var owner: null
    property var feed: owner && owner.cameraFeed !== undefined ? owner.cameraFeed : null
    readonly property color red: owner && owner.red !== undefined ? owner.red : "#ffa31a"
    readonly property color lab: owner && owner.lab !== undefined ? owner.lab : "#d9cfc0"
    property var hubNames: []
    // The boards paired through the hub on this device.
    property var pairedDevices: function() { return KelbIf.hubPairedDevices() }

    signal closed()

    // The camera board's own WiFi hotspot gives it this address.
    readonly property string defaultHotspotHost: "192.168.4.1"

    color: Qt.rgba(0, 0, 0, 0.9)

    function set(key, value) {
        if (owner)
            owner[key] = value
    }

    function get(key, fallback) {
        return owner && owner[key] !== undefined ? owner[key] : fallback
    }

    function reloadHubNames() {
        var names = []
        var devices = pairedDevices()
        for (var i = 0; i < devices.length; ++i) {
            var name = devices[i] && devices[i].name !== undefined ? String(devices[i].name) : ""
            if (name.length > 0)
                names.push(name)
        }
        hubNames = names
    }

    Component.onCompleted: reloadHubNames()

    MouseArea {
        anchors.fill: parent
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.height + 80
        clip: true

        Column {
            id: content

            x: (parent.width - width) / 2
            y: 64
            width: Math.min(640, panel.width - 24)
            spacing: 12

            Text {
                text: qsTr("REAR CAMERA")
                color: panel.red
                font.pixelSize: 18
                font.bold: true
                font.letterSpacing: 3
            }

            Text {
                objectName: "cameraHelp"
                width: parent.width
                wrapMode: Text.Wrap
                color: panel.lab
                font.pixelSize: 14
                textFormat: Text.PlainText
                text: qsTr("A glance aid, not a mirror to ride by. The picture comes over WiFi from a camera board, "
                           + "a few times a second at best, and it can lag or stop without warning. When it stops "
                           + "it turns grey and says how old it is. Look over your shoulder before you turn, change "
                           + "lanes or stop.")
            }

            Text {
                text: qsTr("REACH IT BY")
                color: panel.lab
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 2
            }

            Row {
                spacing: 8
                SimpleChoice {
                    objectName: "cameraViaLocal"
                    text: qsTr("ADDRESS")
                    accent: panel.red
                    chosen: panel.get("cameraVia", "local") !== "hub"
                    onClicked: panel.set("cameraVia", "local")
                }
                SimpleChoice {
                    objectName: "cameraViaHub"
                    text: qsTr("HUB")
                    accent: panel.red
                    chosen: panel.get("cameraVia", "local") === "hub"
                    onClicked: {
                        panel.set("cameraVia", "hub")
                        panel.reloadHubNames()
                    }
                }
            }

            TextField {
                objectName: "cameraHost"
                visible: panel.get("cameraVia", "local") !== "hub"
                width: parent.width
                text: panel.get("cameraHost", "")
                placeholderText: panel.defaultHotspotHost + qsTr(" on the camera board's hotspot")
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                onEditingFinished: panel.set("cameraHost", text.trim())
            }

            Flow {
                visible: panel.get("cameraVia", "local") === "hub"
                width: parent.width
                spacing: 8
                Repeater {
                    model: panel.hubNames
                    SimpleChoice {
                        objectName: "cameraHub_" + modelData
                        text: modelData
                        accent: panel.red
                        chosen: panel.get("cameraHubName", "") === modelData
                        onClicked: panel.set("cameraHubName", modelData)
                    }
                }
            }

            Text {
                objectName: "cameraNoBoard"
                visible: panel.get("cameraVia", "local") === "hub" && panel.hubNames.length === 0
                width: parent.width
                wrapMode: Text.Wrap
                color: panel.lab
                font.pixelSize: 13
                text: qsTr("No board is paired through the hub on this device yet.")
            }

            Text {
                text: qsTr("PICTURE")
                color: panel.lab
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 2
            }

            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [[qsTr("TINY"), "qqvga"], [qsTr("SMALL"), "qvga"], [qsTr("MEDIUM"), "hvga"],
                            [qsTr("LARGE"), "vga"]]
                    SimpleChoice {
                        objectName: "cameraSize_" + modelData[1]
                        text: modelData[0]
                        accent: panel.red
                        chosen: panel.get("cameraSize", "qvga") === modelData[1]
                        onClicked: panel.set("cameraSize", modelData[1])
                    }
                }
            }

            Flow {
                width: parent.width
                spacing: 8
                SimpleChoice {
                    objectName: "cameraBackground"
                    text: qsTr("FILL THE BACKGROUND")
                    accent: panel.red
                    chosen: panel.get("cameraBackground", false) === true
                    onClicked: panel.set("cameraBackground", !chosen)
                }
                SimpleChoice {
                    objectName: "cameraMirror"
                    text: qsTr("AS A MIRROR")
                    accent: panel.red
                    chosen: panel.get("cameraMirror", true) === true
                    onClicked: panel.set("cameraMirror", !chosen)
                }
            }

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                color: panel.lab
                opacity: 0.8
                font.pixelSize: 12
                text: qsTr("Fill the background puts the picture behind the gauges, dimmed. A camera piece on the "
                           + "dash shows it too; add one in arrange mode.")
            }

            Text {
                objectName: "cameraStatus"
                readonly property string status: {
                    if (!panel.feed)
                        return ""
                    if (panel.feed.message.length > 0)
                        return panel.feed.message
                    if (panel.feed.hasFrame)
                        return qsTr("%1 x %2, %3 pictures a second").arg(panel.feed.frameWidth)
                            .arg(panel.feed.frameHeight).arg(panel.feed.fps.toFixed(1))
                    return ""
                }
                visible: status.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                color: panel.lab
                font.pixelSize: 12
                text: status
                textFormat: Text.PlainText
            }
        }
    }

    Rectangle {
        objectName: "cameraDone"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        width: Math.max(72, doneText.implicitWidth + 24)
        height: 40
        color: "black"
        border.width: 2
        border.color: panel.red

        Text {
            id: doneText
            anchors.centerIn: parent
            text: qsTr("DONE")
            color: panel.red
            font.pixelSize: 14
            font.bold: true
            font.letterSpacing: 2
        }

        MouseArea {
            anchors.fill: parent
            onClicked: panel.closed()
        }
    }
}
