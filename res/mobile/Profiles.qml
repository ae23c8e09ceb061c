import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0

// The speed profiles kept by the program: one card each, adding, editing and
// removing them.
Item {
    id: profilesPage
    objectName: "profiles"
    property Item dialogParent: profilesPage
    property int editIndex: -1
    property alias cards: cardColumn
    property int profileCount: 0

    function rebuild() {
        for (var i = cardColumn.children.length - 1; i >= 0; i--)
            cardColumn.children[i].destroy()
        var list = KelbIf.getProfiles()
        profileCount = list.length
        for (var j = 0; j < list.length; j++) {
            var card = cardComponent.createObject(cardColumn, { name: list[j].name, index: j,
                                                                 dialogParent: dialogParent })
            card.editRequested.connect(editProfile)
            card.deleteRequested.connect(askDelete)
        }
        spacerComponent.createObject(cardColumn)
    }

    function addProfile() {
        addEditor.profileName = "New profile"
        addEditor.readCurrentConfiguration()
        addEditor.openDialog()
    }

    function editProfile(index) {
        editIndex = index
        editEditor.fill(KelbIf.getProfile(index))
        editEditor.openDialog()
    }

    function askDelete(index) {
        deleteQuestion.index = index
        deleteQuestion.open()
    }

    Component.onCompleted: rebuild()

    Connections {
        target: KelbIf
        function onProfilesUpdated() {
            rebuild()
        }
    }

    Component {
        id: cardComponent
        ProfileDisplay {
            Layout.fillWidth: true
        }
    }
    Component {
        id: spacerComponent
        Item {
            Layout.preferredHeight: 10
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ColumnLayout {
                id: cardColumn
                objectName: "profileCards"
                width: parent.width
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "addProfileButton"
                Layout.fillWidth: true
                text: qsTr("Add Profile")
                onClicked: addProfile()
            }
            Button {
                text: "..."
                onClicked: menu.open()
                Menu {
                    id: menu
                    MenuItem {
                        text: qsTr("Remove All Profiles")
                        onTriggered: clearQuestion.open()
                    }
                }
            }
        }
    }

    // An empty list says how it fills, where the cards would be.
    Text {
        objectName: "profilesEmptyText"
        visible: profileCount === 0
        anchors.centerIn: parent
        width: parent.width - 40
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        color: Utility.getAppHexColor("lightText")
        text: qsTr("No speed profiles yet. Press Add Profile to make one from the current configuration; "
                   + "a profile limits speed, currents and power when it is written to the board.")
    }

    ProfileEditor {
        id: addEditor
        objectName: "addEditor"
        dialogParent: profilesPage.dialogParent
        onClosed: function(ok) {
            if (!ok)
                return
            KelbIf.addProfile(profile())
            KelbIf.storeSettings()
        }
    }
    ProfileEditor {
        id: editEditor
        objectName: "editEditor"
        dialogParent: profilesPage.dialogParent
        onClosed: function(ok) {
            if (!ok)
                return
            KelbIf.updateProfile(editIndex, profile())
            KelbIf.storeSettings()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: deleteQuestion
        property int index: -1
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Remove profile")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                text: qsTr("This is going to delete this profile. Are you sure?")
            }
        }
        onAccepted: {
            KelbIf.deleteProfile(index)
            KelbIf.storeSettings()
        }
    }
    Dialog {
        background: DialogPanel {}
        id: clearQuestion
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Remove all profiles")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                text: qsTr("This is going to remove all your profiles. Are you sure?")
            }
        }
        onAccepted: {
            KelbIf.clearProfiles()
            KelbIf.storeSettings()
        }
    }
}
