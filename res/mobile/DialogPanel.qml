import QtQuick
import QtQuick.Controls.Material

// A dialog's panel in the style's dialog colour, drawn without the shadow
// layer: that layer needs shaders, and without them (the software renderer
// of pictures and of machines without a GPU) the panel is not drawn at all.
Rectangle {
    radius: 2
    color: Material.dialogColor
}
