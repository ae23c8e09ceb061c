import QtQuick

// The overlay's strip down one screen edge: a battery segment at the top end
// and the main bar below it, both filled from the bottom.
Item {
    id: strip

    property real fill: 0
    property color barColor: "white"
    property real battery: 0
    property color batteryColor: "white"
    property bool fault: false
    property bool flashing: true
    property bool faultOn: false
    readonly property color faultColor: "#8a1fb0"

    readonly property int batteryHeight: Math.round(Math.max(4 * width, height * 0.10))
    readonly property int gap: Math.max(2, Math.round(width / 2))
    readonly property real shownFill: Math.max(0, Math.min(1, fill))
    readonly property real shownBattery: Math.max(0, Math.min(1, battery))

    function faint(c) {
        return Qt.rgba(c.r * 0.14, c.g * 0.14, c.b * 0.14, 1)
    }

    implicitWidth: 8
    implicitHeight: 600

    onFaultChanged: faultOn = fault && flashing

    Timer {
        interval: 500
        repeat: true
        running: strip.fault && strip.flashing
        onRunningChanged: {
            if (running)
                strip.faultOn = true
            else if (!strip.fault)
                strip.faultOn = false
        }
        onTriggered: strip.faultOn = !strip.faultOn
    }

    Rectangle {
        objectName: "faultCover"
        anchors.fill: parent
        visible: strip.fault && strip.faultOn
        color: strip.faultColor
    }

    Item {
        anchors.fill: parent
        visible: !(strip.fault && strip.faultOn)

        Rectangle {
            objectName: "batteryTrack"
            width: parent.width
            height: strip.batteryHeight
            color: strip.faint(strip.batteryColor)

            Rectangle {
                objectName: "batteryFill"
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * strip.shownBattery
                color: strip.batteryColor
            }
        }
        Rectangle {
            objectName: "mainTrack"
            y: strip.batteryHeight + strip.gap
            width: parent.width
            height: Math.max(0, strip.height - y)
            color: strip.faint(strip.barColor)

            Rectangle {
                objectName: "mainFill"
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * strip.shownFill
                color: strip.barColor
            }
        }
    }
}
