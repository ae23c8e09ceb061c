import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "SimpleHealth.js" as Health

// Each controller's faults since it was powered up, and the throttle's
// wiring, in plain words with what to check. Read once when opened and on
// "Check Again".
Rectangle {
    id: health
    objectName: "simpleHealth"

    signal done()
    property var report: []
    // Tests read a fixed report instead of the bus.
    property bool readOnOpen: true

    color: SimpleTheme.color("darkBackground")

    Component.onCompleted: {
        if (readOnOpen)
            refresh()
    }
    // Opened before the link was up, it reads once the link is.
    property bool linked: KelbIf.isPortConnected()
    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            health.linked = KelbIf.isPortConnected()
            if (health.readOnOpen)
                health.refresh()
        }
    }

    function refresh() {
        if (!KelbIf.isPortConnected()) {
            report = []
            return
        }
        var out = []
        var list = KelbIf.controllersOnBus()
        for (var i = 0; i < list.length; ++i) {
            var c = list[i]
            if (c.error !== undefined)
                out.push(Health.entry(c, "", null))
            else
                out.push(Health.entry(c, KelbIf.faultsOf(c.id), KelbIf.throttleStatusOf(c.id)))
        }
        report = out
    }

    function parse(text) { return Health.parse(text) }
    function plain(code) { return Health.plain(code) }
    function detail(f) { return Health.detail(f) }
    function throttleText(t) { return Health.throttleText(t) }
    function headline(e) { return Health.headline(e) }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: qsTr("Health")
                color: SimpleTheme.color("lightText")
                font.pixelSize: 22
                font.bold: true
            }
            SimpleFlatButton {
                objectName: "checkAgain"
                text: qsTr("Check Again")
                onClicked: health.refresh()
            }
            SimpleFlatButton {
                objectName: "healthDone"
                text: qsTr("Done")
                onClicked: health.done()
            }
        }

        Text {
            Layout.fillWidth: true
            text: qsTr("Faults since each controller was powered up; they are not kept through a power-off.")
            color: SimpleTheme.color("normalText")
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }

        // Nothing to report says why and what fills it.
        Text {
            objectName: "healthEmptyText"
            visible: health.report.length === 0
            Layout.fillWidth: true
            text: health.linked
                  ? qsTr("No controller answered on the bus. Check that the controllers are powered, then press Check Again.")
                  : qsTr("Not connected. Connect to the board, then press Check Again to read each controller's faults.")
            color: SimpleTheme.color("lightText")
            font.pixelSize: 17
            wrapMode: Text.WordWrap
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: groups.implicitHeight

            Column {
                id: groups
                width: parent.width
                spacing: 16

                Repeater {
                    objectName: "healthGroups"
                    model: health.report

                    Column {
                        id: group
                        readonly property var entry: modelData
                        readonly property var throttle: Health.throttleText(entry.throttle)
                        width: groups.width
                        spacing: 6

                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: group.entry.name
                            color: SimpleTheme.color("orange")
                            font.pixelSize: 18
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "healthHeadline"
                            width: parent.width
                            text: Health.headline(group.entry)
                            color: SimpleTheme.color("lightText")
                            font.pixelSize: 17
                            font.bold: true
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "throttleHead"
                            width: parent.width
                            visible: group.throttle !== null
                            text: group.throttle ? group.throttle.head : ""
                            color: SimpleTheme.color("lightText")
                            font.pixelSize: 16
                            font.bold: true
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "throttleDetail"
                            width: parent.width
                            visible: group.throttle !== null && group.throttle.detail !== ""
                            text: group.throttle ? group.throttle.detail : ""
                            color: SimpleTheme.color("lightText")
                            font.pixelSize: 15
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                        }
                        Repeater {
                            model: group.entry.faults
                            Column {
                                readonly property var words: Health.plain(modelData.code)
                                readonly property string at: Health.detail(modelData)
                                width: group.width
                                spacing: 2
                                Text {
                                    objectName: "faultWhat"
                                    width: parent.width
                                    text: parent.words.what
                                    color: SimpleTheme.color("lightText")
                                    font.pixelSize: 15
                                    wrapMode: Text.WordWrap
                                    textFormat: Text.PlainText
                                }
                                Text {
                                    objectName: "faultCheck"
                                    width: parent.width
                                    opacity: 0.85
                                    text: parent.words.check + (parent.at !== "" ? "\n" + parent.at : "")
                                    color: SimpleTheme.color("lightText")
                                    font.pixelSize: 14
                                    wrapMode: Text.WordWrap
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
