import QtQuick
import "DashLayout.js" as DashLayout

// Draws the dash's pieces on their grid and, while editing, lets the rider
// move, resize, remove and change them. Nothing changes before the finger
// lifts: every change goes out as a whole new layout through edited().
Item {
    id: grid

    property var layout: ({ cols: 1, rows: 1, pieces: [] })
    property real gap: 12
    property bool framed: false
    property color lineColor: "white"
    property var components: ({})
    property Component widgetComponent: null
    property bool editing: false
    property real handleSize: 30
    property real handleReach: 9
    property color accent: "orange"
    property color refused: "#8a1fb0"
    property var titles: ({})

    property int dragIndex: -1
    property string dragMode: ""
    property var dragTarget: null
    property point dragOffset: Qt.point(0, 0)
    property bool dragBlocked: false
    property var dragLayout: null

    signal edited(var layout)
    signal kindAsked(int index)

    readonly property var pieces: layout && Array.isArray(layout.pieces) ? layout.pieces : []
    readonly property int cols: layout && layout.cols > 0 ? layout.cols : 1
    readonly property int rows: layout && layout.rows > 0 ? layout.rows : 1
    readonly property real cellWidth: (width + gap) / Math.max(1, cols)
    readonly property real cellHeight: (height + gap) / Math.max(1, rows)

    function rectOf(p) {
        if (!p)
            return Qt.rect(0, 0, 0, 0)
        return Qt.rect(p.x * cellWidth, p.y * cellHeight, Math.max(0, p.w * cellWidth - gap),
                       Math.max(0, p.h * cellHeight - gap))
    }

    // Where piece i is drawn: while another piece is dragged, where that
    // move would put it.
    function shownAt(i, p) {
        if (dragLayout && dragIndex >= 0 && i !== dragIndex && dragLayout.pieces[i])
            return dragLayout.pieces[i]
        return p
    }

    function moved(i, x, y) { return DashLayout.moved(layout, i, x, y) }
    function movedMakingRoom(i, x, y) { return DashLayout.movedMakingRoom(layout, i, x, y) }
    function resized(i, w, h) { return DashLayout.resized(layout, i, w, h) }
    function removed(i) { return DashLayout.removed(layout, i) }
    function withKind(i, kind) { return DashLayout.withKind(layout, i, kind) }
    function added(kind) { return DashLayout.added(layout, kind) }

    function dragTo(i, mode, dx, dy) {
        var p = pieces[i]
        if (!p)
            return
        var ox = Math.round(dx / cellWidth)
        var oy = Math.round(dy / cellHeight)
        var answer = mode === "move" ? movedMakingRoom(i, p.x + ox, p.y + oy) : resized(i, p.w + ox, p.h + oy)
        dragIndex = i
        dragMode = mode
        dragOffset = Qt.point(dx, dy)
        if (dragTarget === null)
            dragTarget = p
        if (answer === null) {
            dragBlocked = true
        } else {
            dragBlocked = false
            dragTarget = answer.pieces[i]
            dragLayout = answer
        }
    }

    function dragEnd(i) {
        var would = dragLayout
        dragIndex = -1
        dragMode = ""
        dragTarget = null
        dragOffset = Qt.point(0, 0)
        dragBlocked = false
        dragLayout = null
        if (would && !DashLayout.samePieces(would, layout))
            edited(would)
    }

    function titleOf(kind) {
        return titles && titles[kind] !== undefined ? titles[kind] : String(kind).toUpperCase()
    }

    // Faint cell boundaries, midway in each gap.
    Repeater {
        model: grid.editing ? grid.cols - 1 : 0
        Rectangle {
            x: (index + 1) * grid.cellWidth - grid.gap / 2
            width: 1
            height: grid.height
            color: grid.lineColor
            opacity: 0.12
        }
    }
    Repeater {
        model: grid.editing ? grid.rows - 1 : 0
        Rectangle {
            y: (index + 1) * grid.cellHeight - grid.gap / 2
            height: 1
            width: grid.width
            color: grid.lineColor
            opacity: 0.12
        }
    }

    Repeater {
        model: grid.pieces.length

        Item {
            id: slot

            readonly property var piece: grid.pieces[index]
            readonly property string kind: piece ? String(piece.kind) : ""
            readonly property rect place: grid.rectOf(grid.shownAt(index, piece))
            readonly property bool section: DashLayout.isSection(kind)
            readonly property bool fills: !section || kind === "gauges"
            readonly property bool framedTile: grid.framed && section && kind !== "gauges" && kind !== "inputs"
            readonly property real inset: framedTile ? 12 : 0

            x: place.x
            y: place.y
            width: place.width
            height: place.height

            Rectangle {
                visible: slot.framedTile
                anchors.fill: parent
                color: "transparent"
                radius: 3
                border.width: 1
                border.color: Qt.rgba(grid.lineColor.r, grid.lineColor.g, grid.lineColor.b, 0.35)
            }

            Loader {
                id: loader
                objectName: slot.section ? "section_" + slot.kind : "widget_" + index
                x: slot.inset
                width: Math.max(0, slot.width - 2 * slot.inset)
                height: slot.fills ? slot.height : Math.min(slot.height, item ? item.implicitHeight : 0)
                y: (slot.height - height) / 2
                sourceComponent: slot.piece ? (slot.section ? grid.components[slot.kind] : grid.widgetComponent)
                                            : null
                onLoaded: {
                    item.kind = Qt.binding(function() { return slot.kind })
                    item.piece = Qt.binding(function() { return index })
                }
            }
        }
    }

    // The drop target of a drag.
    Rectangle {
        readonly property rect place: grid.rectOf(grid.dragTarget)
        visible: grid.editing && grid.dragTarget !== null && grid.dragIndex >= 0
        x: place.x
        y: place.y
        width: place.width
        height: place.height
        color: Qt.rgba(grid.accent.r, grid.accent.g, grid.accent.b, 0.25)
        border.width: 2
        border.color: grid.accent
    }

    Repeater {
        model: grid.editing ? grid.pieces.length : 0

        Item {
            id: handle
            objectName: "handle" + index

            readonly property var piece: grid.pieces[index]
            readonly property rect place: grid.rectOf(piece)
            readonly property bool dragged: grid.dragIndex === index
            property point pressAt: Qt.point(0, 0)
            property bool moving: false

            x: place.x + (dragged && grid.dragMode === "move" ? grid.dragOffset.x : 0)
            y: place.y + (dragged && grid.dragMode === "move" ? grid.dragOffset.y : 0)
            width: Math.max(24, place.width + (dragged && grid.dragMode === "resize" ? grid.dragOffset.x : 0))
            height: Math.max(24, place.height + (dragged && grid.dragMode === "resize" ? grid.dragOffset.y : 0))
            z: dragged ? 2 : 1

            Rectangle {
                objectName: "veil"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.55)
                border.width: 2
                border.color: handle.dragged && grid.dragBlocked ? grid.refused : grid.accent
            }

            Text {
                anchors.centerIn: parent
                width: parent.width - 8
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: handle.piece ? grid.titleOf(handle.piece.kind) : ""
                color: grid.accent
                font.pixelSize: 13
                font.bold: true
                textFormat: Text.PlainText
            }

            MouseArea {
                objectName: "moveArea"
                anchors.fill: parent
                preventStealing: true
                onPressed: function(mouse) {
                    handle.pressAt = mapToItem(grid, mouse.x, mouse.y)
                    handle.moving = false
                }
                onPositionChanged: function(mouse) {
                    var at = mapToItem(grid, mouse.x, mouse.y)
                    var dx = at.x - handle.pressAt.x
                    var dy = at.y - handle.pressAt.y
                    if (!handle.moving && Math.abs(dx) + Math.abs(dy) >= 10)
                        handle.moving = true
                    if (handle.moving)
                        grid.dragTo(index, "move", dx, dy)
                }
                onReleased: {
                    if (handle.moving) {
                        handle.moving = false
                        grid.dragEnd(index)
                    } else {
                        grid.kindAsked(index)
                    }
                }
                onCanceled: {
                    if (handle.moving) {
                        handle.moving = false
                        grid.dragEnd(index)
                    }
                }
            }

            Rectangle {
                objectName: "resizeHandle"
                width: grid.handleSize
                height: grid.handleSize
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                color: grid.accent
                Text {
                    anchors.centerIn: parent
                    text: "⇲"
                    color: "black"
                    font.pixelSize: 18
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -grid.handleReach
                    preventStealing: true
                    onPressed: function(mouse) {
                        handle.pressAt = mapToItem(grid, mouse.x, mouse.y)
                        grid.dragIndex = index
                        grid.dragMode = "resize"
                        grid.dragTarget = handle.piece
                    }
                    onPositionChanged: function(mouse) {
                        var at = mapToItem(grid, mouse.x, mouse.y)
                        grid.dragTo(index, "resize", at.x - handle.pressAt.x, at.y - handle.pressAt.y)
                    }
                    onReleased: grid.dragEnd(index)
                    onCanceled: grid.dragEnd(index)
                }
            }

            Rectangle {
                objectName: "removeHandle"
                width: grid.handleSize
                height: grid.handleSize
                y: 0
                // Clear of the resize handle on a short piece.
                x: parent.width - grid.handleSize
                   - (parent.height < 2 * grid.handleSize + 6 ? grid.handleSize + 6 : 0)
                color: "black"
                border.width: 2
                border.color: grid.accent
                Text {
                    anchors.centerIn: parent
                    text: "×"
                    color: grid.accent
                    font.pixelSize: 20
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -grid.handleReach
                    onClicked: grid.edited(grid.removed(index))
                }
            }
        }
    }
}
