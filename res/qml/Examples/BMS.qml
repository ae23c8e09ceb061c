import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0

// A battery management view: a bar per cell (highlighted while the cell is
// balancing), the temperatures, the totals and a menu of the BMS actions.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 5

    property Commands mCommands: KelbIf.commands()
    property var cellVoltages: []
    property var cellBalancing: []
    property var temperatures: []
    property double cellMin: 3.0
    property double cellMax: 4.2

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true

            Label {
                id: totalsText
                Layout.fillWidth: true
                text: "Waiting for the BMS"
            }

            Button {
                text: "Actions"
                onClicked: actionMenu.open()

                Menu {
                    id: actionMenu
                    y: parent.height

                    MenuItem {
                        text: "Balance On"
                        onTriggered: mCommands.bmsForceBalance(true)
                    }
                    MenuItem {
                        text: "Balance Off"
                        onTriggered: mCommands.bmsForceBalance(false)
                    }
                    MenuItem {
                        text: "Reset Ah Counter"
                        onTriggered: mCommands.bmsResetCounters(true, false)
                    }
                    MenuItem {
                        text: "Reset Wh Counter"
                        onTriggered: mCommands.bmsResetCounters(false, true)
                    }
                    MenuItem {
                        text: "Allow Charging"
                        onTriggered: mCommands.bmsSetChargeAllowed(true)
                    }
                    MenuItem {
                        text: "Disable Charging"
                        onTriggered: mCommands.bmsSetChargeAllowed(false)
                    }
                    MenuItem {
                        text: "Zero Current Offset"
                        onTriggered: mCommands.bmsZeroCurrentOffset()
                    }
                }
            }
        }

        // One bar per cell, its height between cellMin and cellMax.
        Item {
            id: barArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            Row {
                anchors.fill: parent
                spacing: 2

                Repeater {
                    model: cellVoltages.length

                    Item {
                        width: Math.max(4, (barArea.width - 2 * (cellVoltages.length - 1)) / Math.max(1, cellVoltages.length))
                        height: barArea.height

                        Rectangle {
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 16
                            width: parent.width
                            height: (parent.height - 16) *
                                    Math.min(1, Math.max(0, (cellVoltages[index] - cellMin) / (cellMax - cellMin)))
                            color: cellBalancing[index] ? Utility.getAppHexColor("orange") :
                                                          Utility.getAppHexColor("lightAccent")
                        }

                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            font.pointSize: 7
                            text: cellVoltages[index].toFixed(3)
                        }
                    }
                }
            }
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: {
                var t = "Temperatures:"
                for (var i = 0; i < temperatures.length; i++) {
                    t += " " + temperatures[i].toFixed(1) + " degC"
                }
                return t
            }
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 500
        onTriggered: mCommands.bmsGetValues()
    }

    Connections {
        target: mCommands

        function onBmsValuesRx(val) {
            cellVoltages = val.v_cells
            cellBalancing = val.is_balancing
            temperatures = val.temps
            totalsText.text = "Total " + val.v_tot.toFixed(2) + " V, " +
                    val.i_in_ic.toFixed(2) + " A, " +
                    val.ah_cnt.toFixed(2) + " Ah, " +
                    val.wh_cnt.toFixed(1) + " Wh, SoC " + (val.soc * 100).toFixed(0) + " %"
        }
    }
}
