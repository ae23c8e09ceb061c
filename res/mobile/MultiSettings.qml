import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0

// A few motor settings written to every motor controller on the CAN bus. The
// forwarding found when the dialog opened is put back when it closes.
Item {
    id: multi
    property Item dialogParent: null
    property Commands mCommands: KelbIf.commands()
    property ConfigParams mMcConf: KelbIf.mcConfig()
    property var canDevs: []
    property bool hadSendCan: false
    property int hadCanId: -1
    property int scansDone: 0
    readonly property alias dialog: dialog
    readonly property alias tsBox: tsBox

    function openDialog() {
        if (!KelbIf.isPortConnected()) {
            KelbIf.emitMessageDialog("Multi Setup", "You are not connected. Please connect first.", false, false)
            return
        }
        Qt.callLater(scanAndOpen)
    }

    function scanAndOpen() {
        buildLists()
        hadSendCan = mCommands.getSendCan()
        hadCanId = mCommands.getCanSendId()
        dialog.open()
        busy.text = "Scanning CAN-bus..."
        busy.open()
        canDevs = Utility.scanCanKelbOnly(KelbIf)
        if (!Utility.isConnectedToHwKelb(KelbIf) && canDevs.length > 0)
            mCommands.setSendCan(true, canDevs[0])
        busy.close()
        scansDone++
    }

    // Limits that hold a current are asked about first, as every write of
    // the motor configuration is.
    function writeAll(list) {
        var names = list.getParamNames()
        var currents = ["l_current_max", "l_current_min", "l_abs_current_max"]
        for (var i = 0; i < currents.length; i++) {
            if (names.indexOf(currents[i]) >= 0) {
                currentCheckQuestion.check(function() { writeAllNow(list) })
                return
            }
        }
        writeAllNow(list)
    }

    function writeAllNow(list) {
        busy.text = "Writing Parameters..."
        busy.open()
        dialog.enabled = false
        Qt.callLater(function() {
            Utility.setMcParamsFromCurrentConfigAllCan(KelbIf, multi.canDevs, list.getParamNames())
            busy.close()
            dialog.enabled = true
        })
    }

    // The current controller's gains for a time constant of Ts microseconds.
    function calculateKpKi() {
        var tc = tsBox.realValue * 1e-6
        if (!(tc > 0))
            return
        mMcConf.updateParamDouble("foc_current_kp", mMcConf.getParamDouble("foc_motor_l") / tc)
        mMcConf.updateParamDouble("foc_current_ki", mMcConf.getParamDouble("foc_motor_r") / tc)
    }

    function fill(list, entries) {
        for (var i = 0; i < entries.length; i++) {
            if (entries[i].startsWith("::sep::"))
                list.addSeparator(entries[i].substring(7))
            else
                list.addEditorMc(entries[i])
        }
    }

    // Made once; again only when the definitions were not there yet.
    function buildLists() {
        if (generalList.getParamNames().length > 0)
            return
        generalList.clear()
        limitsList.clear()
        focList.clear()
        bmsList.clear()
        fill(generalList, ["foc_sensor_mode", "l_duty_start", "m_motor_temp_sens_type", "m_ntc_motor_beta"])
        fill(limitsList, ["::sep::Current", "l_current_max", "l_current_min", "l_in_current_max",
                          "l_in_current_min", "l_abs_current_max", "::sep::ERPM", "l_min_erpm", "l_max_erpm",
                          "::sep::Voltage", "l_battery_cut_start", "l_battery_cut_end", "::sep::Temperature",
                          "l_temp_fet_start", "l_temp_fet_end", "l_temp_motor_start", "l_temp_motor_end",
                          "l_temp_accel_dec", "::sep::Wattage", "l_watt_max", "l_watt_min"])
        fill(focList, ["foc_f_zv", "foc_openloop_rpm", "foc_motor_r", "foc_motor_l", "foc_motor_flux_linkage",
                       "foc_current_kp", "foc_current_ki"])
        fill(bmsList, ["bms.t_limit_start", "bms.t_limit_end", "bms.soc_limit_start", "bms.soc_limit_end"])
    }

    Component.onCompleted: buildLists()

    component TabPage: ColumnLayout {
        id: tabPage
        default property alias extra: extraHolder.data
        property alias paramList: pageList
        property string writeText: ""
        signal writeClicked()
        ScrollView {
            id: pageScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            ParamList {
                id: pageList
                width: pageScroll.availableWidth
            }
        }
        ColumnLayout {
            id: extraHolder
            Layout.fillWidth: true
        }
        Button {
            Layout.fillWidth: true
            text: tabPage.writeText
            onClicked: tabPage.writeClicked()
        }
    }

    Dialog {
        background: DialogPanel {}
        id: dialog
        objectName: "multiSettingsDialog"
        parent: multi.dialogParent ? multi.dialogParent : Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
        closePolicy: Popup.CloseOnEscape
        width: parent ? parent.width - 20 : 480
        height: parent ? parent.height - 20 : 800
        x: 10
        y: 10
        padding: 5
        standardButtons: Dialog.Close
        onClosed: multi.mCommands.setSendCan(multi.hadSendCan, multi.hadCanId)

        header: TabBar {
            id: tabs
            currentIndex: swipe.currentIndex
            Repeater {
                model: ["General", "Limits", "FOC", "BMS"]
                TabButton {
                    text: modelData
                    width: Math.max(120, tabs.width / 4)
                }
            }
        }

        SwipeView {
            id: swipe
            anchors.fill: parent
            clip: true
            currentIndex: tabs.currentIndex

            TabPage {
                id: generalPage
                onWriteClicked: multi.writeAll(paramList)
                writeText: "Write General to All"
            }
            TabPage {
                id: limitsPage
                onWriteClicked: multi.writeAll(paramList)
                writeText: "Write Limits to All"
            }
            TabPage {
                id: focPage
                onWriteClicked: multi.writeAll(paramList)
                writeText: "Write FOC to All"
                RowLayout {
                    Layout.fillWidth: true
                    DoubleSpinBox {
                        id: tsBox
                        objectName: "tsBox"
                        Layout.fillWidth: true
                        prefix: "Ts: "
                        suffix: " \u00B5S"
                        decimals: 1
                        realFrom: 0.0
                        realTo: 1000000.0
                        realStepSize: 100.0
                        realValue: 1000.0
                    }
                    Button {
                        objectName: "calcKpKiButton"
                        text: "Calculate Kp&Ki"
                        onClicked: multi.calculateKpKi()
                    }
                }
            }
            TabPage {
                id: bmsPage
                onWriteClicked: multi.writeAll(paramList)
                writeText: "Write BMS to All"
            }
        }
    }

    readonly property alias generalList: generalPage.paramList
    readonly property alias limitsList: limitsPage.paramList
    readonly property alias focList: focPage.paramList
    readonly property alias bmsList: bmsPage.paramList

    BusyDialog {
        id: busy
        parent: multi.dialogParent ? multi.dialogParent : Overlay.overlay
    }

    CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "currentCheckQuestion"
        parent: multi.dialogParent ? multi.dialogParent : Overlay.overlay
        z: 10
    }
}
