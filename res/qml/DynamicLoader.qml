import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// Code handed over at run time (a script, a QML file, a board's interface)
// is created inside "container", which lends it a tab bar and a swipe view.
Item {
    id: dynamicLoader
    objectName: "dynamicLoader"

    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    property int notchTop: 0

    Rectangle {
        anchors.fill: parent
        color: Material.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "tabBar"
            visible: false
            Layout.fillWidth: true
            clip: true
            background: Rectangle {
                color: Utility.getAppHexColor("lightBackground")
            }

            TabButton {
                text: "Test"
            }
        }

        SwipeView {
            id: swipeView
            objectName: "swipeView"
            visible: false
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            currentIndex: tabBar.currentIndex
        }

        Item {
            id: container
            objectName: "container"
            Layout.fillWidth: true
            Layout.fillHeight: true

            property var tabBarItem: tabBar
            property var swipeViewItem: swipeView
        }
    }

    Connections {
        target: QmlUi
        function onReloadQml(str) {
            // The host creates the text where it may run: a board's code only
            // with the user's consent and with fewer powers. A page that hosts
            // this document has no such gate and runs its user's own script.
            if (typeof QmlUi.createCode === "function") {
                QmlUi.createCode(str, container)
            } else {
                Qt.createQmlObject(str, container, "myCode")
            }
        }
    }
}
