import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0

// Talks to a battery pack on the CAN bus through raw frames that the board
// forwards. The pack answers a query (parameter, sub-index) on standard id
// 0x640 with a frame on 0x660 that starts with the same two bytes. The
// board must bridge CAN frames to the tool: use "CAN Bridge Enable" first.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 5

    property Commands mCommands: KelbIf.commands()
    property ConfigParams mAppConf: KelbIf.appConfig()

    property int queryId: 0x640
    property int replyId: 0x660
    // Parameter 2: cell voltages, three per sub-index; 3: temperatures,
    // three per sub-index; 5: operating (0) and charging (1) hours;
    // 6: charge (0) and discharge (1); 9: the pack's name, six characters
    // per sub-index.
    property var queries: [[2, 0], [2, 1], [2, 2], [2, 3], [2, 4], [2, 5],
        [3, 0], [3, 1], [5, 0], [5, 1], [6, 0], [6, 1], [9, 0], [9, 1], [9, 2]]
    property int nextQuery: 0

    property var cells: []
    property var temps: []
    property double opHours: 0
    property double chgHours: 0
    property double charge: 0
    property double discharge: 0
    property var nameParts: ["", "", ""]

    function u16(b, i) {
        return b[i] | (b[i + 1] << 8)
    }

    function s16(b, i) {
        var v = u16(b, i)
        return v >= 0x8000 ? v - 0x10000 : v
    }

    function u32(b, i) {
        return (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)) >>> 0
    }

    function setCanMode(mode) {
        mAppConf.updateParamEnum("can_mode", mode)
        mCommands.setAppConf()
    }

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true

            Button {
                Layout.fillWidth: true
                text: "CAN Bridge Enable"
                onClicked: setCanMode(2)
            }

            Button {
                Layout.fillWidth: true
                text: "CAN Bridge Disable"
                onClicked: setCanMode(0)
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Label {
                font.family: "DejaVu Sans Mono"
                text: {
                    var t = "Name       : " + nameParts.join("") + "\n"
                    t += "Operating  : " + (opHours / 3600).toFixed(1) + " h\n"
                    t += "Charging   : " + (chgHours / 3600).toFixed(1) + " h\n"
                    t += "Charge     : " + charge.toFixed(3) + "\n"
                    t += "Discharge  : " + discharge.toFixed(3) + "\n"
                    for (var i = 0; i < temps.length; i++) {
                        if (temps[i] !== undefined) {
                            t += "Temp " + (i + 1) + "     : " + temps[i] + " degC\n"
                        }
                    }
                    for (var j = 0; j < cells.length; j++) {
                        if (cells[j] !== undefined) {
                            t += "Cell " + (j + 1) + (j < 9 ? " " : "") + "    : " + (cells[j] / 1000).toFixed(3) + " V\n"
                        }
                    }
                    return t
                }
            }
        }
    }

    Timer {
        running: true
        repeat: true
        interval: 50

        onTriggered: {
            var q = queries[nextQuery]
            nextQuery = (nextQuery + 1) % queries.length
            var frame = new Uint8Array(2)
            frame[0] = q[0]
            frame[1] = q[1]
            mCommands.forwardCanFrame(frame.buffer, queryId, false)
        }
    }

    Connections {
        target: mCommands

        function onCanFrameRx(data, id, isExtended) {
            var b = new Uint8Array(data)
            if (isExtended || id !== replyId || b.length < 2) {
                return
            }
            var param = b[0]
            var sub = b[1]
            var i
            if (param === 2 && b.length >= 8) {
                var c = cells.slice()
                for (i = 0; i < 3; i++) {
                    var mv = u16(b, 2 + 2 * i)
                    if (mv !== 65535) {
                        c[sub * 3 + i] = mv
                    }
                }
                cells = c
            } else if (param === 3 && b.length >= 8) {
                var t = temps.slice()
                for (i = 0; i < 3; i++) {
                    var temp = s16(b, 2 + 2 * i)
                    if (temp !== 32767) {
                        t[sub * 3 + i] = temp
                    }
                }
                temps = t
            } else if (param === 5 && b.length >= 6) {
                if (sub === 0) {
                    opHours = u32(b, 2)
                } else {
                    chgHours = u32(b, 2)
                }
            } else if (param === 6 && b.length >= 6) {
                if (sub === 0) {
                    charge = u32(b, 2) / 1000
                } else {
                    discharge = u32(b, 2) / 1000
                }
            } else if (param === 9 && sub < nameParts.length) {
                var s = ""
                for (i = 2; i < b.length && b[i] !== 0; i++) {
                    s += String.fromCharCode(b[i])
                }
                var n = nameParts.slice()
                n[sub] = s
                nameParts = n
            }
        }
    }
}
