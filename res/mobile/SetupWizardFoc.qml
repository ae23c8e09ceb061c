import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "WizardMath.js" as WizardMath
import "ShellTabs.js" as ShellTabs

// The motor wizard: usage and motor presets, battery, gearing, FOC detection
// of every motor on the bus, then the motor directions.
Item {
    id: foc
    property Item dialogParent: parent
    property Commands mCommands: KelbIf.commands()
    property ConfigParams mMcConf: KelbIf.mcConfig()
    readonly property string themePath: "qrc" + Utility.getThemePath()

    property var canDevs: []
    property int usageIndex: 0
    property int motorIndex: 0
    // The forwarding found at opening, restored when the wizard closes.
    property bool openedSendCan: false
    property int openedCanId: -1
    readonly property int currentIndex: wizard.currentIndex
    readonly property bool busy: wizard.busy
    readonly property bool opened: wizard.opened
    // The last detection's text, as shown in the result dialog.
    property string detectionResult: ""

    // The four detection values live in these until detection runs.
    property alias maxPowerLoss: lossBox.realValue
    property alias openloopErpm: openloopBox.realValue
    property alias sensorlessErpm: sensorlessBox.realValue
    property alias motorPoles: polesBox.realValue
    property alias overrideMotor: motorOverride.checked
    property alias batteryLimits: limitsCheck.checked
    property alias regenCurrent: regenBox.realValue
    property alias maxCurrent: maxBox.realValue
    property alias directDrive: directDriveBox.checked
    property alias motorPulley: motorPulleyBox.value
    property alias wheelPulley: wheelPulleyBox.value

    signal dialogClosed()

    function openDialog() {
        wizard.currentIndex = 0
        openedSendCan = mCommands.getSendCan()
        openedCanId = mCommands.getCanSendId()
        wizard.open()
        openTimer.restart()
    }

    function startWork() {
        canDevs = Utility.scanCanKelbOnly(KelbIf)
        if (!Utility.isConnectedToHwKelb(KelbIf) && canDevs.length > 0)
            mCommands.setSendCan(true, canDevs[0])
        applyUsage(usageIndex)
        keepBatteryCurrents()
        wizard.ask(qsTr("Load Default Parameters"),
                   qsTr("Would you like to restore this KELB, and all KELBs on the CAN-bus (if any), to their "
                        + "default settings before proceeding?"),
                   Dialog.Yes | Dialog.No,
                   function() { wizard.runBusy(function() { Utility.restoreConfAll(KelbIf, true, true, true) }) })
    }

    function applyUsage(index) {
        usageIndex = index
        var p = WizardMath.usagePresets[index]
        mMcConf.updateParamDouble("l_duty_start", p.dutyStart)
        mMcConf.updateParamInt("m_fault_stop_time_ms", p.faultStopMs)
        mMcConf.updateParamInt("bms.limit_mode", p.bmsLimitMode)
    }

    function selectMotor(index) {
        motorIndex = index
        var p = WizardMath.motorPresets[index]
        lossBox.realValue = p.maxLoss
        openloopBox.realValue = p.openloopErpm
        sensorlessBox.realValue = p.sensorlessErpm
        polesBox.realValue = p.poles
    }

    // Detection writes the two boxes to every controller and 0 there means
    // the firmware's defaults, so unticked they show this controller's own.
    function keepBatteryCurrents() {
        if (limitsCheck.checked)
            return
        regenBox.realValue = mMcConf.getParamDouble("l_in_current_min")
        maxBox.realValue = mMcConf.getParamDouble("l_in_current_max")
    }

    // A guess outside the parameter's limits (no voltage arrived) keeps the
    // configured count: the configuration is refused with a count of 0.
    function guessCells() {
        var values = Utility.getMcValuesBlocking(KelbIf)
        var cells = WizardMath.cellsForVoltage(values.v_in)
        if (cells >= mMcConf.getParamMinInt("si_battery_cells") && cells <= mMcConf.getParamMaxInt("si_battery_cells"))
            mMcConf.updateParamInt("si_battery_cells", cells)
    }

    function next() {
        switch (wizard.currentIndex) {
        case 0:
            wizard.currentIndex = 1
            break
        case 1:
            wizard.ask(qsTr("Motor Selection"),
                       qsTr("Warning: This selection determines the recommended max current for your motor based "
                            + "on heat dissipation. Selecting a motor here that is significantly larger than your "
                            + "motor is likely to destroy your motor during detection. It is important to choose a "
                            + "motor size similar to the motor you are using. Are you sure that your motor "
                            + "selection is within range?"),
                       Dialog.Yes | Dialog.Cancel,
                       function() {
                           wizard.currentIndex = 2
                           wizard.runBusy(guessCells)
                       })
            break
        case 2:
            if (limitsCheck.checked) {
                wizard.currentIndex = 3
                break
            }
            wizard.ask(qsTr("Battery Settings"),
                       qsTr("Detection keeps this controller's battery current limits, %1 A and %2 A regen, and "
                            + "writes them to every controller it detects over CAN. Check them against your "
                            + "battery and BMS datasheets, and remember that they are per controller: divide "
                            + "the pack's limit by the number of controllers. To change them, tick the box on the "
                            + "battery page.").arg(maxBox.realValue.toFixed(1)).arg(regenBox.realValue.toFixed(1)),
                       Dialog.Ok | Dialog.Cancel,
                       function() { wizard.currentIndex = 3 })
            break
        case 3:
            if (!KelbIf.isPortConnected()) {
                wizard.tell(qsTr("Detect Motors"),
                            qsTr("Not connected to the KELB. Please connect in order to run detection."))
                break
            }
            // Detection first writes the motor configuration as it is, so
            // its currents are asked about as every such write asks.
            currentCheckQuestion.check(function() {
                wizard.ask(qsTr("Detect FOC Parameters"),
                           qsTr("WARNING: This is going to spin up all motors. Make sure that nothing is in the way."),
                           Dialog.Ok | Dialog.Cancel,
                           function(detectCan) { wizard.runBusy(function() { detect(detectCan) }) },
                           null, qsTr("Detect all motors over CAN Bus"), true)
            })
            break
        case 4:
            wizard.currentIndex = 0
            closeWizard()
            break
        }
    }

    function previous() {
        if (wizard.currentIndex === 0)
            closeWizard()
        else
            wizard.currentIndex--
    }

    function closeWizard() {
        wizard.close()
        mCommands.setSendCan(openedSendCan, openedCanId)
        dialogClosed()
    }

    function detect(detectCan) {
        mMcConf.updateParamDouble("si_gear_ratio",
                                  WizardMath.gearRatio(directDriveBox.checked, motorPulleyBox.value,
                                                       wheelPulleyBox.value))
        mCommands.setMcconf(false)
        Utility.waitSignal(mCommands, "2ackReceived(QString)", 4000)
        Utility.setMcParamsFromCurrentConfigAllCan(KelbIf, canDevs, ["m_motor_temp_sens_type", "m_ntc_motor_beta"])

        var usage = WizardMath.usagePresets[usageIndex]
        var res = Utility.detectAllFocKeepingCutoffs(KelbIf, canDevs, detectCan, lossBox.realValue,
                                                     regenBox.realValue, maxBox.realValue, openloopBox.realValue,
                                                     sensorlessBox.realValue, usage.cautious)
        detectionResult = res
        if (res === "")
            return

        if (res.startsWith("Success!")) {
            var params = WizardMath.afterDetection(mMcConf, usage, WizardMath.motorPresets[motorIndex])
            Utility.setMcParamsFromCurrentConfigAllCan(KelbIf, canDevs, params)
            wizard.currentIndex = 4
        }
        resultText.text = res
        resultDialog.open()
    }

    // The motor list starts on its first preset.
    Component.onCompleted: selectMotor(0)

    Timer {
        id: openTimer
        interval: 100
        onTriggered: wizard.runBusy(foc.startWork)
    }

    Connections {
        target: foc.mMcConf
        function onUpdated() { foc.keepBatteryCurrents() }
    }

    WizardDialog {
        id: wizard
        objectName: "focWizard"
        parent: foc.dialogParent
        tabs: [qsTr("Usage"), qsTr("Motor"), qsTr("Battery"), qsTr("Setup"), qsTr("Direction")]
        rightText: currentIndex === 3 ? qsTr("Run Detection") : currentIndex === 4 ? qsTr("Finish") : qsTr("Next")
        onLeftClicked: foc.previous()
        onEscapePressed: foc.closeWizard()
        onRightClicked: foc.next()

        // Usage
        ColumnLayout {
            ListView {
                objectName: "focUsageList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: WizardMath.usagePresets
                currentIndex: foc.usageIndex
                delegate: PresetRow {
                    width: ListView.view.width
                    name: modelData.name
                    picture: foc.themePath + modelData.icon
                    selected: index === foc.usageIndex
                    onPicked: foc.applyUsage(index)
                }
            }
            GroupBox {
                Layout.fillWidth: true
                label: CheckBox {
                    id: usageOverride
                    text: qsTr("Override (Advanced)")
                }
                WizardParamList {
                    width: parent.width
                    enabled: usageOverride.checked
                    params: foc.mMcConf
                    rows: ["bms.limit_mode", "l_duty_start", "m_fault_stop_time_ms"]
                }
            }
        }

        // Motor
        ColumnLayout {
            ListView {
                objectName: "focMotorList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: WizardMath.motorPresets
                currentIndex: foc.motorIndex
                delegate: PresetRow {
                    width: ListView.view.width
                    name: modelData.name
                    picture: foc.themePath + "icons/motor.png"
                    selected: index === foc.motorIndex
                    onPicked: foc.selectMotor(index)
                }
            }
            GroupBox {
                Layout.fillWidth: true
                label: CheckBox {
                    id: motorOverride
                    text: qsTr("Override (Advanced)")
                    onToggled: {
                        if (!checked)
                            foc.selectMotor(foc.motorIndex)
                    }
                }
                ColumnLayout {
                    width: parent.width
                    Text {
                        objectName: "focMotorValues"
                        visible: !motorOverride.checked
                        font.family: "DejaVu Sans Mono"
                        color: Utility.getAppHexColor("lightText")
                        textFormat: Text.PlainText
                        text: "Max Power Loss : " + lossBox.realValue.toFixed(1) + " W\n"
                              + "Openloop ERPM  : " + openloopBox.realValue.toFixed(0) + "\n"
                              + "Sensorless ERPM: " + sensorlessBox.realValue.toFixed(0) + "\n"
                              + "Motor Poles    : " + polesBox.realValue.toFixed(0)
                    }
                    DoubleSpinBox {
                        id: lossBox
                        Layout.fillWidth: true
                        visible: motorOverride.checked
                        decimals: 1
                        realFrom: 0
                        realTo: 5000
                        realValue: 10
                        prefix: qsTr("Max Power Loss: ")
                        suffix: " W"
                    }
                    DoubleSpinBox {
                        id: openloopBox
                        Layout.fillWidth: true
                        visible: motorOverride.checked
                        decimals: 0
                        realFrom: 0
                        realTo: 50000
                        realValue: 500
                        prefix: qsTr("Openloop ERPM: ")
                    }
                    DoubleSpinBox {
                        id: sensorlessBox
                        Layout.fillWidth: true
                        visible: motorOverride.checked
                        decimals: 0
                        realFrom: 0
                        realTo: 50000
                        realValue: 1500
                        prefix: qsTr("Sensorless ERPM: ")
                    }
                    DoubleSpinBox {
                        id: polesBox
                        Layout.fillWidth: true
                        visible: motorOverride.checked
                        decimals: 0
                        realFrom: 2
                        realTo: 512
                        realStepSize: 2
                        realValue: 2
                        prefix: qsTr("Motor Poles: ")
                        onRealValueChanged: foc.mMcConf.updateParamInt("si_motor_poles", Math.round(realValue))
                    }
                }
            }
        }

        // Battery
        Flickable {
            clip: true
            contentHeight: batteryColumn.height
            ColumnLayout {
                id: batteryColumn
                width: parent.width
                WizardParamList {
                    Layout.fillWidth: true
                    params: foc.mMcConf
                    rows: ["si_battery_type", "si_battery_cells", "si_battery_ah"]
                }
                GroupBox {
                    Layout.fillWidth: true
                    label: CheckBox {
                        id: limitsCheck
                        objectName: "focBatteryLimits"
                        text: qsTr("Change battery current limits (0 = firmware defaults)")
                        onToggled: foc.keepBatteryCurrents()
                    }
                    ColumnLayout {
                        width: parent.width
                        enabled: limitsCheck.checked
                        DoubleSpinBox {
                            id: regenBox
                            Layout.fillWidth: true
                            decimals: 1
                            realStepSize: 5
                            realFrom: -9999
                            realTo: 0
                            prefix: qsTr("Battery Current Regen: ")
                            suffix: " A"
                        }
                        DoubleSpinBox {
                            id: maxBox
                            Layout.fillWidth: true
                            decimals: 1
                            realStepSize: 5
                            realFrom: 0
                            realTo: 9999
                            prefix: qsTr("Battery Current Max: ")
                            suffix: " A"
                        }
                    }
                }
            }
        }

        // Setup
        Flickable {
            clip: true
            contentHeight: setupColumn.height
            ColumnLayout {
                id: setupColumn
                width: parent.width
                GroupBox {
                    Layout.fillWidth: true
                    title: qsTr("Gear Ratio")
                    GridLayout {
                        width: parent.width
                        columns: 2
                        CheckBox {
                            id: directDriveBox
                            Layout.columnSpan: 2
                            text: qsTr("Direct Drive")
                        }
                        Label {
                            text: qsTr("Motor Pulley")
                        }
                        LimitSpinBox {
                            id: motorPulleyBox
                            Layout.fillWidth: true
                            editable: true
                            from: 1
                            to: 999
                            value: 13
                            enabled: !directDriveBox.checked
                            textFromValue: function(v, locale) { return directDriveBox.checked ? "1" : String(v) }
                        }
                        Label {
                            text: qsTr("Wheel Pulley")
                        }
                        LimitSpinBox {
                            id: wheelPulleyBox
                            Layout.fillWidth: true
                            editable: true
                            from: 1
                            to: 999
                            value: 36
                            enabled: !directDriveBox.checked
                            textFromValue: function(v, locale) { return directDriveBox.checked ? "1" : String(v) }
                        }
                    }
                }
                WizardParamList {
                    Layout.fillWidth: true
                    params: foc.mMcConf
                    rows: ["si_wheel_diameter", { separator: qsTr("↓ Only change if needed ↓") }, "si_motor_poles",
                        "m_motor_temp_sens_type", "m_ntc_motor_beta"]
                }
            }
        }

        // Direction
        Loader {
            id: directionLoader
            objectName: "focDirection"
            Component.onCompleted: {
                var row = ShellTabs.held.directionSetup
                setSource(row.source, row.source === ShellTabs.missingPage ? { what: row.missing }
                                                                             : { dialogParent: foc.dialogParent })
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: resultDialog
        objectName: "focResultDialog"
        parent: Overlay.overlay
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Detection Result")
        standardButtons: Dialog.Ok
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 40 : 300
        x: 10
        y: 20
        Flickable {
            anchors.fill: parent
            clip: true
            contentHeight: resultText.height
            ScrollBar.vertical: ScrollBar {}
            Text {
                id: resultText
                objectName: "focResultText"
                width: parent.width
                wrapMode: Text.WrapAnywhere
                font.family: "DejaVu Sans Mono"
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
            }
        }
        onClosed: {
            var direction = directionLoader.item
            if (wizard.currentIndex === 4 && direction && direction.setCanDevs !== undefined)
                direction.setCanDevs(foc.canDevs)
        }
    }

    component PresetRow: Rectangle {
        id: presetRow
        property string name: ""
        property string picture: ""
        property bool selected: false
        signal picked()
        height: 90
        color: selected ? Utility.getAppHexColor("lightAccent") : "transparent"
        radius: 5
        RowLayout {
            anchors.fill: parent
            anchors.margins: 5
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 80
                Layout.preferredHeight: 80
                radius: 40
                color: Utility.getAppHexColor("darkBackground")
                Image {
                    anchors.centerIn: parent
                    width: 56
                    height: 56
                    fillMode: Image.PreserveAspectFit
                    opacity: presetRow.selected ? 1.0 : 0.5
                    source: presetRow.picture
                }
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: presetRow.name
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: presetRow.picked()
        }
    }

    CurrentCheckQuestion {
        id: currentCheckQuestion
        objectName: "focCurrentCheckQuestion"
        parent: foc.dialogParent
        z: 10
    }
}
