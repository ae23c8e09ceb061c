import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0

// The tabs of further installed packages' pages, owned by the shell. Each
// page's code is created through the host, which asks for the user's consent
// and runs it as outside code.
QtObject {
    id: packageTabs
    property var swipeView: null
    property var tabBar: null
    property real buttonWidth: 0
    // { page, button, object } for each tab shown
    property var shown: []

    property Component pageComponent: Component {
        Item {
            property var tabBarItem: null
            property var swipeViewItem: null
        }
    }
    property Component buttonComponent: Component {
        TabButton {
        }
    }

    function clear() {
        for (var i = 0; i < shown.length; i++) {
            var s = shown[i]
            if (swipeView) {
                for (var p = 0; p < swipeView.count; p++) {
                    if (swipeView.itemAt(p) === s.page) {
                        swipeView.removeItem(s.page)
                        break
                    }
                }
            }
            if (tabBar) {
                for (var b = 0; b < tabBar.count; b++) {
                    if (tabBar.itemAt(b) === s.button) {
                        tabBar.removeItem(s.button)
                        break
                    }
                }
            }
            if (s.object)
                QmlUi.removeCode(s.object)
        }
        shown = []
    }

    function titleFor(object, name, i) {
        if (object && object.tabTitle !== undefined && String(object.tabTitle) !== "")
            return String(object.tabTitle)
        if (name !== undefined && String(name) !== "")
            return String(name)
        return "App " + (i + 2)
    }

    function show(sources, names, insertAt) {
        clear()
        var list = []
        for (var i = 0; i < sources.length; i++) {
            var page = pageComponent.createObject(null, { tabBarItem: tabBar, swipeViewItem: swipeView, clip: true })
            var object = QmlUi.createCode(String(sources[i]), page) || null
            var name = names && i < names.length ? names[i] : ""
            if (!object)
                console.log("PackageTabs: the page of " + (name !== "" ? name : "App " + (i + 2))
                            + " did not load: it was refused or its code has errors")
            else if (object.anchors !== undefined)
                object.anchors.fill = page
            var button = buttonComponent.createObject(null, { text: titleFor(object, name, i) })
            // The code's process names its tab once it has loaded.
            button.text = Qt.binding(function(o, n, k) {
                return function() { return titleFor(o, n, k) }
            }(object, name, i))
            // The shell's width follows its tab count, which these tabs change.
            if (buttonWidth > 0)
                button.width = Qt.binding(function () {
                    return packageTabs.buttonWidth
                })
            if (swipeView)
                swipeView.insertItem(insertAt + i, page)
            if (tabBar)
                tabBar.insertItem(insertAt + i, button)
            list.push({ page: page, button: button, object: object })
        }
        shown = list
    }

    function showFromKelb(kelbIf, insertAt) {
        var sources = []
        var names = []
        for (var i = 1; i < kelbIf.qmlAppCount(); i++) {
            sources.push(kelbIf.qmlAppAt(i))
            names.push(kelbIf.qmlAppName(i))
        }
        show(sources, names, insertAt)
    }
}
