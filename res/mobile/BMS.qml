import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0

// The battery management board: cell voltages and temperatures drawn as
// bars, the pack's figures as text, and its few commands.
Item {
    id: bms
    property Commands mCommands: KelbIf.commands()
    property var mVal: null
    property bool mValSet: false
    property bool isHorizontal: width > height
    property alias valText: valText.text

    // Bar lengths on a scale of the given width: cells from 3.0 to 4.2 V
    // with a sliver always shown, temperatures from -10 to 60 degrees.
    function cellBarLength(v, scaleWidth) {
        return Math.max(1.2, Math.min(scaleWidth, (v - 3.0) / 1.2 * scaleWidth))
    }
    function tempBarLength(t, scaleWidth) {
        return Math.max(0, Math.min(scaleWidth, (t + 10) / 70 * scaleWidth))
    }
    function tempText(t) {
        return t <= -280.0 ? " N/A" : t.toFixed(2) + " \u00B0C"
    }
    function tempLabel(i, dataVersion) {
        var named = ["IC", "Cell Min", "Cell Max", "Mosfet", "Ambient"]
        return dataVersion === 1 && i < named.length ? named[i] : "T" + (i + 1)
    }

    function showValues(val) {
        mVal = val
        mValSet = true
        var cells = val.v_cells
        var lo = 0
        var hi = 0
        if (cells.length > 0) {
            lo = cells[0]
            hi = cells[0]
            for (var i = 1; i < cells.length; i++) {
                lo = Math.min(lo, cells[i])
                hi = Math.max(hi, cells[i])
            }
        }
        valText.text = "Min-Max-Diff : " + lo.toFixed(3) + " - " + hi.toFixed(3) + " - " + (hi - lo).toFixed(3)
                + " V\n"
                + "V Tot        : " + val.v_tot.toFixed(2) + " V\n"
                + "V Charge     : " + val.v_charge.toFixed(2) + " V\n"
                + "I In         : " + val.i_in_ic.toFixed(2) + " A\n"
                + "Ah Cnt       : " + val.ah_cnt.toFixed(3) + " Ah\n"
                + "Wh Cnt       : " + val.wh_cnt.toFixed(2) + " Wh\n"
                + "Power        : " + (val.v_tot * val.i_in_ic).toFixed(2) + " W\n"
                + "Hum (temp)   : " + val.humidity.toFixed(1) + " % (" + val.temp_hum_sensor.toFixed(1) + " \u00B0C)\n"
                + "Pressure     : " + val.pressure.toFixed(0) + " Pa\n"
                + "SoC          : " + (val.soc * 100).toFixed(1) + " %\n"
                + "Ah Chg Tot   : " + val.ah_cnt_chg_total.toFixed(3) + " Ah\n"
                + "Ah Dis Tot   : " + val.ah_cnt_dis_total.toFixed(3) + " Ah\n"
                + "Status       : " + val.status
        cellCanvas.requestPaint()
        tempCanvas.requestPaint()
    }

    Connections {
        target: mCommands
        function onBmsValuesRx(val) { showValues(val) }
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 5
        columns: isHorizontal ? 2 : 1

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            SwipeView {
                id: drawings
                objectName: "bmsDrawings"
                anchors.fill: parent
                orientation: Qt.Vertical
                clip: true

                Canvas {
                    id: cellCanvas
                    objectName: "cellCanvas"
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        var text = Utility.getAppHexColor("lightText")
                        var left = 40
                        var right = 90
                        var scaleW = Math.max(1, width - left - right)
                        var cells = mValSet ? mVal.v_cells : []
                        var top = 20
                        var rowH = cells.length > 0 ? (height - top - 10) / cells.length : 0
                        ctx.font = "11px sans-serif"
                        ctx.strokeStyle = Utility.getAppHexColor("lightestBackground")
                        ctx.fillStyle = text
                        for (var g = 0; g < 7; g++) {
                            var x = left + g / 6 * scaleW
                            ctx.beginPath()
                            ctx.moveTo(x, top)
                            ctx.lineTo(x, height - 10)
                            ctx.stroke()
                            ctx.fillText((3.0 + g * 0.2).toFixed(1), x - 8, 12)
                        }
                        ctx.fillText("V", 5, 12)
                        for (var i = 0; i < cells.length; i++) {
                            var y = top + i * rowH
                            var balancing = mVal.is_balancing.length > i && mVal.is_balancing[i]
                            ctx.fillStyle = Utility.getAppHexColor(balancing ? "orange" : "green")
                            ctx.fillRect(left, y + rowH * 0.2, cellBarLength(cells[i], scaleW), rowH * 0.6)
                            ctx.fillStyle = text
                            ctx.fillText("C" + (i + 1), 5, y + rowH * 0.6)
                            ctx.fillText(cells[i].toFixed(3) + " V", left + scaleW + 5, y + rowH * 0.6)
                        }
                    }
                }
                Canvas {
                    id: tempCanvas
                    objectName: "tempCanvas"
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        var temps = mValSet ? mVal.temps : []
                        var left = 70
                        var right = 90
                        var scaleW = Math.max(1, width - left - right)
                        var rowH = temps.length > 0 ? (height - 10) / temps.length : 0
                        ctx.font = "11px sans-serif"
                        for (var i = 0; i < temps.length; i++) {
                            var y = 5 + i * rowH
                            ctx.fillStyle = Utility.getAppHexColor("tertiary2")
                            ctx.fillRect(left, y + rowH * 0.15, tempBarLength(temps[i], scaleW), rowH * 0.7)
                            ctx.fillStyle = Utility.getAppHexColor("lightText")
                            ctx.fillText(tempLabel(i, mVal.data_version), 5, y + rowH * 0.6)
                            ctx.fillText(tempText(temps[i]), left + scaleW + 5, y + rowH * 0.6)
                        }
                    }
                }
                Item {
                }
            }
            PageIndicator {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                rotation: 90
                count: drawings.count
                currentIndex: drawings.currentIndex
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Text {
                id: valText
                objectName: "bmsText"
                Layout.fillWidth: true
                color: Utility.getAppHexColor("lightText")
                font.family: "DejaVu Sans Mono"
                textFormat: Text.PlainText
                text: "No Data"
            }
            Button {
                Layout.fillWidth: true
                text: "..."
                onClicked: bmsMenu.open()
                Menu {
                    id: bmsMenu
                    MenuItem {
                        text: qsTr("Balance On")
                        onTriggered: mCommands.bmsForceBalance(true)
                    }
                    MenuItem {
                        text: qsTr("Balance Off")
                        onTriggered: mCommands.bmsForceBalance(false)
                    }
                    MenuItem {
                        text: qsTr("Reset Ah Counter")
                        onTriggered: mCommands.bmsResetCounters(true, false)
                    }
                    MenuItem {
                        text: qsTr("Reset Wh Counter")
                        onTriggered: mCommands.bmsResetCounters(false, true)
                    }
                    MenuItem {
                        text: qsTr("Allow Charging")
                        onTriggered: mCommands.bmsSetChargeAllowed(true)
                    }
                    MenuItem {
                        text: qsTr("Disable Charging")
                        onTriggered: mCommands.bmsSetChargeAllowed(false)
                    }
                    MenuItem {
                        text: qsTr("Zero Current Offset")
                        onTriggered: mCommands.bmsZeroCurrentOffset()
                    }
                }
            }
        }
    }
}
