import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import Holmer.kelb.utility 1.0
import "qrc:/mobile"

// Edits the IMU's mode and rotation in the app configuration and plots the
// last 100 roll, pitch and yaw readings.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property Commands mCommands: KelbIf.commands()
    property ConfigParams mAppConf: KelbIf.appConfig()
    property var rollHist: []
    property var pitchHist: []
    property var yawHist: []
    readonly property var rotations: ["imu_conf.rot_roll", "imu_conf.rot_pitch", "imu_conf.rot_yaw"]

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: mAppConf.getLongName("imu_conf.mode") || "IMU mode"
            }
            ComboBox {
                id: modeBox
                Layout.fillWidth: true
                model: mAppConf.getParamEnumNames("imu_conf.mode")
                currentIndex: Math.max(0, mAppConf.getParamEnum("imu_conf.mode"))
                onActivated: function (index) {
                    mAppConf.updateParamEnum("imu_conf.mode", index)
                }
            }
        }

        Repeater {
            model: mainItem.rotations

            RowLayout {
                required property string modelData
                Layout.fillWidth: true

                Label {
                    Layout.preferredWidth: mainItem.width * 0.4
                    text: mAppConf.getLongName(modelData) || modelData
                    elide: Text.ElideRight
                }
                DoubleSpinBox {
                    Layout.fillWidth: true
                    decimals: 1
                    realFrom: -360
                    realTo: 360
                    realStepSize: 1
                    realValue: mAppConf.getParamDouble(modelData)
                    suffix: " deg"
                    onRealValueChanged: {
                        if (Math.abs(realValue - mAppConf.getParamDouble(modelData)) > 1e-6) {
                            mAppConf.updateParamDouble(modelData, realValue)
                        }
                    }
                }
            }
        }

        Button {
            Layout.fillWidth: true
            text: "Write App Configuration"
            onClicked: mCommands.setAppConf()
        }

        Canvas {
            id: plot
            Layout.fillWidth: true
            Layout.fillHeight: true

            function line(ctx, values, colour) {
                if (values.length < 2) {
                    return
                }
                ctx.strokeStyle = colour
                ctx.beginPath()
                for (var i = 0; i < values.length; i++) {
                    var x = i * width / 99
                    var y = height / 2 - values[i] / Math.PI * height / 2
                    if (i === 0) {
                        ctx.moveTo(x, y)
                    } else {
                        ctx.lineTo(x, y)
                    }
                }
                ctx.stroke()
            }

            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                // The plot follows the theme of the page around it.
                ctx.fillStyle = Utility.getAppHexColor("darkBackground")
                ctx.fillRect(0, 0, width, height)
                ctx.lineWidth = 2
                line(ctx, mainItem.rollHist, "red")
                line(ctx, mainItem.pitchHist, "green")
                line(ctx, mainItem.yawHist, "blue")
            }
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 100
        onTriggered: mCommands.getImuData(0xFFFF)
    }

    Connections {
        target: mCommands

        function onValuesImuReceived(values, mask) {
            var keep = function (list, v) {
                var next = list.concat([v])
                return next.length > 100 ? next.slice(next.length - 100) : next
            }
            mainItem.rollHist = keep(mainItem.rollHist, values.roll)
            mainItem.pitchHist = keep(mainItem.pitchHist, values.pitch)
            mainItem.yawHist = keep(mainItem.yawHist, values.yaw)
            plot.requestPaint()
        }
    }
}
