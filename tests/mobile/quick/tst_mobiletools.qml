import QtQuick
import QtTest
import QtQuick.Controls.Material
import QtQuick.Controls
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.utility 1.0
import "qrc:/mobile"
import "qrc:/mobile/ProfileMath.js" as ProfileMath
import "qrc:/mobile/PickerPath.js" as PickerPath
import "qrc:/mobile/FileUrl.js" as FileUrl
import "qrc:/mobile/PackagePlan.js" as PackagePlan
import "qrc:/mobile/DescriptionText.js" as DescriptionText

// The mobile interface's tools on a link to the simulated board: firmware,
// packages, LispBM, terminal, profiles, sounds and the pickers.
TestCase {
    id: toolsCase

    // The program's colours and its controls' theme, as a start in that
    // theme gives them.
    function useTheme(dark) {
        Theme.apply(dark)
        toolsCase.Material.theme = dark ? Material.Dark : Material.Light
        // Dialogs take theirs from the window.
        if (toolsCase.Window.window)
            toolsCase.Window.window.Material.theme = toolsCase.Material.theme
    }
    name: "MobileTools"
    when: windowShown
    visible: true
    width: 500
    height: 850

    Component {
        id: fwComponent
        FwUpdate {
            width: 500
            height: 850
        }
    }
    Component {
        id: terminalComponent
        Terminal {
            width: 500
            height: 850
        }
    }
    Component {
        id: lispComponent
        Lisp {
            width: 500
            height: 850
        }
    }
    Component {
        id: packagesComponent
        Packages {
            width: 500
            height: 850
        }
    }
    Component {
        id: installedComponent
        InstalledPackages {
            width: 500
        }
    }
    Component {
        id: profilesComponent
        Profiles {
            width: 500
            height: 850
        }
    }
    Component {
        id: currentCheckComponent
        CurrentCheckQuestion {
        }
    }
    Component {
        id: heldComponent
        HeldDialog {
        }
    }
    Component {
        id: profileCardComponent
        ProfileDisplay {
            width: 500
        }
    }
    Component {
        id: editorComponent
        ProfileEditor {
            width: 500
            height: 850
        }
    }
    Component {
        id: soundsComponent
        Sounds {
            width: 500
            height: 850
        }
    }
    Component {
        id: filePickerComponent
        FilePicker {
            width: 500
            height: 850
        }
    }
    Component {
        id: dirPickerComponent
        DirectoryPicker {
            width: 500
            height: 850
        }
    }
    Component {
        id: tabsComponent
        Item {
            property alias swipe: swipe
            property alias bar: bar
            width: 500
            height: 400
            TabBar {
                id: bar
            }
            SwipeView {
                id: swipe
                anchors.fill: parent
                anchors.topMargin: 40
            }
        }
    }
    Component {
        id: packageTabsComponent
        PackageTabs {
        }
    }

    SignalSpy {
        id: messages
        target: KelbIf
        signalName: "messageDialog"
    }
    SignalSpy {
        id: statusMessages
        target: KelbIf
        signalName: "statusMessage"
    }

    // Looks through items, their non-visual children and popups' contents.
    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var kids = []
        var list = item.data !== undefined ? item.data : (item.children !== undefined ? item.children : [])
        for (var i = 0; i < list.length; i++)
            kids.push(list[i])
        if (item.contentItem !== undefined && item.contentItem !== null)
            kids.push(item.contentItem)
        for (var k = 0; k < kids.length; k++) {
            var f = findNamed(kids[k], name)
            if (f)
                return f
        }
        return null
    }

    function connected() {
        tryVerify(function() { return KelbIf.isPortConnected() && KelbIf.getLastFwRxParams().major > 0 }, 10000)
    }

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: Utility.getAppHexColor("normalBackground")
    }

    // Grabs the case with the page on the theme's background, then hides the
    // page so the next one is captured alone.
    function save(item, name) {
        var path = TestArtifactDir + "/mobile-tools-" + name + (Utility.isDarkMode() ? "-dark" : "-light") + ".png"
        var saved = null
        waitForRendering(item)
        toolsCase.grabToImage(function(r) { saved = r.saveToFile(path) })
        tryVerify(function() { return saved !== null }, 5000)
        verify(saved, path)
        item.visible = false
    }

    function init() {
        messages.clear()
        statusMessages.clear()
    }

    // --- firmware ---

    function test_fwVersionText_data() {
        return [
            { tag: "release", p: { major: 6, minor: 5, fwName: "", isTestFw: 0, hw: "60", uuid: "" },
              first: "FW   : v6.05" },
            { tag: "test build", p: { major: 6, minor: 5, fwName: "", isTestFw: 3, hw: "60", uuid: "" },
              first: "FW   : v6.05 BETA 3" },
            { tag: "named", p: { major: 7, minor: 12, fwName: "bike", isTestFw: 0, hw: "75", uuid: "" },
              first: "FW   : v7.12 (bike)" }
        ]
    }
    function test_fwVersionText(data) {
        var page = createTemporaryObject(fwComponent, toolsCase)
        var lines = page.versionLines(data.p, true).split("\n")
        compare(lines[0], data.first)
        compare(lines[1], "HW   : " + data.p.hw)
        compare(page.versionLines(data.p, false), "FW   : \nHW   : \nUUID : ")
    }

    function test_fwOnTheSimulator() {
        connected()
        var page = createTemporaryObject(fwComponent, toolsCase)
        var rx = KelbIf.getLastFwRxParams()
        tryCompare(page, "versionText", page.versionLines(rx, true))
        verify(page.versionText.startsWith("FW   : v" + rx.major + "."))
        // Forwarding to a CAN node keeps "Upload All" off.
        var all = findNamed(page, "uploadAllButton")
        tryCompare(all, "enabled", true, 3000)
        KelbIf.commands().setSendCan(true, 5)
        tryCompare(all, "enabled", false, 3000)
        KelbIf.commands().setSendCan(false, -1)
        tryCompare(all, "enabled", true, 3000)
        waitForRendering(page)
        save(page, "firmware")
    }

    function test_fwCustomWithoutFile() {
        connected()
        var page = createTemporaryObject(fwComponent, toolsCase)
        findNamed(page, "fwSwipe").currentIndex = 1
        compare(page.currentPage, 1)
        page.upload(false)
        compare(messages.count, 1)
        compare(messages.signalArguments[0][0], "Error")
        compare(messages.signalArguments[0][1], "Please select a file")
        verify(!findNamed(page, "uploadQuestion").opened)
        verify(page.pendingUpload === null)
    }

    function test_fwBootloaderQuestion_data() {
        return [
            { tag: "can erase", canErase: true, warned: false },
            { tag: "cannot erase", canErase: false, warned: true }
        ]
    }
    function test_fwBootloaderQuestion(data) {
        var page = createTemporaryObject(fwComponent, toolsCase)
        var text = page.bootloaderQuestion(false, data.canErase)
        verify(text.startsWith("You are about to upload a bootloader to the connected device."))
        compare(text.indexOf("this will destroy the bootloader") >= 0, data.warned)
        verify(text.endsWith("Do you want to continue?"))
        var all = page.bootloaderQuestion(true, data.canErase)
        verify(all.indexOf(", as well as all devices found on the CAN-bus. \n\nWARNING:") > 0)
    }

    function test_fwNoFirmwareNamesThisProgram() {
        connected()
        var page = createTemporaryObject(fwComponent, toolsCase)
        page.firmwares = []
        page.upload(false)
        compare(messages.count, 1)
        compare(messages.signalArguments[0][0], "Upload Error")
        verify(messages.signalArguments[0][1].indexOf("look for a later version of Fernwick Tool") > 0)
        verify(messages.signalArguments[0][1].indexOf("KELB Tool") < 0)
    }

    // Pages the board takes only from its owner are off on a friend's link.
    function test_friendLinkDisablesOwnerPages() {
        var pages = [createTemporaryObject(fwComponent, toolsCase), createTemporaryObject(terminalComponent, toolsCase),
                     createTemporaryObject(lispComponent, toolsCase), createTemporaryObject(packagesComponent, toolsCase)]
        for (var i = 0; i < pages.length; i++)
            verify(pages[i].enabled, "page " + i)
        KelbIf.hubFriendChanged(true)
        for (i = 0; i < pages.length; i++)
            verify(!pages[i].enabled, "page " + i + " on a friend's link")
        KelbIf.hubFriendChanged(false)
        for (i = 0; i < pages.length; i++)
            verify(pages[i].enabled, "page " + i + " again")
    }

    // --- terminal ---

    function test_terminalFaults() {
        connected()
        var t = createTemporaryObject(terminalComponent, toolsCase)
        var input = findNamed(t, "terminalInput")
        input.text = "faults"
        mouseClick(findNamed(t, "terminalSend"))
        compare(input.text, "")
        tryVerify(function() { return t.output.indexOf("No faults registered since startup") >= 0 }, 5000)
        waitForRendering(t)
        save(t, "terminal")
    }

    function test_terminalKeepsItsNewestText() {
        var t = createTemporaryObject(terminalComponent, toolsCase)
        var line = "0123456789012345678901234567890123456789012345678"
        var lines = Math.ceil(t.maxOutputLength / line.length) + 500
        for (var i = 0; i < lines; i++)
            t.addText(i + ":" + line)
        t.flush()
        verify(t.output.length <= t.maxOutputLength)
        verify(t.output.length > t.maxOutputLength - 2 * line.length)
        verify(t.output.endsWith("\n" + (lines - 1) + ":" + line))
        var first = t.output.split("\n")[0]
        verify(/^[0-9]+:0123/.test(first) && first.length > line.length, "the first line is whole: " + first)
        verify(t.output.indexOf("\n0:") < 0 && !t.output.startsWith("0:"))
        t.addText("x".repeat(t.maxOutputLength + 10))
        t.flush()
        compare(t.output.length, t.maxOutputLength)
        t.clear()
        compare(t.output, "")
    }

    // --- LispBM ---

    function test_lispConsoleDropsItsFirstLine() {
        var l = createTemporaryObject(lispComponent, toolsCase)
        for (var i = 1; i <= 5000; i++)
            l.addConsoleLine("line " + i)
        compare(l.consoleLines.length, 5000)
        compare(l.consoleLines[0], "line 1")
        l.addConsoleLine("line 5001")
        compare(l.consoleLines.length, 5000)
        compare(l.consoleLines[0], "line 2")
        tryVerify(function() { return l.consoleText.endsWith("line 5001") && l.consoleText.startsWith("line 2\n") })
    }

    function test_lispStatsInterval_data() {
        return [
            { tag: "1 Hz", hz: 1, ms: 1000 }, { tag: "2 Hz", hz: 2, ms: 500 }, { tag: "5 Hz", hz: 5, ms: 200 },
            { tag: "10 Hz", hz: 10, ms: 100 }, { tag: "30 Hz held", hz: 30, ms: 50 },
            { tag: "100 Hz held", hz: 100, ms: 50 }
        ]
    }
    function test_lispStatsInterval(data) {
        var l = createTemporaryObject(lispComponent, toolsCase)
        compare(l.statsIntervalMs(data.hz), data.ms)
        l.statsPollHz = data.hz
        compare(findNamed(l, "statsTimer").interval, data.ms)
    }

    function test_lispRecentFiles() {
        var l = createTemporaryObject(lispComponent, toolsCase)
        var self = FileUrl.toPath(Qt.resolvedUrl("tst_mobiletools.qml"))
        var other = FileUrl.toPath(Qt.resolvedUrl("tst_mobilepages.qml"))
        verify(l.openPath(self))
        verify(l.openPath(other))
        verify(l.openPath(self))
        compare(l.currentFilePath, self)
        verify(l.editorText.indexOf("MobileTools") > 0)
        var list = l.recentFiles()
        compare(list[0], self)
        compare(list.filter(function(p) { return p === self }).length, 1)
        compare(list[1], other)
        for (var i = 0; i < 45; i++)
            l.addRecent("/tmp/script" + i + ".lisp")
        list = l.recentFiles()
        compare(list.length, 40)
        compare(list[0], "/tmp/script44.lisp")
    }

    function test_lispGlobalsStayInPlace() {
        var l = createTemporaryObject(lispComponent, toolsCase)
        l.mergeGlobals([{ name: "a", value: 1 }, { name: "b", value: 2 }, { name: "c", value: 3 }])
        l.mergeGlobals([{ name: "c", value: 4 }, { name: "a", value: 1 }, { name: "d", value: 5 }])
        var names = []
        for (var i = 0; i < l.globalsModel.count; i++)
            names.push(l.globalsModel.get(i).name + "=" + l.globalsModel.get(i).value)
        compare(names.join(","), "a=1,c=4,d=5")
        l.mergeGlobals(undefined)
        compare(l.globalsModel.count, 0)
    }

    // --- packages ---

    function test_installedHeading_data() {
        return [
            { tag: "two of four", info: { supported: true, max: 4, codeFree: 20480,
                                          packages: [{ name: "a", label: "A" }, { name: "b", label: "B" }] },
              heading: "On the board: 2 of 4, 20 kB free" },
            { tag: "rounds down", info: { supported: true, max: 4, codeFree: 2047, packages: [{ name: "a" }] },
              heading: "On the board: 1 of 4, 1 kB free" },
            { tag: "one-package board", info: { supported: false, packages: [{ name: "", label: "Installed script" }] },
              heading: "On the board (it holds one package)" },
            { tag: "empty", info: { supported: true, max: 4, codeFree: 9000, packages: [] },
              heading: "Nothing installed on the board" },
            { tag: "not connected", info: { supported: false, packages: [] }, heading: "Nothing installed on the board" }
        ]
    }
    function test_installedHeading(data) {
        var list = createTemporaryObject(installedComponent, toolsCase, { info: data.info })
        compare(findNamed(list, "installedHeading").text, data.heading)
    }

    function test_installedRows_data() {
        return [
            { tag: "all tags", p: { name: "n", label: "Lights", version: "1.2", codeLen: 10, lua: false, hasQml: true },
              row: "Lights  [1.2, LispBM, page]" },
            { tag: "lua", p: { name: "n", label: "", version: "", codeLen: 10, lua: true, hasQml: false },
              row: "n  [Lua]" },
            { tag: "no tags", p: { name: "n", label: "<b>x</b>", codeLen: 0 }, row: "<b>x</b>" }
        ]
    }
    function test_installedRows(data) {
        var list = createTemporaryObject(installedComponent, toolsCase)
        compare(list.rowText(data.p), data.row)
    }

    function test_installPlanButton_data() {
        return [
            { tag: "fits", plan: { ok: true, supported: true, fits: true, clashes: [] }, box: false,
              enabled: true, text: "Install Package", mode: 0 },
            { tag: "too big, no clashes", plan: { ok: false, supported: true, fits: false, clashes: [] }, box: false,
              enabled: true, text: "Replace Everything", mode: 1 },
            { tag: "takes the old place", plan: { ok: false, supported: true, fits: false, clashes: [], legacy: true,
                                                  takeLegacyOk: true }, box: true,
              enabled: true, text: "Install Package", mode: 2 },
            { tag: "box offered, not ticked", plan: { ok: false, supported: true, fits: false, clashes: [],
                                                      legacy: true, takeLegacyOk: true }, box: false,
              enabled: true, text: "Replace Everything", mode: 1 },
            { tag: "clash", plan: { ok: false, supported: true, fits: false, clashes: ["x"] }, box: false,
              enabled: false, text: "Replace Everything", mode: 1 },
            { tag: "legacy board", plan: { ok: true, supported: false, fits: false }, box: false,
              enabled: true, text: "Install Package", mode: 0 }
        ]
    }
    function test_installPlanButton(data) {
        compare(PackagePlan.installEnabled(data.plan, data.box), data.enabled)
        compare(PackagePlan.replaceEverything(data.plan, data.box) ? "Replace Everything" : "Install Package",
                data.text)
        compare(PackagePlan.installMode(data.plan, data.box), data.mode)
    }

    function test_descriptionPictures_data() {
        return [
            { tag: "markdown remote", md: "a ![lamp](https://x.org/p.png) b", out: "a lamp b" },
            { tag: "markdown titled", md: "![lamp](http://x.org/p.png \"t\")", out: "lamp" },
            { tag: "markdown protocol-relative", md: "![lamp](//x.org/p.png)", out: "lamp" },
            { tag: "markdown resource", md: "![logo](qrc:/res/logo.png)", out: "![logo](qrc:/res/logo.png)" },
            { tag: "html remote", html: "<p>a<img src=\"http://x/p.png\" width=3>b</p>", out: "<p>ab</p>" },
            { tag: "html unquoted", html: "<IMG SRC=https://x/p.png>", out: "" },
            { tag: "html ftp", html: "<img src='ftp://x/p.png'/>", out: "" },
            { tag: "html data", html: "<img src=\"data:image/png;base64,AA\">",
              out: "<img src=\"data:image/png;base64,AA\">" }
        ]
    }
    function test_descriptionPictures(data) {
        if (data.md !== undefined)
            compare(DescriptionText.markdownWithoutRemoteImages(data.md), data.out)
        else
            compare(DescriptionText.htmlWithoutRemoteImages(data.html), data.out)
    }

    function test_descriptionLinks_data() {
        return [
            { tag: "https", link: "https://x.org", ok: true }, { tag: "http", link: "HTTP://x.org", ok: true },
            { tag: "mail", link: "mailto:a@b.c", ok: true }, { tag: "script", link: "javascript:alert(1)", ok: false },
            { tag: "file", link: "file:///etc/passwd", ok: false }, { tag: "relative", link: "x.html", ok: false }
        ]
    }
    function test_descriptionLinks(data) {
        compare(DescriptionText.linkAllowed(data.link), data.ok)
    }

    function test_packageTabTitles() {
        var host = createTemporaryObject(tabsComponent, toolsCase)
        var tabs = createTemporaryObject(packageTabsComponent, toolsCase, { swipeView: host.swipe, tabBar: host.bar })
        var plain = "import QtQuick\nItem {}"
        var titled = "import QtQuick\nItem { property string tabTitle: \"Lights\" }"
        tabs.show([plain, plain, titled], ["", "", "named"], 0)
        compare(host.bar.count, 3)
        compare(host.bar.itemAt(0).text, "App 2")
        compare(host.bar.itemAt(1).text, "App 3")
        compare(host.bar.itemAt(2).text, "Lights")
        tabs.show([plain], ["Pkg"], 0)
        compare(host.bar.count, 1)
        compare(host.bar.itemAt(0).text, "Pkg")
        tabs.clear()
        compare(host.bar.count, 0)
        compare(host.swipe.count, 0)
    }

    function test_packagesScreenshot() {
        var p = createTemporaryObject(packagesComponent, toolsCase)
        p.info = { supported: true, max: 4, codeFree: 20480,
                   packages: [{ name: "a", label: "Lights", version: "1.0", codeLen: 100, hasQml: true },
                              { name: "b", label: "Logger", version: "2.1", codeLen: 50 }] }
        waitForRendering(p)
        save(p, "packages")
    }

    // --- profiles ---

    function test_profilePowerLines_data() {
        return [
            { tag: "no limit", max: 1500000, min: -1500000, lines: 4, ticked: false },
            { tag: "limit out", max: 1399999, min: -1500000, lines: 6, ticked: true },
            { tag: "limit regen", max: 1500000, min: -1399999, lines: 6, ticked: true }
        ]
    }
    function test_profilePowerLines(data) {
        var p = KelbIf.createMcconfTemp()
        p.watt_max = data.max
        p.watt_min = data.min
        p.erpm_or_speed_max = 10
        p.erpm_or_speed_min = -5
        p.current_max_scale = 0.8
        p.current_min_scale = 0.5
        p.name = "P"
        var lines = ProfileMath.infoLines(p, false)
        compare(lines.length, data.lines)
        compare(lines[0], "Speed Forward   : 36.0 km/h")
        compare(lines[1], "Speed Reverse   : 18.0 km/h")
        compare(lines[2], "Current Accel   : 80 %")
        if (data.lines === 6)
            compare(lines[4], "Max Power Out   : " + data.max.toFixed(1) + " W")
        var editor = createTemporaryObject(editorComponent, toolsCase)
        editor.fill(p)
        compare(findNamed(editor, "powerLimitBox").checked, data.ticked)
    }

    function test_profileSpeedUnits() {
        var editor = createTemporaryObject(editorComponent, toolsCase)
        editor.speedKmh = 25
        editor.speedKmhRev = 10
        editor.profileName = "Town"
        var p = editor.profile()
        compare(p.erpm_or_speed_max, 25 / 3.6)
        verify(Math.abs(p.erpm_or_speed_max - 6.9444) < 0.0001)
        compare(p.erpm_or_speed_min, -10 / 3.6)
        compare(p.name, "Town")
        compare(ProfileMath.infoLines(p, true)[0], "Speed Forward   : 15.5 mph")
        compare(ProfileMath.infoLines(p, false)[0], "Speed Forward   : 25.0 km/h")
    }

    // Enter on the current check takes its default, Cancel: the write it
    // holds is not run; Yes still runs it.
    function test_enterOnCurrentCheckCancels() {
        var box = createTemporaryObject(currentCheckComponent, toolsCase)
        verify(box)
        box.parent = toolsCase
        var written = 0
        box.ask("The current exceeds the maximum.", function() { written++ })
        tryCompare(box, "opened", true)
        keyClick(Qt.Key_Return)
        tryCompare(box, "opened", false)
        compare(written, 0)
        compare(box.pending, null)
        box.ask("The current exceeds the maximum.", function() { written++ })
        tryCompare(box, "opened", true)
        box.accept()
        compare(written, 1)
    }

    // A modal box darkens what it covers in the dark theme as in the light
    // one: the page beside the box is no lighter than the page was.
    function test_modalShadeKeepsDarkPageDark_data() {
        return [
            { tag: "current check", component: currentCheckComponent, inCard: false },
            { tag: "held screen", component: heldComponent, inCard: false },
            { tag: "profile question", component: profileCardComponent, inCard: true }
        ]
    }
    function test_modalShadeKeepsDarkPageDark(data) {
        var wasDark = Utility.isDarkMode()
        var themes = [false, true]
        for (var t = 0; t < themes.length; t++) {
            useTheme(themes[t])
            backdrop.color = Utility.getAppHexColor("normalBackground")
            var made = createTemporaryObject(data.component, toolsCase)
            var box = data.inCard ? findNamed(made, "profilePermanentQuestion") : made
            verify(box)
            box.parent = toolsCase
            box.height = 200
            box.open()
            tryCompare(box, "opened", true)
            var shot = null
            var path = TestArtifactDir + "/mobile-tools-modal-" + data.tag.replace(/ /g, "-")
                + (themes[t] ? "-dark" : "-light") + ".png"
            toolsCase.Overlay.overlay.parent.grabToImage(function(r) {
                r.saveToFile(path)
                shot = r.image
            })
            tryVerify(function() { return shot !== null }, 3000)
            var page = Qt.lighter(backdrop.color, 1.0)
            var beside = ImageProbe.pixel(shot, 5, toolsCase.height - 5)
            box.close()
            tryCompare(box, "visible", false)
            made.destroy()
            verify(beside.hslLightness <= page.hslLightness + 0.01,
                   (themes[t] ? "dark" : "light") + ": page " + page + ", beside the box " + beside)
        }
        useTheme(wasDark)
        backdrop.color = Utility.getAppHexColor("normalBackground")
    }

    // Using a profile says "Sending…" on its card until the controller
    // confirms it, and then, once, in the status line that it took. A reply
    // that does not come is told as such; the link is blamed only when the
    // board answers nothing at all.
    function test_profileUseSaysItTook_data() {
        return [
            { tag: "until reboot", store: false, reply: "", good: true,
              note: "In use until the controller restarts." },
            { tag: "permanently", store: true, reply: "", good: true, note: "In use, also after a restart." },
            { tag: "reply dropped", store: false, reply: "dropped", good: false,
              note: "Sent, but the controller did not confirm it." },
            { tag: "link quiet", store: false, reply: "held", good: false,
              note: "Sent, but the controller did not confirm it; check the link and try again." }
        ]
    }
    function test_profileUseSaysItTook(data) {
        connected()
        KelbIf.clearProfiles()
        var p = KelbIf.createMcconfTemp()
        p.name = "Town"
        p.erpm_or_speed_max = 25 / 3.6
        p.erpm_or_speed_min = -2
        KelbIf.addProfile(p)
        if (data.reply === "dropped")
            SimBoard.answer(SimBoard.commandId("SET_MCCONF_TEMP_SETUP"), "")
        var card = createTemporaryObject(profileCardComponent, toolsCase,
                                         { name: "Town", index: 0, ackWaitMs: 400, probeWaitMs: 300 })
        var note = findNamed(card, "profileUseNote")
        verify(!note.visible)
        statusMessages.clear()
        if (data.reply === "held")
            SimBoard.holdReplies(3000)
        card.use(data.store)
        var question = findNamed(card, "profileCurrentCheckQuestion")
        if (question.opened)
            question.accept()
        compare(note.text, "Sending\u2026")
        verify(note.visible)
        compare(statusMessages.count, 0)
        tryVerify(function() {
            return statusMessages.signalArguments.some(function(a) { return a[0] === "Town: " + data.note })
        }, 5000)
        compare(note.text, data.note)
        save(card, "profile-used-" + data.tag.replace(/ /g, "-"))
        // The card has stopped listening: nothing it hears later says more.
        tryVerify(function() { return !card.waiting }, 20000)
        var said = statusMessages.signalArguments.filter(function(a) { return a[0].indexOf("Town: ") === 0 })
        compare(said.length, 1)
        compare(said[0][1], data.good)
        // Replies held back are on their way before the next test.
        tryVerify(function() { return !SimBoard.holdingReplies() }, 20000)
        SimBoard.clearAnswers()
        KelbIf.clearProfiles()
    }

    function test_profilesPage() {
        KelbIf.clearProfiles()
        var page = createTemporaryObject(profilesComponent, toolsCase)
        // An empty list says how it fills.
        var empty = findNamed(page, "profilesEmptyText")
        verify(empty.visible)
        verify(empty.text.indexOf("Add Profile") >= 0, empty.text)
        var p = KelbIf.createMcconfTemp()
        p.name = "Town"
        p.erpm_or_speed_max = 25 / 3.6
        p.erpm_or_speed_min = -2
        p.current_max_scale = 0.5
        p.current_min_scale = 0.5
        p.watt_max = 1500000
        p.watt_min = -1500000
        KelbIf.addProfile(p)
        p.name = "Trail"
        p.watt_max = 900
        KelbIf.addProfile(p)
        var cards = findNamed(page, "profileCards")
        tryCompare(cards.children, "length", 3)
        verify(!empty.visible)
        compare(cards.children[0].name, "Town")
        compare(cards.children[1].name, "Trail")
        waitForRendering(page)
        save(page, "profiles")
        KelbIf.clearProfiles()
        tryCompare(cards.children, "length", 1)
    }

    // --- sounds ---

    function test_soundsSwapVolumes() {
        var s = createTemporaryObject(soundsComponent, toolsCase)
        compare(s.currentBox.realValue, 5.0)
        compare(s.voltsBox.realValue, 5.0)
        s.sourceIndex = 2
        compare(s.currentBox.realValue, 10.0)
        compare(s.voltsBox.realValue, 8.5)
        s.currentBox.realValue = 12.0
        s.sourceIndex = 1
        compare(s.currentBox.realValue, 5.0)
        compare(s.voltsBox.realValue, 5.0)
        s.sourceIndex = 0
        compare(s.currentBox.realValue, 5.0)
        compare(s.voltsBox.realValue, 5.0)
        compare(s.tonePlayer.currentA, 5.0)
        s.sourceIndex = 2
        compare(s.currentBox.realValue, 12.0)
    }

    function test_soundsTuneWithoutBlanks() {
        var s = createTemporaryObject(soundsComponent, toolsCase)
        compare(s.tuneToSend(" tune : d=4, o=5,\n b=120 :\tc,\r\nd , e "), "tune:d=4,o=5,b=120:c,d,e")
        compare(s.tuneToSend(s.exampleTune), s.exampleTune)
    }

    // The pages in both themes; the colours are read when a page is made.
    function test_screenshots() {
        var wasDark = Utility.isDarkMode()
        var themes = [false, true]
        for (var t = 0; t < themes.length; t++) {
            useTheme(themes[t])
            backdrop.color = Utility.getAppHexColor("normalBackground")
            var s = createTemporaryObject(soundsComponent, toolsCase)
            waitForRendering(s)
            save(s, "sounds")
            var l = createTemporaryObject(lispComponent, toolsCase)
            l.editorText = "(define speed 1)\n(print speed)"
            waitForRendering(l)
            save(l, "lisp")
            var term = createTemporaryObject(terminalComponent, toolsCase)
            term.addText("No faults registered since startup")
            waitForRendering(term)
            save(term, "terminal")
            var f = createTemporaryObject(fwComponent, toolsCase)
            waitForRendering(f)
            save(f, "firmware")
            var picker = createTemporaryObject(dirPickerComponent, toolsCase, { folder: "file:///" })
            waitForRendering(picker)
            save(picker, "folder-picker")
            var p = createTemporaryObject(packagesComponent, toolsCase)
            p.info = { supported: true, max: 4, codeFree: 20480,
                       packages: [{ name: "a", label: "Lights", version: "1.0", codeLen: 100, hasQml: true },
                                  { name: "b", label: "Logger", version: "2.1", codeLen: 50 }] }
            waitForRendering(p)
            save(p, "packages")
            KelbIf.clearProfiles()
            var prof = KelbIf.createMcconfTemp()
            prof.name = "Town"
            prof.erpm_or_speed_max = 25 / 3.6
            prof.watt_max = 900
            KelbIf.addProfile(prof)
            var profiles = createTemporaryObject(profilesComponent, toolsCase)
            tryCompare(findNamed(profiles, "profileCards").children, "length", 2)
            waitForRendering(profiles)
            save(profiles, "profiles")
            KelbIf.clearProfiles()
        }
        useTheme(wasDark)
        backdrop.color = Utility.getAppHexColor("normalBackground")
    }

    // --- pickers ---

    function test_pickerPathText_data() {
        return [
            { tag: "root", folder: "file:///", shown: "file:///" },
            { tag: "deep", folder: "file:///a/b/c/d/e/f", shown: "file:///a\u25BAb\u25BAc\u25BAd\u25BAe/f" },
            { tag: "short", folder: "file:///home/me", shown: "file:///home\u25BAme" }
        ]
    }
    function test_pickerPathText(data) {
        compare(PickerPath.shown(data.folder), data.shown)
    }

    function test_folderPickerRoot() {
        var picker = createTemporaryObject(dirPickerComponent, toolsCase, { folder: "file:///" })
        var up = findNamed(picker, "upButton")
        verify(!up.enabled)
        picker.tapped(".", true)
        compare(picker.currentFolder(), "file:///")
        picker.tapped("..", true)
        compare(picker.currentFolder(), "file:///")
        picker.tapped("home", true)
        compare(picker.currentFolder(), "file:///home")
        verify(up.enabled)
        picker.tapped("user", true)
        compare(picker.currentFolder(), "file:///home/user")
        picker.goUp()
        picker.goUp()
        compare(picker.currentFolder(), "file:///")
        var chosen = ""
        picker.dirSelected.connect(function(f) { chosen = f })
        picker.tapped("home", true)
        mouseClick(findNamed(picker, "pickerOk"))
        compare(chosen, "file:///home")
        verify(!picker.visible)
        verify(!picker.enabled)
    }

    function test_filePickerPicksFiles() {
        var picker = createTemporaryObject(filePickerComponent, toolsCase, { folder: "file:///" })
        var picked = ""
        picker.fileSelected.connect(function(n) { picked = n })
        picker.tapped("notes.txt", false)
        compare(picked, "notes.txt")
        compare(picker.currentFolder(), "file:///")
        compare(picker.nameFilters, ["*.*"])
        verify(!findNamed(picker, "pickerOk").visible)
    }
}
