import QtQuick
import Holmer.kelb.simplehudpainter 1.0

// The dash's faint line art: a hex grid, circuit traces, rulers and corner
// brackets. The traces come from a fixed generator, so the art is the same
// on every start. `ground` paints beneath the art in the same picture.
SimpleHudPainter {
    lineColor: "#ff3222"
    strength: 1.0
    seed: 7
}
