import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.configparams 1.0
import "ShellTabs.js" as ShellTabs

// The input wizard: which controller the remote or throttle is wired to, the
// input type, the mapping of its range and its settings.
Item {
    id: input
    property Item dialogParent: parent
    property Commands mCommands: KelbIf.commands()
    property ConfigParams mAppConf: KelbIf.appConfig()
    readonly property string themePath: "qrc" + Utility.getThemePath()

    // The forwarding found at opening, restored on every close.
    property bool openedSendCan: false
    property int openedCanId: -1
    property int scanProgress: 0
    property bool scanning: false
    property int typeIndex: 0
    property alias controllerIndex: controllerList.currentIndex
    readonly property int currentIndex: wizard.currentIndex
    readonly property bool busy: wizard.busy
    readonly property bool opened: wizard.opened
    // Which mapping or pairing box the current input type shows.
    property bool ppmShowing: false
    property bool adcShowing: false
    property bool nrfShowing: false

    // Input types in list order: the app each selects and how it is shown.
    readonly property var inputTypes: [
        { app: 4, text: qsTr("PPM input, such as conventional RC receivers."), rich: false,
          icon: "icons/Controller-96.png" },
        { app: 3, text: qsTr("NRF controller."), rich: false, icon: "icons/Online-96.png" },
        { app: 5, text: qsTr("ADC input, such as conventional ebike throttles."), rich: false,
          icon: "icons/Potentiometer-96.png" },
        { app: 6, text: qsTr("Wireless nyko kama nunchuk.") + "<br><font color=\"red\"><b>"
                        + qsTr("Warning:") + "</b></font>" + qsTr(" will disable UART"), rich: true,
          icon: "icons/keys_off.png" }
    ]

    readonly property var settingsByApp: ({
        4: [{ separator: qsTr("General") }, "app_ppm_conf.ctrl_type", "app_ppm_conf.median_filter",
            "app_ppm_conf.safe_start", "app_ppm_conf.ramp_time_pos", "app_ppm_conf.ramp_time_neg",
            "app_ppm_conf.pid_max_erpm", "app_ppm_conf.max_erpm_for_dir", "app_ppm_conf.smart_rev_max_duty",
            "app_ppm_conf.smart_rev_ramp_time", { separator: qsTr("Multiple KELBs over CAN-bus") },
            "app_ppm_conf.tc", "app_ppm_conf.tc_max_diff"],
        3: [{ separator: qsTr("General") }, "app_chuk_conf.ctrl_type", "app_chuk_conf.ramp_time_pos",
            "app_chuk_conf.ramp_time_neg", "app_chuk_conf.stick_erpm_per_s_in_cc", "app_chuk_conf.hyst",
            "app_chuk_conf.use_smart_rev", "app_chuk_conf.smart_rev_max_duty", "app_chuk_conf.smart_rev_ramp_time",
            { separator: qsTr("Multiple KELBs over CAN-bus") }, "app_chuk_conf.tc", "app_chuk_conf.tc_max_diff"],
        5: [{ separator: qsTr("General") }, "app_adc_conf.ctrl_type", "app_adc_conf.use_filter",
            "app_adc_conf.safe_start", "app_adc_conf.cc_button_inverted", "app_adc_conf.rev_button_inverted",
            "app_adc_conf.ramp_time_pos", "app_adc_conf.ramp_time_neg",
            { separator: qsTr("Multiple KELBs over CAN-bus") }, "app_adc_conf.tc", "app_adc_conf.tc_max_diff"]
    })

    // True from the request to open until the controller list is built.
    property bool opening: false

    function openDialog() {
        opening = true
        Qt.callLater(openNow)
    }

    function openNow() {
        controllerModel.clear()
        wizard.currentIndex = 0
        openedSendCan = mCommands.getSendCan()
        openedCanId = mCommands.getCanSendId()
        var ownId = mAppConf.getParamInt("controller_id")
        if (openedSendCan) {
            controllerModel.append({ name: qsTr("This KELB (CAN FWD)"), canId: ownId, isCan: true })
            controllerList.currentIndex = 0
            scanProgress = 100
            wizard.open()
            opening = false
            return
        }
        controllerModel.append({ name: qsTr("This KELB"), canId: ownId, isCan: false })
        controllerList.currentIndex = 0
        scanProgress = 0
        scanning = true
        wizard.open()
        var found = Utility.scanCanKelbOnly(KelbIf)
        for (var i = 0; i < found.length; i++)
            controllerModel.append({ name: qsTr("KELB on CAN-bus"), canId: found[i], isCan: true })
        scanning = false
        scanProgress = 100
        opening = false
    }

    function selectedApp() {
        return inputTypes[typeIndex].app
    }

    function next() {
        Qt.callLater(nextNow)
    }

    function nextNow() {
        if (wizard.currentIndex >= 3)
            return
        var app = selectedApp()
        var ppmWasShowing = ppmShowing
        wizard.currentIndex++

        if (wizard.currentIndex === 1) {
            var row = controllerModel.get(controllerList.currentIndex)
            mCommands.setSendCan(row.isCan, row.canId)
            wizard.runBusy(function() {
                if (!Utility.resetInputCan(KelbIf, KelbIf.getCanDevsLast()))
                    closeWizard(false)
            })
        } else if (wizard.currentIndex === 2) {
            arriveOnMapping(app)
        } else if (wizard.currentIndex === 3) {
            arriveOnSetup(app, ppmWasShowing)
        }
    }

    function arriveOnMapping(app) {
        ppmShowing = false
        adcShowing = false
        nrfShowing = false
        mappingList.rows = []
        mAppConf.updateParamEnum("app_ppm_conf.ctrl_type", 0)
        mAppConf.updateParamEnum("app_adc_conf.ctrl_type", 0)
        mAppConf.updateParamEnum("app_to_use", app)
        mAppConf.updateParamBool("app_ppm_conf.multi_esc", true)
        mAppConf.updateParamBool("app_adc_conf.multi_esc", true)
        mAppConf.updateParamBool("app_chuk_conf.multi_esc", true)
        mCommands.setAppConf()

        if (app === 4) {
            ppmShowing = true
            mapResetTimer.restart()
        } else if (app === 5) {
            adcShowing = true
            mappingList.rows = ["app_adc_conf.voltage_inverted", "app_adc_conf.voltage2_inverted"]
            mapResetTimer.restart()
        } else if (app === 3) {
            nrfShowing = true
            wizard.currentIndex = 3
            arriveOnSetup(app, false)
            wizard.ask(qsTr("NRF Pairing"),
                       qsTr("You have chosen NRF input, which requires pairing. To start the pairing process, "
                            + "click ok and then switch on your remote. This will put the KELB in pairing mode for "
                            + "10 seconds. You can restart the pairing process with the START button in the NRF "
                            + "Pairing box if needed."),
                       Dialog.Ok | Dialog.Cancel,
                       function() {
                           if (nrfLoader.item && nrfLoader.item.startPairing !== undefined)
                               nrfLoader.item.startPairing()
                       })
        } else if (app === 6) {
            wizard.currentIndex = 3
            arriveOnSetup(app, false)
        }
    }

    function arriveOnSetup(app, ppmWasShowing) {
        wizard.runBusy(function() {
            var ppm = ppmLoader.item
            if (ppmWasShowing && ppm && ppm.isValid !== undefined && ppm.isValid()) {
                ppm.applyMapping()
                Utility.waitSignal(mCommands, "2ackReceived(QString)", 2000)
            }
            mAppConf.updateParamEnum("app_ppm_conf.ctrl_type", 3)
            mAppConf.updateParamEnum("app_adc_conf.ctrl_type", 1)
            mCommands.setAppConf()
            Utility.waitSignal(mCommands, "2ackReceived(QString)", 2000)
            settingsList.rows = settingsByApp[app === 6 ? 3 : app]
        })
    }

    function previous() {
        if (wizard.currentIndex === 0) {
            closeWizard(false)
            return
        }
        wizard.currentIndex--
        if (wizard.currentIndex === 2 && !ppmShowing && !adcShowing)
            wizard.currentIndex--
        if (wizard.currentIndex === 2) {
            // The motor must not be driven while the input is moved end to end.
            mAppConf.updateParamEnum("app_ppm_conf.ctrl_type", 0)
            mAppConf.updateParamEnum("app_adc_conf.ctrl_type", 0)
            mCommands.setAppConf()
        }
    }

    function closeWizard(finished) {
        var done = function() {
            mCommands.setSendCan(openedSendCan, openedCanId)
            wizard.close()
        }
        if (!finished) {
            done()
            return
        }
        wizard.runBusy(function() {
            mCommands.setAppConf()
            Utility.waitSignal(mCommands, "2ackReceived(QString)", 2000)
            done()
        })
    }

    ListModel {
        id: controllerModel
    }

    Timer {
        id: mapResetTimer
        interval: 1500
        onTriggered: {
            if (ppmLoader.item && ppmLoader.item.reset !== undefined)
                ppmLoader.item.reset()
            if (adcLoader.item && adcLoader.item.reset !== undefined)
                adcLoader.item.reset()
        }
    }

    WizardDialog {
        id: wizard
        objectName: "inputWizard"
        parent: input.dialogParent
        tabs: [qsTr("Connection"), qsTr("Type"), qsTr("Mapping"), qsTr("Setup")]
        rightText: currentIndex === 3 ? qsTr("Finish") : qsTr("Next")
        onLeftClicked: input.previous()
        onEscapePressed: input.closeWizard(false)
        onRightClicked: currentIndex === 3 ? input.closeWizard(true) : input.next()

        // Connection
        ColumnLayout {
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.bold: true
                color: Utility.getAppHexColor("lightText")
                text: qsTr("Which KELB is the input connected to?")
            }
            ListView {
                id: controllerList
                objectName: "inputControllerList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: controllerModel
                delegate: Rectangle {
                    width: ListView.view.width
                    height: 90
                    radius: 5
                    color: ListView.isCurrentItem ? Utility.getAppHexColor("lightAccent") : "transparent"
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 5
                        spacing: 10
                        Image {
                            Layout.preferredWidth: 60
                            Layout.preferredHeight: 60
                            fillMode: Image.PreserveAspectFit
                            source: input.themePath + (isCan ? "icons/can_off.png" : "icons/Connected-96.png")
                        }
                        Text {
                            Layout.fillWidth: true
                            color: Utility.getAppHexColor("lightText")
                            textFormat: Text.PlainText
                            text: name + "\n" + qsTr("ID: ") + canId
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: controllerList.currentIndex = index
                    }
                }
            }
            ProgressBar {
                objectName: "inputScanBar"
                Layout.fillWidth: true
                from: 0
                to: 100
                indeterminate: input.scanning
                value: input.scanProgress
            }
        }

        // Type
        ColumnLayout {
            Text {
                Layout.fillWidth: true
                font.bold: true
                color: Utility.getAppHexColor("lightText")
                text: qsTr("Select Input Type")
            }
            ListView {
                objectName: "inputTypeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: input.inputTypes
                delegate: Rectangle {
                    width: ListView.view.width
                    height: 90
                    radius: 5
                    color: index === input.typeIndex ? Utility.getAppHexColor("lightAccent") : "transparent"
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
                                source: input.themePath + modelData.icon
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: Utility.getAppHexColor("lightText")
                            textFormat: modelData.rich ? Text.RichText : Text.PlainText
                            text: modelData.text
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: input.typeIndex = index
                    }
                }
            }
        }

        // Mapping
        ColumnLayout {
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.bold: true
                color: Utility.getAppHexColor("lightText")
                text: qsTr("Move the throttle(s) from min to max, then leave it in the center.")
            }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: mappingColumn.height
                ColumnLayout {
                    id: mappingColumn
                    width: parent.width
                    WizardParamList {
                        id: mappingList
                        Layout.fillWidth: true
                        params: input.mAppConf
                    }
                    HeldScreen {
                        id: ppmLoader
                        objectName: "inputPpmMap"
                        visible: input.ppmShowing
                        row: ShellTabs.held.ppmMap
                    }
                    HeldScreen {
                        id: adcLoader
                        objectName: "inputAdcMap"
                        visible: input.adcShowing
                        row: ShellTabs.held.adcMap
                    }
                    Item {
                        Layout.fillHeight: true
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
                    id: nrfGroup
                    objectName: "inputNrfGroup"
                    Layout.fillWidth: true
                    visible: input.nrfShowing
                    title: qsTr("NRF Pairing")
                    HeldScreen {
                        id: nrfLoader
                        width: parent.width
                        row: ShellTabs.held.nrfPair
                    }
                }
                WizardParamList {
                    id: settingsList
                    Layout.fillWidth: true
                    params: input.mAppConf
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Write Configuration")
                    onClicked: input.mCommands.setAppConf()
                }
                Item {
                    Layout.preferredHeight: 20
                }
            }
        }
    }

    // A screen another part of the interface provides, by its file name;
    // the placeholder page until that file is part of the build.
    component HeldScreen: Loader {
        property var row: ({ source: ShellTabs.missingPage, missing: "" })
        Layout.fillWidth: true
        Layout.preferredHeight: item ? Math.max(item.implicitHeight, 120) : 0
        Component.onCompleted: setSource(row.source, row.source === ShellTabs.missingPage ? { what: row.missing }
                                                                                           : {})
    }
}
