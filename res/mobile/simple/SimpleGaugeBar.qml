import QtQuick
import Holmer.kelb.simplegaugebarpainter 1.0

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
    readonly property real pitch: length / Math.max(1, cellCount)
    readonly property real gap: Math.max(1, pitch * gapFrac)
    readonly property real halo: Math.min(3, gap * 0.3)
    readonly property real cellLength: cellCount > 0 ? Math.max(0, (length - (cellCount - 1) * gap) / cellCount) : 0

    // The halos reach up to 3 px past the bar's own edges.
    SimpleGaugeBarPainter {
        x: -inset
        y: -inset
        width: bar.width + 2 * inset
        height: bar.height + 2 * inset
        inset: 3
        value: bar.value
        cells: bar.cells
        horizontal: bar.horizontal
        scheme: bar.scheme
        nominal: bar.nominal
        reversed: bar.reversed
        glow: bar.glow
        gapFrac: bar.gapFrac
    }
}
