import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.commands 1.0
import Holmer.kelb.fwhelper 1.0
import "FileUrl.js" as FileUrl

// The firmware page: an image carried by the program, a file of the user's,
// a bootloader or an archived image, uploaded to the board or to it and every
// device on its CAN bus. Whoever shows it gives it its size.
Item {
    id: fwPage
    objectName: "fwUpdate"
    property int currentPage: swipeView.currentIndex
    property int swipeOrientation: Qt.Vertical
    property bool pageIndicatorVisible: true
    property bool showUploadAllButton: true
    property Item dialogParent: fwPage
    property Commands mCommands: KelbIf.commands()
    property bool friendLink: KelbIf.isHubFriend()

    // name/path pairs as the helper returns them, in the order shown
    property var hardwares: []
    property var firmwares: []
    property var bootloaders: []
    property var archiveDirs: []
    property var archiveFiles: []
    property string catalogueText: ""
    property string customFile: ""
    property string versionText: ""
    property string uploadStatusText: qsTr("Not Uploading")
    property bool uploadOngoing: false
    property real uploadProgress: 0
    property var pendingUpload: null

    enabled: !friendLink

    readonly property string firmwareText: qsTr("CAREFUL: If you continue you will lose your package and all settings, "
                                                + "are you sure you know what you're doing?") + "\n\n"
                                           + qsTr("This will upload new firmware to the connected device")
    readonly property string bootloaderText: qsTr("You are about to upload a bootloader to the connected device")
    readonly property string wrongHwText: qsTr("Uploading firmware for the wrong hardware version WILL damage the "
                                               + "hardware. Are you sure that you have chosen the correct hardware "
                                               + "version?")
    readonly property string clearAllText: qsTr("Uploading new firmware will clear all settings on your device and "
                                                + "you have to do the configuration again. Do you want to continue?")

    FwHelper {
        id: fwHelper
        objectName: "fwHelper"
        onFwUploadRes: function(res, isBootloader) {
            if (!res)
                return
            if (isBootloader) {
                KelbIf.emitMessageDialog(qsTr("Bootloader Finished"), qsTr("Bootloader upload is done."), true, false)
            } else {
                // The board reboots into the new image: the link goes first.
                KelbIf.disconnectPort()
                KelbIf.emitMessageDialog(qsTr("Warning"),
                                         qsTr("The firmware upload is done. The device should reboot automatically "
                                              + "within 10 seconds. Do NOT remove power before the reboot is done as "
                                              + "that can brick the CPU and requires a programmer to fix."),
                                         true, false)
            }
        }
    }

    // A helper list as name/path pairs; names for which first(name) holds
    // come first, each group in the helper's order.
    function pairs(map, first) {
        var front = []
        var rest = []
        for (var name in map) {
            var p = { name: name, path: String(map[name]) }
            if (first && first(name))
                front.push(p)
            else
                rest.push(p)
        }
        return front.concat(rest)
    }

    function names(list) {
        var n = []
        for (var i = 0; i < list.length; i++)
            n.push(list[i].name)
        return n
    }

    function twoDigits(n) {
        return n < 10 ? "0" + n : String(n)
    }

    // The version lines for a firmware record; blanks while nothing is linked.
    function versionLines(params, linked) {
        if (!linked)
            return "FW   : \nHW   : \nUUID : "
        var fw = "FW   : v" + params.major + "." + twoDigits(params.minor)
        if (params.fwName !== undefined && String(params.fwName) !== "")
            fw += " (" + params.fwName + ")"
        if (params.isTestFw > 0)
            fw += " BETA " + params.isTestFw
        return fw + "\nHW   : " + params.hw + "\nUUID : " + Utility.uuid2Str(params.uuid, false)
    }

    function refresh() {
        var params = KelbIf.getLastFwRxParams()
        hardwares = pairs(fwHelper.getHardwares(params, params.hw))
        hwBox.currentIndex = hardwares.length > 0 ? 0 : -1
        fillFirmwares()
        bootloaders = pairs(fwHelper.getBootloaders(params, params.hw),
                            function(n) { return n.indexOf("412") >= 0 })
        blBox.currentIndex = bootloaders.length > 0 ? 0 : -1
        archiveDirs = pairs(fwHelper.getArchiveDirs())
        archiveVersionBox.currentIndex = archiveDirs.length > 0 ? 0 : -1
        fillArchiveFiles()
        catalogueText = fwHelper.fwDlText(KelbIf)
        versionText = versionLines(params, KelbIf.isPortConnected())
    }

    function fillFirmwares() {
        var hw = hwBox.currentIndex >= 0 && hwBox.currentIndex < hardwares.length
                ? hardwares[hwBox.currentIndex].path : ""
        firmwares = hw === "" ? [] : pairs(fwHelper.getFirmwares(hw),
                                           function(n) { return n.toLowerCase().indexOf("kelb_default.bin") >= 0 })
        fwBox.currentIndex = firmwares.length > 0 ? 0 : -1
    }

    function fillArchiveFiles() {
        var dir = archiveVersionBox.currentIndex >= 0 && archiveVersionBox.currentIndex < archiveDirs.length
                ? archiveDirs[archiveVersionBox.currentIndex].path : ""
        archiveFiles = dir === "" ? [] : pairs(fwHelper.getArchiveFirmwares(dir, KelbIf.getLastFwRxParams()))
        archiveFileBox.currentIndex = archiveFiles.length > 0 ? 0 : -1
    }

    function selected(list, box) {
        return box.currentIndex >= 0 && box.currentIndex < list.length ? list[box.currentIndex].path : ""
    }

    function uploadAllAllowed() {
        return mCommands.getLimitedSupportsFwdAllCan() && !mCommands.getSendCan() && KelbIf.getFwUploadProgress() < 0
    }

    function endOf(text, all) {
        if (!all)
            return text + "."
        return text + qsTr(", as well as all devices found on the CAN-bus. ") + "\n\n"
                + qsTr("WARNING: The upload all function should ONLY be used if all devices on the CAN-bus have the "
                       + "same hardware version. If that is not the case, you must upload firmware to the devices "
                       + "individually.")
    }

    function fwTextFor(all) {
        var t = endOf(firmwareText, all)
        var note = fwHelper.cycNote(KelbIf.getLastFwRxParams().hw)
        if (note !== "")
            t += "\n\n" + note
        return t
    }

    // A board that cannot erase its bootloader first loses the one it has.
    function bootloaderQuestion(all, canErase) {
        var text = endOf(bootloaderText, all) + "\n\n"
        if (!canErase)
            text += qsTr("If the device already has a bootloader this will destroy the bootloader and firmware "
                         + "updates cannot be done anymore. ")
        return text + qsTr("Do you want to continue?")
    }

    function refuse(title, msg) {
        KelbIf.emitMessageDialog(title, msg, false, false)
    }

    // Checks what the source page would send and asks before sending it.
    function upload(all) {
        if (!KelbIf.isPortConnected()) {
            refuse(qsTr("Connection Error"), qsTr("Not connected to device. Please connect first."))
            return
        }
        var text = ""
        var plan = null
        switch (currentPage) {
        case 0:
            if (firmwares.length === 0) {
                refuse(qsTr("Upload Error"),
                       qsTr("This version of Fernwick Tool does not include any firmware for your hardware version. "
                            + "You can either upload a custom file or look for a later version of Fernwick Tool "
                            + "that might support your hardware."))
                return
            }
            text = fwTextFor(all) + "\n\n"
            if (hardwares.length === 1) {
                text += KelbIf.getFwSupportsConfiguration()
                        ? qsTr("Uploading new firmware will clear all settings in the KELB firmware. You can make a "
                               + "backup of the settings from the connection page and restore them after the update "
                               + "if you'd like (if you haven't done the backup already). Do you want to continue "
                               + "with the update, or cancel and do the backup first?")
                        : clearAllText
            } else {
                text += wrongHwText
            }
            var bl = mCommands.getLimitedSupportsEraseBootloader() && bootloaders.length > 0
                    ? selected(bootloaders, blBox) : ""
            plan = { file: selected(firmwares, fwBox), isBootloader: false, checkName: false, bootloader: bl }
            break
        case 1:
            if (customFile === "") {
                refuse(qsTr("Error"), qsTr("Please select a file"))
                return
            }
            text = fwTextFor(all) + "\n\n" + wrongHwText
            plan = { file: customFile, isBootloader: false, checkName: Qt.platform.os !== "android", bootloader: "" }
            break
        case 2:
            if (bootloaders.length === 0) {
                refuse(qsTr("Upload Error"),
                       qsTr("This version of Fernwick Tool does not include any bootloader for your hardware "
                            + "version."))
                return
            }
            text = bootloaderQuestion(all, mCommands.getLimitedSupportsEraseBootloader())
            plan = { file: selected(bootloaders, blBox), isBootloader: true, checkName: false, bootloader: "" }
            break
        default:
            if (archiveFiles.length === 0) {
                refuse(qsTr("Upload Error"),
                       qsTr("This version of Fernwick Tool does not include the selected firmware for your hardware "
                            + "version. You can try to update the archive and see if it has been added since your "
                            + "last update."))
                return
            }
            text = fwTextFor(all) + "\n\n" + clearAllText
            plan = { file: selected(archiveFiles, archiveFileBox), isBootloader: false, checkName: false,
                     bootloader: "" }
            break
        }
        plan.all = all
        pendingUpload = plan
        uploadQuestion.text = text
        uploadQuestion.open()
    }

    function startPendingUpload() {
        var p = pendingUpload
        pendingUpload = null
        if (!p)
            return
        fwHelper.uploadFirmwareSingleShotTimer(p.file, KelbIf, p.isBootloader, p.checkName, p.all, p.bootloader)
    }

    Component.onCompleted: refresh()

    Connections {
        target: KelbIf
        function onFwRxChanged(rx, limited) {
            if (rx)
                refresh()
        }
        function onFwUploadStatus(status, progress, isOngoing) {
            uploadOngoing = isOngoing
            uploadProgress = progress
            uploadStatusText = isOngoing ? status + " (" + (progress * 100).toFixed(2) + " %)" : status
        }
        function onFwArchiveDlProgress(msg, prog) {
            dlBar.value = prog
            archiveBar.value = prog
            archiveText.text = msg
        }
        function onHubFriendChanged(isFriend) {
            friendLink = isFriend
        }
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            uploadAllButton.enabled = uploadAllAllowed()
            if (!KelbIf.isPortConnected())
                versionText = versionLines(null, false)
        }
    }

    Timer {
        id: laterTimer
        property var work: null
        interval: 10
        onTriggered: {
            var w = work
            work = null
            if (w)
                w()
        }
    }
    function later(work) {
        laterTimer.work = work
        laterTimer.start()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            SwipeView {
                id: swipeView
                objectName: "fwSwipe"
                Layout.fillWidth: true
                Layout.fillHeight: true
                orientation: fwPage.swipeOrientation
                clip: true

                // Included Files
                Flickable {
                    contentHeight: includedColumn.implicitHeight
                    clip: true
                    ColumnLayout {
                        id: includedColumn
                        width: parent.width
                        Label {
                            text: qsTr("Included Files")
                            font.bold: true
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Button {
                            id: dlLatestButton
                            objectName: "downloadLatest"
                            Layout.fillWidth: true
                            text: qsTr("Download Latest")
                            onClicked: {
                                enabled = false
                                later(function() {
                                    KelbIf.downloadFwLatest()
                                    KelbIf.downloadConfigs()
                                    fwHelper.reloadLatest()
                                    refresh()
                                    dlLatestButton.enabled = true
                                })
                            }
                        }
                        ProgressBar {
                            id: dlBar
                            Layout.fillWidth: true
                            from: 0
                            to: 1
                        }
                        Text {
                            objectName: "catalogueText"
                            Layout.fillWidth: true
                            visible: catalogueText !== ""
                            wrapMode: Text.WordWrap
                            textFormat: Text.RichText
                            color: Utility.getAppHexColor("lightText")
                            text: catalogueText
                        }
                        Label {
                            visible: catalogueText === ""
                            text: qsTr("Hardware")
                        }
                        ComboBox {
                            id: hwBox
                            objectName: "hwBox"
                            visible: catalogueText === ""
                            Layout.fillWidth: true
                            model: names(hardwares)
                            onActivated: fillFirmwares()
                        }
                        Label {
                            visible: catalogueText === ""
                            text: qsTr("Firmware")
                        }
                        ComboBox {
                            id: fwBox
                            objectName: "fwBox"
                            visible: catalogueText === ""
                            Layout.fillWidth: true
                            model: names(firmwares)
                        }
                        Button {
                            visible: catalogueText === ""
                            Layout.fillWidth: true
                            text: qsTr("Show Changelog")
                            onClicked: KelbIf.emitMessageDialog(qsTr("Firmware Changelog"), Utility.fwChangeLog(),
                                                                true, false)
                        }
                    }
                }

                // Custom File
                ColumnLayout {
                    Label {
                        text: qsTr("Custom File")
                        font.bold: true
                        Layout.alignment: Qt.AlignHCenter
                    }
                    TextField {
                        objectName: "customFileField"
                        Layout.fillWidth: true
                        readOnly: true
                        text: customFile
                    }
                    Button {
                        Layout.fillWidth: true
                        text: qsTr("Choose File...")
                        onClicked: {
                            if (!Utility.requestFilePermission()) {
                                KelbIf.emitMessageDialog(qsTr("File Permissions"),
                                                         qsTr("Unable to request file system permission."),
                                                         false, false)
                                return
                            }
                            fileDialog.open()
                        }
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }

                // Bootloader
                ColumnLayout {
                    Label {
                        text: qsTr("Bootloader")
                        font.bold: true
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Label {
                        text: qsTr("Hardware")
                    }
                    ComboBox {
                        id: blBox
                        objectName: "blBox"
                        Layout.fillWidth: true
                        model: names(bootloaders)
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }

                // Firmware Archive
                ColumnLayout {
                    Label {
                        text: qsTr("Firmware Archive")
                        font.bold: true
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Label {
                        text: qsTr("Firmware Version")
                    }
                    ComboBox {
                        id: archiveVersionBox
                        objectName: "archiveVersionBox"
                        Layout.fillWidth: true
                        model: names(archiveDirs)
                        onActivated: fillArchiveFiles()
                    }
                    Label {
                        text: qsTr("File")
                    }
                    ComboBox {
                        id: archiveFileBox
                        objectName: "archiveFileBox"
                        Layout.fillWidth: true
                        model: names(archiveFiles)
                    }
                    Button {
                        id: archiveButton
                        Layout.fillWidth: true
                        text: qsTr("Update Archive")
                        onClicked: archiveQuestion.open()
                    }
                    ProgressBar {
                        id: archiveBar
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                    }
                    Label {
                        id: archiveText
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }

            PageIndicator {
                visible: pageIndicatorVisible
                count: swipeView.count
                currentIndex: swipeView.currentIndex
                rotation: fwPage.swipeOrientation === Qt.Vertical ? 90 : 0
                Layout.alignment: Qt.AlignVCenter
            }
        }

        Text {
            objectName: "versionText"
            Layout.fillWidth: true
            font.family: "DejaVu Sans Mono"
            textFormat: Text.PlainText
            color: Utility.getAppHexColor("lightText")
            text: versionText
        }

        Label {
            objectName: "uploadStatus"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: uploadStatusText
        }
        ProgressBar {
            Layout.fillWidth: true
            from: 0
            to: 1
            value: uploadProgress
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                id: uploadButton
                objectName: "uploadButton"
                Layout.fillWidth: true
                text: qsTr("Upload")
                enabled: !uploadOngoing
                onClicked: upload(false)
            }
            Button {
                id: uploadAllButton
                objectName: "uploadAllButton"
                Layout.fillWidth: true
                visible: showUploadAllButton
                text: qsTr("Upload All")
                enabled: false
                onClicked: upload(true)
            }
            Button {
                objectName: "cancelButton"
                Layout.fillWidth: true
                text: qsTr("Cancel")
                enabled: uploadOngoing
                onClicked: KelbIf.fwUploadCancel()
            }
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Choose a firmware file")
        nameFilters: ["*"]
        onAccepted: customFile = FileUrl.toPath(selectedFile)
    }

    Dialog {
        background: DialogPanel {}
        id: uploadQuestion
        objectName: "uploadQuestion"
        property string text: ""
        parent: dialogParent
        modal: true
        title: qsTr("Warning")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        Overlay.modal: ModalShade {}
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: uploadQuestion.text
            }
        }
        onAccepted: startPendingUpload()
        onRejected: pendingUpload = null
    }

    Dialog {
        background: DialogPanel {}
        id: archiveQuestion
        objectName: "archiveQuestion"
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Update Archive")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("lightText")
                text: qsTr("This is going do download a few 100 MB of old firmwares. Continue?")
            }
        }
        onAccepted: {
            archiveButton.enabled = false
            later(function() {
                KelbIf.downloadFwArchive()
                archiveDirs = pairs(fwHelper.getArchiveDirs())
                archiveVersionBox.currentIndex = archiveDirs.length > 0 ? 0 : -1
                fillArchiveFiles()
                archiveButton.enabled = true
            })
        }
    }
}
