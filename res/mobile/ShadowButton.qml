import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A Button whose elevation shadow is made only where the scene graph can draw
// it. The software renderer draws no shader effects, so there the raised
// background never shows, yet each button would still render two
// offscreen layers (its background and a shadow area 100 pixels wider on
// every side) for nothing. A transparent background makes the style leave
// the layers out and shows the same picture. Until the button is in a
// window the renderer is unknown: it starts without layers and takes them
// once a renderer that draws them is known.
Button {
    Material.background: GraphicsInfo.api === GraphicsInfo.Unknown || GraphicsInfo.api === GraphicsInfo.Software
                         ? "transparent" : undefined
}
