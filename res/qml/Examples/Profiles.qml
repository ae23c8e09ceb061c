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
                        onClicked: mainItem.removeIndex = index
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

    // Asks before a profile goes.
    Rectangle {
        id: removeQuestion
        anchors.centerIn: parent
        width: mainItem.width - 20
        height: questionColumn.implicitHeight + 20
        visible: mainItem.removeIndex >= 0
        color: "#e0303030"
        radius: 6

        ColumnLayout {
            id: questionColumn
            anchors.fill: parent
            anchors.margins: 10

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.bold: true
                text: "Remove profile"
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "This is going to delete this profile. Are you sure?"
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    Layout.fillWidth: true
                    text: "Yes"
                    onClicked: {
                        KelbIf.deleteProfile(mainItem.removeIndex)
                        KelbIf.storeSettings()
                        mainItem.removeIndex = -1
                    }
                }
                Button {
                    Layout.fillWidth: true
                    text: "Cancel"
                    onClicked: mainItem.removeIndex = -1
                }
            }
        }
    }
}
