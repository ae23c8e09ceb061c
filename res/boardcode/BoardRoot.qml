import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The scene board code is drawn in: code is created inside "container",
// which lends it a tab bar and a swipe view of this scene's own.
Item {
    id: boardRoot
    objectName: "boardRoot"

    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    property int notchTop: 0
    property alias container: container
    // The program's theme mode, set again by the process when it changes.
    property bool dark: Utility.isDarkMode()
    // The window the scene is shown in draws in colours of its own (the
    // simple interface's night): the scene's ground and ink are those, so
    // the board's area reads as the rest of that window.
    property bool windowColors: false

    Material.theme: dark ? Material.Dark : Material.Light
    Material.accent: Utility.getAppHexColor("lightAccent")
    Material.foreground: windowColors ? Utility.getAppHexColor("lightText") : undefined
    Material.background: windowColors ? Utility.getAppHexColor("darkBackground") : undefined

    Rectangle {
        anchors.fill: parent
        color: Material.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabBar
            visible: false
            Layout.fillWidth: true
            clip: true
            background: Rectangle {
                color: Utility.getAppHexColor("lightBackground")
            }
        }

        SwipeView {
            id: swipeView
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
}
