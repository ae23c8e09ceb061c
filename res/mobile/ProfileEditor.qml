import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.configparams 1.0
import "ProfileMath.js" as ProfileMath

// The speed-profile editor: name, speed limits, current scales and an
// optional power limit. Speeds are held in km/h; the boxes show mph in
// imperial units.
Item {
    id: editor
    property Item dialogParent: editor
    property string profileName: "New profile"
    property real current: accelBox.realValue / 100
    property real currentBrake: brakeBox.realValue / 100
    property real speedKmh: 0
    property real speedKmhRev: 0
    property real powerMax: ProfileMath.noPowerLimitMax
    property real powerMin: ProfileMath.noPowerLimitMin
    property ConfigParams mMcConf: KelbIf.mcConfig()
    property bool imperial: KelbIf.useImperialUnits()
    readonly property real speedFactor: imperial ? ProfileMath.mphPerKmh : 1.0
    readonly property real wattScale: scaleOf("l_watt_max")
    signal closed(bool ok)

    Connections {
        target: KelbIf
        function onUseImperialUnitsChanged(useImperialUnits) {
            editor.imperial = useImperialUnits
        }
    }

    function scaleOf(name) {
        var s = mMcConf.getParamEditorScale(name)
        return s > 0 ? s : 1
    }

    // The boxes follow the values; an edit in a box writes the value back.
    onSpeedKmhChanged: forwardBox.realValue = speedKmh * speedFactor
    onSpeedKmhRevChanged: reverseBox.realValue = speedKmhRev * speedFactor
    onPowerMaxChanged: outputBox.realValue = powerMax * wattScale
    onPowerMinChanged: regenBox.realValue = powerMin * regenBox.scale
    onSpeedFactorChanged: syncBoxes()
    Component.onCompleted: syncBoxes()

    function syncBoxes() {
        forwardBox.realValue = speedKmh * speedFactor
        reverseBox.realValue = speedKmhRev * speedFactor
        outputBox.realValue = powerMax * wattScale
        regenBox.realValue = powerMin * regenBox.scale
    }

    function openDialog() {
        dialog.open()
    }

    function setPowerLimit(on) {
        powerBox.checked = on
        powerMax = on ? 5000 : ProfileMath.noPowerLimitMax
        powerMin = on ? -5000 : ProfileMath.noPowerLimitMin
    }

    function fill(p) {
        profileName = p.name
        speedKmh = p.erpm_or_speed_max * ProfileMath.kmhPerMs
        speedKmhRev = -p.erpm_or_speed_min * ProfileMath.kmhPerMs
        accelBox.realValue = p.current_max_scale * 100
        brakeBox.realValue = p.current_min_scale * 100
        powerMax = p.watt_max
        powerMin = p.watt_min
        powerBox.checked = ProfileMath.hasPowerLimit(p)
    }

    function readCurrentConfiguration() {
        var c = mMcConf
        accelBox.realValue = c.getParamDouble("l_current_max_scale") * 100
        brakeBox.realValue = c.getParamDouble("l_current_min_scale") * 100
        powerMax = c.getParamDouble("l_watt_max")
        powerMin = c.getParamDouble("l_watt_min")
        powerBox.checked = powerMax < 1400000 || powerMin > -1400000
        var speedFact = (c.getParamInt("si_motor_poles") / 2) * 60 * c.getParamDouble("si_gear_ratio")
                / (c.getParamDouble("si_wheel_diameter") * Math.PI)
        speedKmh = 3.6 * c.getParamDouble("l_max_erpm") / speedFact
        speedKmhRev = 3.6 * -c.getParamDouble("l_min_erpm") / speedFact
    }

    function profile() {
        var p = KelbIf.createMcconfTemp()
        p.current_max_scale = current
        p.current_min_scale = currentBrake
        p.erpm_or_speed_max = speedKmh / ProfileMath.kmhPerMs
        p.erpm_or_speed_min = -speedKmhRev / ProfileMath.kmhPerMs
        p.duty_min = mMcConf.getParamDouble("l_min_duty")
        p.duty_max = mMcConf.getParamDouble("l_max_duty")
        p.watt_max = powerMax
        p.watt_min = powerMin
        p.name = profileName
        return p
    }

    Dialog {
        background: DialogPanel {}
        id: dialog
        objectName: "profileDialog"
        parent: editor.dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Profile")
        width: parent ? Math.min(parent.width - 20, 500) : 400
        x: parent ? (parent.width - width) / 2 : 0
        y: 10
        closePolicy: Popup.NoAutoClose

        ColumnLayout {
            anchors.fill: parent
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: qsTr("Profile Name")
                }
                TextField {
                    objectName: "profileNameField"
                    Layout.fillWidth: true
                    text: profileName
                    onTextEdited: profileName = text
                }
                Button {
                    text: "..."
                    onClicked: editorMenu.open()
                    Menu {
                        id: editorMenu
                        MenuItem {
                            text: qsTr("Read current configuration")
                            onTriggered: readCurrentConfiguration()
                        }
                    }
                }
            }
            Label {
                text: qsTr("Speed Limit")
                font.bold: true
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                Label {
                    text: qsTr("Forward: ")
                }
                DoubleSpinBox {
                    id: forwardBox
                    objectName: "forwardBox"
                    Layout.fillWidth: true
                    decimals: 1
                    realFrom: 0
                    realTo: 400
                    suffix: " " + ProfileMath.speedUnit(imperial)
                    onValueModified: speedKmh = realValue / speedFactor
                }
                Label {
                    text: qsTr("Reverse: ")
                }
                DoubleSpinBox {
                    id: reverseBox
                    objectName: "reverseBox"
                    Layout.fillWidth: true
                    decimals: 1
                    realFrom: 0
                    realTo: 400
                    suffix: " " + ProfileMath.speedUnit(imperial)
                    onValueModified: speedKmhRev = realValue / speedFactor
                }
            }
            Label {
                text: qsTr("Motor Current Scale")
                font.bold: true
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                Label {
                    text: qsTr("Accel: ")
                }
                DoubleSpinBox {
                    id: accelBox
                    objectName: "accelBox"
                    Layout.fillWidth: true
                    decimals: 0
                    realFrom: 0
                    realTo: 100
                    realStepSize: 5
                    realValue: 100
                    suffix: " %"
                }
                Label {
                    text: qsTr("Brake: ")
                }
                DoubleSpinBox {
                    id: brakeBox
                    objectName: "brakeBox"
                    Layout.fillWidth: true
                    decimals: 0
                    realFrom: 0
                    realTo: 100
                    realStepSize: 5
                    realValue: 100
                    suffix: " %"
                }
            }
            CheckBox {
                id: powerBox
                objectName: "powerLimitBox"
                text: qsTr("Enable Power Limit")
                onToggled: setPowerLimit(checked)
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                visible: powerBox.checked
                Label {
                    text: qsTr("Output: ")
                }
                DoubleSpinBox {
                    id: outputBox
                    objectName: "outputBox"
                    Layout.fillWidth: true
                    decimals: mMcConf.getParamDecimalsDouble("l_watt_max")
                    realFrom: mMcConf.getParamMinDouble("l_watt_max") * wattScale
                    realTo: mMcConf.getParamMaxDouble("l_watt_max") * wattScale
                    realStepSize: mMcConf.getParamStepDouble("l_watt_max")
                    suffix: mMcConf.getParamSuffix("l_watt_max")
                    onValueModified: powerMax = realValue / wattScale
                }
                Label {
                    text: qsTr("Regen: ")
                }
                DoubleSpinBox {
                    id: regenBox
                    objectName: "regenBox"
                    Layout.fillWidth: true
                    readonly property real scale: scaleOf("l_watt_min")
                    decimals: mMcConf.getParamDecimalsDouble("l_watt_min")
                    realFrom: mMcConf.getParamMinDouble("l_watt_min") * scale
                    realTo: mMcConf.getParamMaxDouble("l_watt_min") * scale
                    realStepSize: mMcConf.getParamStepDouble("l_watt_min")
                    suffix: mMcConf.getParamSuffix("l_watt_min")
                    onValueModified: powerMin = realValue / scale
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Cancel")
                    onClicked: {
                        dialog.close()
                        editor.closed(false)
                    }
                }
                Button {
                    objectName: "profileOk"
                    Layout.fillWidth: true
                    text: qsTr("Ok")
                    onClicked: {
                        dialog.close()
                        editor.closed(true)
                    }
                }
            }
        }
    }
}
