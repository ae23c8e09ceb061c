import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "MigrationRows.js" as MigrationRows

// Offers to write back the settings a firmware update changed. Names and
// values come from the board and show as plain text.
Item {
    id: migration
    property Item dialogParent: null
    property var rows: []
    property bool fromRunning: false
    property var takenAt: undefined
    readonly property int count: MigrationRows.restorableCount(rows)
    readonly property string countText: MigrationRows.countText(count)
    readonly property alias dialog: dialog

    function openDialog() {
        openWith(KelbIf.configMigrationRows(), KelbIf.configMigrationFromRunning(), KelbIf.configMigrationTakenAt())
    }

    function openWith(offerRows, running, when) {
        rows = MigrationRows.sorted(offerRows)
        fromRunning = running
        takenAt = when
        dialog.open()
    }

    function takenAtValid() {
        return takenAt instanceof Date && !isNaN(takenAt.getTime())
    }

    Dialog {
        background: DialogPanel {}
        id: dialog
        objectName: "migrationDialog"
        parent: migration.dialogParent ? migration.dialogParent : Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        Overlay.modal: ModalShade {}
        title: "Restore settings after the update?"
        width: parent ? parent.width - 20 : 480
        height: parent ? parent.height - 20 : 800
        x: 10
        y: 10

        ColumnLayout {
            anchors.fill: parent
            spacing: 6

            Text {
                objectName: "migrationText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: "The controller came back from the update with " + migration.countText
                      + " different from what it had before, usually because the new firmware reset its "
                      + "configuration. Restore writes the earlier values back, matched by name; settings that are "
                      + "new keep their defaults. Check anything you did not expect first: a setting can mean "
                      + "something different in a new firmware."
            }
            Text {
                objectName: "runningNote"
                Layout.fillWidth: true
                visible: migration.fromRunning
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                font.bold: true
                color: Utility.getAppHexColor("lightText")
                text: "Its old firmware could not say which settings it had stored, so \"before\" is what it was "
                      + "running. A value set only until the next power cycle -- by a script, a drive mode or a "
                      + "test -- is among these, and Restore would make it permanent. If any row is such a value, "
                      + "choose Keep current and set the others by hand."
            }
            Text {
                objectName: "takenAtText"
                Layout.fillWidth: true
                visible: migration.takenAtValid()
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: migration.takenAtValid()
                      ? "The earlier settings were read on " + migration.takenAt.toLocaleString(Qt.locale(),
                                                                                                Locale.LongFormat) + "."
                      : ""
            }

            ListView {
                id: rowList
                objectName: "migrationList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 6
                model: migration.rows
                delegate: Column {
                    required property var modelData
                    width: rowList.width
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        font.bold: true
                        color: Utility.getAppHexColor("lightText")
                        text: MigrationRows.title(modelData)
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.WrapAnywhere
                        textFormat: Text.PlainText
                        color: Utility.getAppHexColor("lightText")
                        text: MigrationRows.valueLine(modelData)
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        color: Utility.getAppHexColor(MigrationRows.restorable(modelData.kind) ? "lightAccent"
                                                                                              : "disabledText")
                        text: MigrationRows.outcome(modelData.kind)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "keepButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Keep current"
                    onClicked: {
                        KelbIf.configMigrationDiscard()
                        dialog.close()
                    }
                }
                Button {
                    objectName: "restoreButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Restore " + migration.countText
                    // The values from before the update meet the absolute
                    // maximum of the firmware the board runs now: asked about
                    // first. Cancel writes nothing and leaves this choice open.
                    onClicked: currentCheckQuestion.ask(KelbIf.configMigrationWriteQuestion(), function() {
                        KelbIf.configMigrationApply(false, true)
                        dialog.close()
                    })
                }
            }
        }
    }

    CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "migrationCurrentCheckQuestion"
        parent: migration.dialogParent ? migration.dialogParent : Overlay.overlay
    }
}
