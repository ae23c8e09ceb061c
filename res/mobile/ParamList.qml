import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Holmer.kelb.utility 1.0

// Parameter cards in a grid that grows with them, for a scroll view around
// it: two columns on a wide screen when the list has room, else one.
GridLayout {
    id: list
    property var paramNames: []
    readonly property ParamEditors editors: ParamEditors {}

    columns: (Screen.width > Screen.height && width > Screen.width / 2) ? 2 : 1
    columnSpacing: 5
    rowSpacing: 5

    function spanRow(item) {
        item.Layout.columnSpan = Qt.binding(function() { return list.columns })
        item.Layout.fillWidth = true
    }

    function added(card, name) {
        if (!card)
            return null
        var names = paramNames
        names.push(name)
        paramNames = names
        return card
    }

    function addEditor(name, conf) {
        return added(editors.createEditor(list, name, conf), name)
    }

    function addEditorMc(name) {
        return added(editors.createEditorMc(list, name), name)
    }

    function addEditorApp(name) {
        return added(editors.createEditorApp(list, name), name)
    }

    function addEditorCustom(name, customInd) {
        return added(editors.createEditorCustom(list, name, customInd), name)
    }

    function addSeparator(text) {
        var sep = editors.createSeparator(list, text)
        spanRow(sep)
        return sep
    }

    // A word-wrapped note across the whole row.
    function addNote(text) {
        var note = noteComponent.createObject(list, { text: text })
        spanRow(note)
        return note
    }

    function addSpacer() {
        var s = editors.createSpacer(list)
        spanRow(s)
        return s
    }

    function clear() {
        for (var i = children.length - 1; i >= 0; i--) {
            var c = children[i]
            c.visible = false
            c.parent = null
            c.destroy()
        }
        paramNames = []
    }

    function getParamNames() {
        return paramNames.slice()
    }

    Component {
        id: noteComponent
        Text {
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
        }
    }
}
