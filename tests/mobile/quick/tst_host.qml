import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.logwriter 1.0

// What every QML test here starts from.
TestCase {
    id: hostCase
    name: "Host"

    LogWriter {
        id: logWriter
        objectName: "logWriter"
    }

    function test_interfaceReachesTheBoard() {
        verify(KelbIf !== null)
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        verify(Utility.versionText().length > 0)
        verify(QmlUi !== null)
    }

    function test_loadersCompile() {
        var loader = Qt.createComponent("qrc:/res/qml/DynamicLoader.qml")
        compare(loader.status, Component.Ready, loader.errorString())
        var window = Qt.createComponent("qrc:/res/qml/MainLoader.qml")
        compare(window.status, Component.Ready, window.errorString())
    }

    function test_scriptTypesExist() {
        verify(!logWriter.isLogOpen())
    }
}
