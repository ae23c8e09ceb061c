import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Holmer.kelb.utility 1.0

// A window of its own for QML that is not part of the built-in interfaces:
// full screen, on another screen or rotated.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    visible: true
    visibility: Window.Windowed
    width: 1920
    height: 1080
    title: qsTr("KELB Custom GUI")

    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    property int notchTop: 0

    property string lastFile: ""
    property string pendingQml: ""
    property bool wasFullscreen: false
    property double contentRotation: 0

    // The largest rectangle, upright to the rotated content, that fits the
    // window; its width and height.
    function fitRotated(rot, w, h) {
        var a = rot * Math.PI / 180
        var quadrant = Math.floor(a / (Math.PI / 2)) & 3
        var s = (quadrant & 1) === 0 ? a : Math.PI - a
        var alpha = ((s % Math.PI) + Math.PI) % Math.PI
        var bw = w * Math.cos(alpha) + h * Math.sin(alpha)
        var bh = w * Math.sin(alpha) + h * Math.cos(alpha)
        var gamma = w < h ? Math.atan2(bw, bh) : Math.atan2(bh, bw)
        var delta = Math.PI - alpha - gamma
        var length = w < h ? h : w
        var d = length * Math.cos(alpha)
        var r = d * Math.sin(alpha) / Math.sin(delta)
        var y = r * Math.cos(gamma)
        var x = y * Math.tan(gamma)
        return Qt.size(bw - 2 * x, bh - 2 * y)
    }

    Item {
        id: loaderContainer
        objectName: "loaderContainer"
        anchors.centerIn: parent
        width: mainWindow.fitRotated(mainWindow.contentRotation, mainWindow.width, mainWindow.height).width
        height: mainWindow.fitRotated(mainWindow.contentRotation, mainWindow.width, mainWindow.height).height
        rotation: mainWindow.contentRotation

        Loader {
            id: loader
            objectName: "loader"
            anchors.fill: parent

            onLoaded: {
                if (mainWindow.pendingQml !== "") {
                    var text = mainWindow.pendingQml
                    mainWindow.pendingQml = ""
                    QmlUi.reloadQml(text)
                }
            }
        }
    }

    Timer {
        id: loadTimer
        interval: 200
        repeat: false
        // The file is the one the program asked for, never a property
        // that code in the window can set.
        onTriggered: {
            var file = QmlUi.loaderFile()
            if (file !== "")
                loader.source = file + "?t=" + Date.now()
        }
    }

    onClosing: loader.source = ""

    Connections {
        target: QmlUi

        function onReloadQml(str) {
            if (loader.status !== Loader.Ready) {
                mainWindow.pendingQml = str
            }
        }

        function onReloadFile(fileName) {
            // Code from a board or a package asks for no file of its
            // choosing: that would load as the program's own. The file is
            // taken from what the program asked for, not from the signal,
            // which code in the window can raise too.
            var file = QmlUi.takeReloadFile()
            if (file === "" || QmlUi.clearQmlCache() === false)
                return
            mainWindow.pendingQml = ""
            loader.source = ""
            // Again now that nothing holds the old document.
            QmlUi.clearQmlCache()
            loadTimer.start()
            mainWindow.lastFile = file
        }

        function onToggleFullscreen() {
            mainWindow.wasFullscreen = !mainWindow.wasFullscreen
            mainWindow.visibility = mainWindow.wasFullscreen ? Window.FullScreen : Window.Windowed
        }

        function onMoveToOtherScreen() {
            var screens = Qt.application.screens
            mainWindow.x = screens[screens.length - 1].virtualX
            mainWindow.y = screens[screens.length - 1].virtualY
        }

        function onMoveToFirstScreen() {
            var screens = Qt.application.screens
            mainWindow.x = screens[0].virtualX
            mainWindow.y = screens[0].virtualY
        }

        function onRotateScreen(rot) {
            mainWindow.contentRotation = rot
        }
    }
}
