import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import Holmer.kelb.codeloader 1.0
import "FileUrl.js" as FileUrl
import "PackagePlan.js" as PackagePlan
import "DescriptionText.js" as DescriptionText

// The package store: the archive's packages for this board, what the board
// holds, and installing, removing and uninstalling.
Item {
    id: packagesPage
    objectName: "packages"
    property bool friendLink: KelbIf.isHubFriend()
    property Item dialogParent: packagesPage
    property var info: ({ supported: false, packages: [] })
    property var installCheck: ({})
    property var installPkg: null
    // pkgName, pkgDescription, pkgIcon and pkg of each package listed
    property var archiveEntries: []
    property alias loader: loader

    enabled: !friendLink

    CodeLoader {
        id: loader
        objectName: "pkgLoader"
        Component.onCompleted: setKelb(KelbIf)
        onPkgInstallProgress: function(bytes, total) {
            busy.setProgress(bytes, total)
        }
        onPkgInstallCancelable: function(cancelable) {
            busy.cancelable = cancelable
        }
    }

    // asked: the user asked for the archive, so a missing one is told.
    function reloadArchive(asked) {
        var entries = []
        var filter = filterField.text.toLowerCase()
        var pkgs = asked || loader.packageArchiveLoaded() ? loader.reloadPackageArchive() : []
        for (var i = 0; i < pkgs.length; i++) {
            var pkg = pkgs[i]
            if (pkg.isLibrary || String(pkg.name).toLowerCase().indexOf(filter) < 0)
                continue
            if (!loader.shouldShowPackage(pkg))
                continue
            entries.push({ pkgName: String(pkg.name), pkgDescription: String(pkg.description),
                           pkgIcon: pkg.iconSrc(), pkg: pkg })
        }
        archiveEntries = entries
    }

    function refreshInstalled() {
        if (!KelbIf.isPortConnected() || KelbIf.isHubFriend())
            info = { supported: false, packages: [] }
        else
            info = loader.pkgInfo()
    }

    function installText(plan, boxTicked) {
        return PackagePlan.replaceEverything(plan, boxTicked) ? qsTr("Replace Everything") : qsTr("Install Package")
    }

    function descriptionHtml(pkg) {
        var d = String(pkg.description)
        var first = d.split("\n")[0]
        if (first.toUpperCase().indexOf("<!DOCTYPE HTML PUBLIC") < 0)
            d = Utility.md2html(DescriptionText.markdownWithoutRemoteImages(d))
        return DescriptionText.htmlWithoutRemoteImages(d)
    }

    function openLink(link) {
        if (DescriptionText.linkAllowed(link))
            Qt.openUrlExternally(link)
    }

    function openInstall(pkg) {
        installPkg = pkg
        installCheck = loader.pkgCheckInstallData(pkg.compressedData)
        takeOverBox.checked = installCheck.legacyClashesOnly === true
        descText.text = descriptionHtml(pkg)
        var compatible = loader.shouldShowPackage(pkg)
        notCompatible.visible = !compatible
        notCompatible.reason = compatible ? "" : loader.lastCompatReason()
        installDialog.open()
    }

    function install() {
        var pkg = installPkg
        var mode = PackagePlan.installMode(installCheck, takeOverBox.checked)
        installDialog.close()
        busy.run(qsTr("Processing..."), function() {
            var ok = loader.installKelbPackageDataMode(pkg.compressedData, mode)
            busy.cancelable = false
            refreshInstalled()
            if (ok)
                KelbIf.emitMessageDialog(qsTr("Install Package"), qsTr("Installation Done!"), true, false)
            else if (loader.installWasCancelled())
                KelbIf.emitStatusMessage(qsTr("Installation cancelled, nothing was written to the board."), true)
            else
                KelbIf.emitMessageDialog(qsTr("Install Package"), qsTr("Installation failed"), false, false)
        })
    }

    function uninstallAll() {
        busy.run(qsTr("Processing..."), function() {
            var lispOk = loader.lispErase(16)
            var qmlOk = loader.qmlErase(16)
            Utility.sleepWithEventLoop(500)
            refreshInstalled()
            if (lispOk || qmlOk)
                KelbIf.reloadFirmware()
            if (lispOk && qmlOk)
                KelbIf.emitMessageDialog(qsTr("Uninstall Package"), qsTr("Uninstallation Done!"), true, false)
        })
    }

    Component.onCompleted: {
        // The loader's own completion may come after this one: it is given
        // the connection here first, or a page opened on a board already
        // read would ask it nothing and list nothing.
        loader.setKelb(KelbIf)
        reloadArchive()
        refreshInstalled()
    }

    Connections {
        target: KelbIf
        function onPortConnectedChanged() {
            if (!KelbIf.isPortConnected()) {
                reloadArchive()
                refreshInstalled()
            }
        }
        function onCustomConfigLoadDone() {
            reloadArchive()
            Qt.callLater(refreshInstalled)
        }
        function onHubFriendChanged(isFriend) {
            friendLink = isFriend
        }
    }

    BusyDialog {
        id: busy
        objectName: "pkgBusy"
        parent: dialogParent
        onCancelClicked: loader.abortDownloadUpload()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6

        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: filterField
                objectName: "pkgFilter"
                Layout.fillWidth: true
                placeholderText: qsTr("Filter")
                onTextChanged: reloadArchive()
            }
            Button {
                text: "..."
                onClicked: pkgMenu.open()
                Menu {
                    id: pkgMenu
                    MenuItem {
                        text: qsTr("Install from file...")
                        onTriggered: {
                            if (!Utility.requestFilePermission()) {
                                KelbIf.emitMessageDialog(qsTr("File Permissions"),
                                                         qsTr("Unable to request file system permission."),
                                                         false, false)
                                return
                            }
                            fileDialog.open()
                        }
                    }
                }
            }
        }

        ListView {
            id: archiveList
            objectName: "archiveList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: archiveEntries
            delegate: ImageButton {
                required property var modelData
                width: archiveList.width
                height: 80
                buttonText: modelData.pkgName
                imageSrc: modelData.pkgIcon
                onClicked: openInstall(modelData.pkg)
            }
        }

        InstalledPackages {
            id: installedList
            objectName: "installedPackages"
            Layout.fillWidth: true
            info: packagesPage.info
            onRemoveRequested: function(name, label) {
                removeQuestion.pkgName = name
                removeQuestion.label = label
                removeQuestion.open()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                text: qsTr("Update Archive")
                onClicked: busy.run(qsTr("Processing..."), function() {
                    loader.downloadPackageArchive()
                    reloadArchive(true)
                })
            }
            Button {
                objectName: "uninstallButton"
                Layout.fillWidth: true
                text: info.packages !== undefined && info.packages.length === 1 ? qsTr("Uninstall Current")
                                                                                : qsTr("Uninstall All")
                onClicked: uninstallAll()
            }
        }
    }

    FileDialog {
        id: fileDialog
        title: qsTr("Please choose a file")
        nameFilters: ["*"]
        onAccepted: {
            var path = FileUrl.toPath(selectedFile)
            if (path === "")
                return
            var pkg = loader.unpackKelbPackageFromPath(path)
            if (pkg.loadOk)
                openInstall(pkg)
        }
    }

    Dialog {
        background: DialogPanel {}
        id: installDialog
        objectName: "installDialog"
        parent: dialogParent
        modal: true
        title: qsTr("Install Package")
        width: parent ? parent.width - 20 : 300
        height: parent ? parent.height - 20 : 400
        x: 10
        y: 10
        Overlay.modal: ModalShade {}

        ColumnLayout {
            anchors.fill: parent
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: descText.implicitHeight
                Text {
                    id: descText
                    objectName: "pkgDescription"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.RichText
                    color: Utility.getAppHexColor("lightText")
                    onLinkActivated: function(link) { openLink(link) }
                }
            }
            Text {
                id: notCompatible
                objectName: "notCompatible"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.bold: true
                color: Utility.getAppHexColor("red")
                textFormat: Text.PlainText
                // Why the check counted it so, when the package did not say.
                property string reason: ""
                text: (reason === "" ? qsTr("Warning: This package is NOT compatible with the connected device.")
                                     : qsTr("Warning: This package counts as NOT compatible with the connected "
                                            + "device: %1.").arg(reason))
                      + qsTr(" Install it only if you know what you are doing!")
            }
            Text {
                objectName: "planMessage"
                Layout.fillWidth: true
                visible: installCheck.message !== undefined && String(installCheck.message) !== ""
                wrapMode: Text.WordWrap
                color: Utility.getAppHexColor("red")
                textFormat: Text.PlainText
                text: installCheck.message !== undefined ? String(installCheck.message) : ""
            }
            CheckBox {
                id: takeOverBox
                objectName: "takeOverBox"
                Layout.fillWidth: true
                visible: PackagePlan.takeOverOffered(installCheck)
                text: qsTr("Replace the script installed before (it keeps that script's settings)")
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "installButton"
                    Layout.fillWidth: true
                    enabled: PackagePlan.installEnabled(installCheck, takeOverBox.checked)
                    text: installText(installCheck, takeOverBox.checked)
                    onClicked: install()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Cancel")
                    onClicked: installDialog.close()
                }
            }
        }
    }

    Dialog {
        background: DialogPanel {}
        id: removeQuestion
        objectName: "removeQuestion"
        property string pkgName: ""
        property string label: ""
        parent: dialogParent
        modal: true
        Overlay.modal: ModalShade {}
        title: qsTr("Remove Package")
        standardButtons: Dialog.Ok | Dialog.Cancel
        width: parent ? parent.width - 20 : 300
        x: 10
        y: 10
        ColumnLayout {
            anchors.fill: parent
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: qsTr("Remove ") + removeQuestion.label
                      + qsTr(" from the board? The other packages stay, and keep running.")
            }
        }
        onAccepted: {
            var name = pkgName
            busy.run(qsTr("Processing..."), function() {
                loader.pkgRemove(name)
                refreshInstalled()
            })
        }
    }
}
