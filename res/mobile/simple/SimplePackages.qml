import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material as M
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.simpletheme 1.0
import ".." as Mobile

// The pages the board's packages bring, listed, and one shown full size with
// a way back. A page is the board's code: it is made only through the host's
// gate, after the rider said yes.
Rectangle {
    id: packages
    // Material draws its controls in colours of its own, not the palette's:
    // they follow this page's ground, night and day.
    // The interface's own theme, as its other pages: the board's panel
    // inside sits on the same ground.
    M.Material.theme: Utility.isDarkMode() || night ? M.Material.Dark : M.Material.Light
    M.Material.foreground: SimpleTheme.color("lightText")
    objectName: "simplePackages"

    signal done()
    // Null: the board's pages.
    property var sources: null
    property var names: null
    property var listed: []
    property int openIndex: -1
    property var openUi: null
    property string openError: ""
    // The page waiting for the rider's answer.
    property int askingIndex: -1

    readonly property bool night: SimpleTheme.night

    // What a package's scene is given at night: the interface's night
    // colours and one for every other name its code can ask for, so that
    // none comes through in the day's hues (a gauge's needle was cyan).
    readonly property var nightScene: {
        var all = {
            "plotBackground": "#000000",
            "tertiary1": "#e0a020",
            "tertiary2": "#ff6a2a",
            "tertiary3": "#b0301c",
            "midAccent": "#8a1c0a",
            "pink": "#e0503a",
            "yellow": "#e0b030",
            "cyan": "#ff7a3a",
            "blue": "#c8401c",
            "magenta": "#d04a3a",
            "white": "#ff4a33",
            "black": "#000000",
            "brightHighlightActive": "#ff8c3a",
            "brightHighlightInactive": "#ff8c3a",
            "kelbGreenDark": "#5a1206",
            "kelbGreenMedium": "#7a1a08",
            "kelbBlue": "#ff6a2a",
            "kelbBlueDark": "#8a1c0a",
            // A plot's lines, told apart by brightness and hue within the reds.
            "plot_graph1": "#ff6a2a",
            "plot_graph2": "#ff2a1a",
            "plot_graph3": "#d8a61f",
            "plot_graph4": "#ff8c1a",
            "plot_graph5": "#e0b030",
            "plot_graph6": "#ff7a3a",
            "plot_graph7": "#d04a3a",
            "plot_graph8": "#ff9a40",
            "plot_graph9": "#c23321",
            "plot_graph10": "#e0503a",
            "plot_graph11": "#ffb040"
        }
        for (var name in SimpleTheme.nightMap)
            all[name] = SimpleTheme.nightMap[name]
        return all
    }

    color: SimpleTheme.color("darkBackground")

    Component.onCompleted: refresh()
    onSourcesChanged: refresh()

    Connections {
        target: KelbIf
        enabled: packages.sources === null
        function onQmlLoadDone() { packages.refresh() }
    }

    function refresh() {
        var out = []
        if (sources !== null && sources !== undefined) {
            for (var i = 0; i < sources.length; ++i)
                out.push({ name: names && i < names.length && names[i] ? String(names[i]) : "", source: String(sources[i]) })
        } else {
            var n = KelbIf.qmlAppCount()
            for (var j = 0; j < n; ++j)
                out.push({ name: KelbIf.qmlAppName(j), source: KelbIf.qmlAppAt(j) })
        }
        close()
        askingIndex = -1
        listed = out
    }

    function titleOf(i) {
        if (i < 0 || i >= listed.length)
            return ""
        return listed[i].name !== "" ? listed[i].name : qsTr("Package %1").arg(i + 1)
    }

    // Asks first when the board's code still waits for the rider's answer.
    function open(i) {
        close()
        if (i < 0 || i >= listed.length)
            return
        if (QmlUi.boardCodeNeedsAnswer()) {
            askingIndex = i
            askDialog.open()
            return
        }
        create(i)
    }

    function create(i) {
        openIndex = i
        var obj = QmlUi.createCode(listed[i].source, pageArea)
        if (!obj) {
            openUi = null
            openError = qsTr("This package's page did not load.")
            console.log("SimplePackages: the page of " + titleOf(i) + " did not load: "
                        + (QmlUi.boardCodeNeedsAnswer() ? "the board's code was not allowed to run"
                                                        : "it was refused or its QML has errors"))
            return
        }
        obj.objectName = "SimplePkg" + i
        if (obj.anchors !== undefined)
            obj.anchors.fill = pageArea
        // The night reaches the package's own scene too.
        if (obj.themeColors !== undefined)
            obj.themeColors = Qt.binding(function() { return SimpleTheme.night ? packages.nightScene : ({}) })
        openUi = obj
    }

    function close() {
        if (openUi) {
            openUi.visible = false
            QmlUi.removeCode(openUi)
        }
        openUi = null
        openError = ""
        openIndex = -1
    }

    function answer(load, withoutAsking) {
        var i = askingIndex
        askingIndex = -1
        QmlUi.answerBoardCode(load, withoutAsking)
        if (load && i >= 0 && i < listed.length)
            create(i)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SimpleFlatButton {
                objectName: "packagesBack"
                textColor: SimpleTheme.color("lightText")
                text: "\u2039 " + (packages.openIndex >= 0 ? qsTr("Packages") : qsTr("Home"))
                onClicked: {
                    if (packages.openIndex >= 0)
                        packages.close()
                    else
                        packages.done()
                }
            }
            Text {
                objectName: "packagesTitle"
                Layout.fillWidth: true
                text: packages.openIndex < 0 ? qsTr("Packages")
                      : (packages.openUi && packages.openUi.tabTitle !== undefined && String(packages.openUi.tabTitle) !== ""
                         ? String(packages.openUi.tabTitle) : packages.titleOf(packages.openIndex))
                color: SimpleTheme.color("lightText")
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            // A package page is ridden by as much as Home is.
            SimpleFlatButton {
                objectName: "packagesNightToggle"
                text: SimpleTheme.night ? "\u2600" : "\u263E"
                onClicked: SimpleTheme.night = !SimpleTheme.night
            }
        }

        Text {
            objectName: "packagesNone"
            Layout.fillWidth: true
            visible: packages.openIndex < 0 && packages.listed.length === 0
            text: qsTr("No package on the board has a page of its own.")
            color: SimpleTheme.color("normalText")
            font.pixelSize: 16
            wrapMode: Text.WordWrap
        }

        Repeater {
            model: packages.openIndex < 0 ? packages.listed.length : 0
            Button {
                objectName: "packageButton" + index
                Layout.fillWidth: true
                text: packages.titleOf(index)
                onClicked: packages.open(index)
            }
        }

        Text {
            objectName: "packagesError"
            Layout.fillWidth: true
            visible: text !== ""
            text: packages.openError
            color: SimpleTheme.color("red")
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }

        Item {
            id: pageArea
            objectName: "packagePageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
    }

    Dialog {
        id: askDialog
        objectName: "packageAsk"
        parent: packages
        modal: true
        Overlay.modal: Mobile.ModalShade {}
        closePolicy: Popup.NoAutoClose
        // A popup is drawn in its window's style, not its parent page's: the
        // night reaches it only when it is told.
        M.Material.theme: packages.M.Material.theme
        M.Material.foreground: SimpleTheme.color("lightText")
        M.Material.accent: packages.night ? SimpleTheme.color("lightAccent") : undefined
        M.Material.background: packages.night ? SimpleTheme.color("lightBackground") : undefined
        title: qsTr("Load Custom User Interface")
        standardButtons: Dialog.Yes | Dialog.Cancel
        width: Math.min(packages.width - 20, 460)
        x: (packages.width - width) / 2
        y: 10

        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: SimpleTheme.color("lightText")
                textFormat: Text.PlainText
                text: qsTr("The hardware you are connecting to contains code that will alter the user interface of "
                           + "Fernwick Tool. This code has not been verified by the authors of Fernwick Tool and "
                           + "could contain bugs and security problems. \n\nIts code may drive this board and show its data. It "
                           + "may not read or write your files, reach other hosts or change the program's settings."
                           + "\n\nDo you want to load this custom user "
                           + "interface?")
            }
            CheckBox {
                id: loadWithoutAsking
                objectName: "packageLoadWithoutAsking"
                text: qsTr("Load without asking")
                // Material draws an empty box in the theme's grey, whatever
                // its foreground: at night it takes the night's ink.
                Binding {
                    target: loadWithoutAsking.indicator
                    property: "border.color"
                    value: loadWithoutAsking.checked ? loadWithoutAsking.M.Material.accentColor
                                                     : packages.night ? SimpleTheme.color("normalText")
                                                                      : loadWithoutAsking.M.Material.secondaryTextColor
                }
            }
        }

        onAccepted: packages.answer(true, loadWithoutAsking.checked)
        onRejected: packages.answer(false, false)
    }
}
