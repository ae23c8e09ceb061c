import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Holmer.kelb.utility 1.0
import "qrc:/mobile"

// The mobile interface's FOC set-up wizard in a small window of its own, for
// the desktop. Without a link there is nothing to set up: the window closes
// and says why.
ApplicationWindow {
    id: motorWindow
    objectName: "setupMotorWindow"
    visible: true
    visibility: Window.Windowed
    width: 500
    height: 800
    title: qsTr("Motor Setup")

    property int notchLeft: 0
    property int notchRight: 0
    property int notchBot: 0
    property int notchTop: 0

    Component.onCompleted: {
        x = Screen.width / 2 - width / 2
        y = Screen.height / 2 - height / 2
        if (!KelbIf.isPortConnected()) {
            close()
            KelbIf.emitMessageDialog(qsTr("Setup motors FOC"),
                                     qsTr("Not connected. Please connect in order to run the FOC wizard."), false,
                                     false)
            return
        }
        wizardLoader.active = true
    }

    Loader {
        id: wizardLoader
        objectName: "wizardLoader"
        anchors.fill: parent
        active: false
        sourceComponent: SetupWizardFoc {
            objectName: "setupWizardFoc"
            dialogParent: motorWindow.contentItem
            onDialogClosed: motorWindow.close()
        }
        onLoaded: item.openDialog()
    }
}
