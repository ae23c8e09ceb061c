import QtQuick
import Holmer.kelb.simplescales 1.0

// A bar of separate cells lit from the low end up to the value; purple past
// the nominal point means more than the vehicle can sustain.
Item {
    id: bar

    property real value: 0.0
    property int cells: 24
    property bool horizontal: false
    property string scheme: "red"
    property real nominal: 0.75
    property bool reversed: false
    property bool glow: true
    property real gapFrac: horizontal ? 0.18 : 0.42

    readonly property int cellCount: Math.max(0, Math.min(cells, 1000))
    readonly property real length: horizontal ? width : height
    readonly property real thickness: horizontal ? height : width
    readonly property real pitch: length / Math.max(1, cellCount)
    readonly property real gap: Math.max(1, pitch * gapFrac)
    readonly property real halo: Math.min(3, gap * 0.3)
    readonly property real cellLength: cellCount > 0 ? Math.max(0, (length - (cellCount - 1) * gap) / cellCount) : 0
    readonly property real litTo: (isFinite(value) ? Math.max(0, Math.min(1, value)) : 0) + 0.0001
    readonly property real nominalShare: isFinite(nominal) ? Math.max(0.05, Math.min(1, nominal)) : 0.75

    function fractionOf(i) {
        return cellCount > 1 ? i / (cellCount - 1) : 0
    }

    function colorOf(f) {
        return SimpleScales.barColor(scheme, reversed ? 1 - f : f, nominalShare)
    }

    Repeater {
        model: bar.cellCount

        Item {
            id: cell

            readonly property real fraction: bar.fractionOf(index)
            readonly property bool lit: fraction <= bar.litTo
            readonly property color full: bar.colorOf(fraction)
            readonly property real along: index * (bar.cellLength + bar.gap)

            x: bar.horizontal ? along : 0
            y: bar.horizontal ? 0 : bar.length - bar.cellLength - along
            width: bar.horizontal ? bar.cellLength : bar.thickness
            height: bar.horizontal ? bar.thickness : bar.cellLength

            Rectangle {
                visible: bar.glow && cell.lit && bar.halo >= 0.75
                x: -bar.halo
                y: -bar.halo
                width: parent.width + 2 * bar.halo
                height: parent.height + 2 * bar.halo
                radius: 1.5 + bar.halo
                color: cell.full
                opacity: 0.22
            }

            Rectangle {
                anchors.fill: parent
                radius: 1.5
                color: cell.lit ? cell.full : Qt.rgba(cell.full.r * 0.14, cell.full.g * 0.14, cell.full.b * 0.14, 1)
            }
        }
    }
}
