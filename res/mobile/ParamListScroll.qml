import QtQuick
import QtQuick.Controls

// A parameter list in a scroll view of its own.
ScrollView {
    id: scroll
    readonly property alias list: list
    clip: true
    contentWidth: availableWidth

    function addEditorMc(name) {
        return list.addEditorMc(name)
    }
    function addEditorApp(name) {
        return list.addEditorApp(name)
    }
    function addSeparator(text) {
        return list.addSeparator(text)
    }
    function addSpacer() {
        return list.addSpacer()
    }
    function clear() {
        list.clear()
    }

    ParamList {
        id: list
        width: scroll.availableWidth
    }
}
