import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.configparams 1.0

// The introduction: terms of use the user accepts once; the window shows it
// at start until it is finished.
Item {
    id: intro
    property Item dialogParent: parent
    readonly property var entries: ["wizard_startup_intro", "wizard_startup_usage", "wizard_startup_warranty",
        "wizard_startup_conclusion"]
    // The two pages the user must accept before going on.
    readonly property bool nextAllowed: wizard.currentIndex === 1 ? usagePage.accepted
                                        : wizard.currentIndex === 2 ? warrantyPage.accepted : true

    function openDialog() {
        wizard.currentIndex = 0
        wizard.open()
    }

    function next() {
        if (!nextAllowed)
            return
        if (wizard.currentIndex === entries.length - 1) {
            KelbIf.setIntroDone(true)
            wizard.close()
            return
        }
        wizard.currentIndex++
    }

    function previous() {
        if (wizard.currentIndex > 0) {
            wizard.currentIndex--
            return
        }
        cancel()
    }

    function cancel() {
        wizard.ask(qsTr("Introduction"), qsTr("You must finish the introduction in order to use Fernwick Tool."),
                   Dialog.Ok | Dialog.Close, null, function() { Qt.quit() })
    }

    WizardDialog {
        id: wizard
        objectName: "introWizard"
        parent: intro.dialogParent
        // Above the connect screen, which shows at start as well.
        z: 10
        tabs: [qsTr("Intro"), qsTr("Usage"), qsTr("Warranty"), qsTr("Conclusion")]
        rightText: currentIndex === intro.entries.length - 1 ? qsTr("Finish") : qsTr("Next")
        rightEnabled: intro.nextAllowed
        onLeftClicked: intro.previous()
        onEscapePressed: intro.cancel()
        onRightClicked: intro.next()

        IntroPage {
            entry: intro.entries[0]
        }
        IntroPage {
            id: usagePage
            entry: intro.entries[1]
            acceptBox: true
        }
        IntroPage {
            id: warrantyPage
            entry: intro.entries[2]
            acceptBox: true
        }
        IntroPage {
            entry: intro.entries[3]
        }
    }

    component IntroPage: ColumnLayout {
        id: page
        property ConfigParams conf: KelbIf.infoConfig()
        property string entry: ""
        property bool acceptBox: false
        property alias accepted: acceptCheck.checked
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: pageText.height
            ScrollBar.vertical: ScrollBar {}
            Text {
                id: pageText
                objectName: "introText_" + page.entry
                width: parent.width
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                color: Utility.getAppHexColor("lightText")
                text: page.conf.getDescription(page.entry)
                // Links open only for the web and mail, and only on a click.
                onLinkActivated: function(link) {
                    var l = String(link).toLowerCase()
                    if (l.startsWith("http://") || l.startsWith("https://") || l.startsWith("mailto:"))
                        Qt.openUrlExternally(link)
                }
            }
        }
        CheckBox {
            id: acceptCheck
            objectName: "introAccept_" + page.entry
            Layout.fillWidth: true
            visible: page.acceptBox
            text: qsTr("Yes, I understand and accept")
        }
    }
}
