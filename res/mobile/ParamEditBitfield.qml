import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0

// The card of a bitfield: one box per named bit, two columns; bits without a
// name or named "unused" have no box.
ParamCard {
    id: card
    property var bitNames: []
    property int bits: 0
    readonly property int visibleBoxes: {
        var n = 0
        for (var i = 0; i < 8; i++)
            n += bitShown(i) ? 1 : 0
        return n
    }

    implicitHeight: 120 + 40 * Math.max(0, Math.ceil(visibleBoxes / 2) - 1)

    function bitShown(i) {
        return i < bitNames.length && String(bitNames[i]).toLowerCase() !== "unused"
    }

    // The boxes may not exist yet; each takes its bit when it is made.
    function showBits(value) {
        bits = value
        for (var i = 0; i < 8; i++) {
            var box = boxes.itemAt(i)
            if (box)
                box.checked = bitSet(i)
        }
    }

    function boxAt(i) {
        return boxes.itemAt(i)
    }

    function bitSet(i) {
        return ((bits >> i) & 1) === 1
    }

    function bitsValue() {
        var v = 0
        for (var i = 0; i < 8; i++) {
            var box = boxes.itemAt(i)
            if (box ? box.checked : bitSet(i))
                v += 1 << i
        }
        return v
    }

    function load() {
        if (!params || paramName === "")
            return
        loadCommon()
        bitNames = params.getParamEnumNames(paramName)
        showBits(params.getParamInt(paramName))
        createReady = true
    }

    Component.onCompleted: load()

    // Rows share the room above the buttons, so every count of boxes fits
    // the card's height.
    Grid {
        id: grid
        anchors.fill: parent
        columns: 2
        columnSpacing: 4
        rowSpacing: 0
        readonly property int rows: Math.max(1, Math.ceil(card.visibleBoxes / 2))
        readonly property real boxHeight: Math.min(40, height / rows)
        Repeater {
            id: boxes
            model: 8
            CheckBox {
                objectName: "B" + index
                width: (grid.width - grid.columnSpacing) / 2
                height: grid.boxHeight
                visible: card.bitShown(index)
                text: index < card.bitNames.length ? String(card.bitNames[index]) : "B" + index
                Component.onCompleted: checked = card.bitSet(index)
                onToggled: {
                    if (!card.createReady)
                        return
                    card.prepareUserChange()
                    card.params.updateParamInt(card.paramName, card.bitsValue(), card)
                }
            }
        }
    }

    Connections {
        target: card.params
        function onParamChangedInt(src, name, newParam) {
            if (src !== card && name === card.paramName)
                card.showBits(newParam)
        }
    }
}
