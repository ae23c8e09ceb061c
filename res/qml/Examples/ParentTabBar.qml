import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Uses the tab bar of the host that runs the script: the panel and the
// window lend their tab bar through the container's tabBarItem, so a script
// can show tabs at the top without drawing its own.
Item {
    id: mainItem
    anchors.fill: parent

    property var hostTabBar: parent ? parent.tabBarItem : null

    Component {
        id: tabButtonComponent

        TabButton {
            width: Math.max(120, implicitWidth)
        }
    }

    Component.onCompleted: {
        if (!hostTabBar) {
            console.log("This script needs a host with a tab bar")
            return
        }
        // The host starts with a placeholder tab; ours replace it.
        while (hostTabBar.count > 0) {
            hostTabBar.removeItem(hostTabBar.itemAt(0))
        }
        hostTabBar.addItem(tabButtonComponent.createObject(hostTabBar, {text: "Tab 1"}))
        hostTabBar.addItem(tabButtonComponent.createObject(hostTabBar, {text: "Tab 2"}))
        // Tabs and pages follow each other both ways.
        hostTabBar.currentIndex = Qt.binding(function () { return swipeView.currentIndex })
        hostTabBar.visible = true
    }

    SwipeView {
        id: swipeView
        anchors.fill: parent
        clip: true
        currentIndex: hostTabBar ? hostTabBar.currentIndex : 0

        Page {
            background: Rectangle {
                color: "transparent"
            }

            Label {
                anchors.centerIn: parent
                text: "The first page. Swipe or pick a tab."
            }
        }

        Page {
            background: Rectangle {
                color: "transparent"
            }

            Label {
                anchors.centerIn: parent
                text: "The second page."
            }
        }
    }
}
