import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Manages the speed profiles stored in the tool: add, edit, remove.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property var profiles: []
    property int removeIndex: -1

    function reload() {
        var list = []
        var n = KelbIf.getProfiles().length
        for (var i = 0; i < n; i++) {
            list.push(KelbIf.getProfile(i))
        }
        profiles = list
    }

    Component.onCompleted: reload()

    Connections {
        target: KelbIf

        function onProfilesUpdated() {
            reload()
        }
    }

    ColumnLayout {
        anchors.fill: parent

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: mainItem.profiles.length

            delegate: Rectangle {
                required property int index
                readonly property var profile: mainItem.profiles[index]

                width: list.width
                height: column.implicitHeight + 12
                radius: 6
                color: "#30808080"

                ColumnLayout {
                    id: column
                    anchors.fill: parent
                    anchors.margins: 6

                    TextField {
                        Layout.fillWidth: true
                        text: profile.name
                        onEditingFinished: {
                            var p = KelbIf.getProfile(index)
                            p.name = text
                            KelbIf.updateProfile(index, p)
                            KelbIf.storeSettings()
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: "Current " + (profile.current_min_scale * 100).toFixed(0) + " to "
                              + (profile.current_max_scale * 100).toFixed(0) + " %, speed "
                              + (profile.erpm_or_speed_min * 3.6).toFixed(1) + " to "
                              + (profile.erpm_or_speed_max * 3.6).toFixed(1) + " km/h, power "
                              + profile.watt_min.toFixed(0) + " to " + profile.watt_max.toFixed(0) + " W"
                    }
                    Button {
                        Layout.fillWidth: true
                        text: "Remove profile"
                        onClicked: {
                            mainItem.removeIndex = index
                            removeDialog.open()
                        }
                    }
                }
            }
        }

        Button {
            Layout.fillWidth: true
            text: "Add Profile"
            onClicked: {
                var p = KelbIf.createMcconfTemp()
                p.name = "New profile"
                KelbIf.addProfile(p)
                KelbIf.storeSettings()
            }
        }
    }

    Dialog {
        id: removeDialog
        modal: true
        title: "Remove profile"
        standardButtons: Dialog.Yes | Dialog.Cancel
        x: (mainItem.width - width) / 2
        y: (mainItem.height - height) / 2
        width: mainItem.width - 20

        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: "This is going to delete this profile. Are you sure?"
        }

        onAccepted: {
            if (mainItem.removeIndex >= 0) {
                KelbIf.deleteProfile(mainItem.removeIndex)
                KelbIf.storeSettings()
            }
        }
    }
}
