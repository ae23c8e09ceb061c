import QtQuick
import Holmer.kelb.camerafeed 1.0

// A rear camera's picture with everything that must be said over it, so that
// a frozen picture never passes for a live one.
Item {
    id: cam

    property CameraFeed feed: null
    property bool fill: false
    property bool mirror: false
    property color textColor: "#ffa31a"
    property color labelColor: "#d9cfc0"
    property string hint: ""
    property real pictureOpacity: 1
    property bool footLabel: false

    readonly property bool hasFrame: feed !== null && feed.hasFrame
    readonly property bool stale: hasFrame && feed.stale

    clip: true

    // Seconds as people say them.
    function ageText(ms) {
        if (!(ms >= 0))
            return ""
        if (ms < 10000)
            return (ms / 1000).toFixed(1) + " s"
        if (ms < 120000)
            return Math.round(ms / 1000) + " s"
        if (ms < 7200000)
            return Math.round(ms / 60000) + " min"
        return Math.round(ms / 3600000) + " h"
    }

    function stateTextOf(f) {
        if (!f)
            return ""
        if (f.state === "unset" || f.state === "error")
            return f.message
        if (f.state === "connecting")
            return qsTr("Reaching the camera...")
        if (f.state === "starting")
            return qsTr("Starting the camera...")
        return ""
    }

    function stateText() {
        return stateTextOf(feed)
    }

    CameraView {
        objectName: "cameraView"
        anchors.fill: parent
        feed: cam.feed
        fill: cam.fill
        mirror: cam.mirror
        grey: cam.stale
        opacity: cam.pictureOpacity
    }

    Text {
        objectName: "cameraAgeSmall"
        visible: cam.hasFrame && !cam.stale
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        text: cam.feed ? cam.ageText(cam.feed.ageMs) : ""
        color: cam.labelColor
        opacity: 0.8
        font.pixelSize: 11
        style: Text.Outline
        styleColor: "black"
        textFormat: Text.PlainText
    }

    Rectangle {
        objectName: "cameraStale"
        visible: cam.stale
        anchors.horizontalCenter: parent.horizontalCenter
        y: cam.footLabel ? cam.height - 8 - height : (cam.height - height) / 2
        width: staleColumn.width + 16
        height: staleColumn.height + 8
        radius: 3
        color: Qt.rgba(0, 0, 0, 0.75)

        Column {
            id: staleColumn
            anchors.centerIn: parent

            Text {
                objectName: "cameraAge"
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property string age: cam.feed ? cam.ageText(cam.feed.ageMs) : ""
                text: cam.footLabel ? qsTr("CAMERA %1 OLD").arg(age) : qsTr("%1 OLD").arg(age)
                color: cam.textColor
                font.bold: true
                font.pixelSize: cam.footLabel ? 14 : Math.max(14, Math.min(34, Math.round(cam.height / 6)))
                textFormat: Text.PlainText
            }

            Text {
                objectName: "cameraNotLive"
                visible: cam.height > 90
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("NOT LIVE")
                color: cam.labelColor
                font.pixelSize: 11
                font.letterSpacing: 3
            }
        }
    }

    Column {
        visible: !cam.hasFrame
        anchors.centerIn: parent
        width: Math.max(0, cam.width - 20)

        Text {
            objectName: "cameraStateText"
            width: parent.width
            text: cam.stateText()
            color: cam.labelColor
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }

        Text {
            objectName: "cameraHint"
            visible: cam.hint.length > 0
            width: parent.width
            text: cam.hint
            color: cam.labelColor
            opacity: 0.6
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
