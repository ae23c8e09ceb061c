import QtQuick
import Holmer.kelb.simplesparkpainter 1.0

// A rolling graph drawn like a terminal monitor's: newest sample at the
// right, the top following the highest sample, a shade under the line.
SimpleSparkPainter {
    samples: []
    from: 0
    to: 1
    autoScale: true
    lineColor: "#49e07a"
    guideColor: "#1d3a26"
    span: 300
    zeroLine: false
}
