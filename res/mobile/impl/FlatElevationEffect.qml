import QtQuick

// Stands in for the Material style's elevation effect where the scene graph
// renders without shaders: the effect's own shadow needs a shader, and
// without one the control it belongs to would not be drawn at all. This
// draws the control as it is, without the shadow.
Item {
    id: effect
    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: source ? source.sourceItem : null

    // A hairline below a raised control keeps a white one apart from a
    // white page, as its shadow would.
    Rectangle {
        visible: effect.elevation > 0
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: effect.sourceItem && effect.sourceItem.radius !== undefined ? effect.sourceItem.radius : 0
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    ShaderEffectSource {
        anchors.fill: parent
        sourceItem: effect.sourceItem
    }
}
