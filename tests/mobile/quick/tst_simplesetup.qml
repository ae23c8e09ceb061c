import QtQuick
import QtTest
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"

// Set-up by vehicle on the simulated board: the vehicle list from packages,
// the rider's own build, saving it, the plan, writing and the GPS check.
TestCase {
    id: setupCase
    name: "SimpleSetup"
    when: windowShown
    visible: true
    width: 500
    height: 900

    readonly property string partsLib: JSON.stringify({
        "profile": 1,
        "kind": "parts",
        "parts": [
            { "kind": "motor", "id": "hub-500", "name": "Hub 500 W", "motor": { "polePairs": 23, "freewheel": true } },
            { "kind": "motor", "id": "mid-750", "motor": { "polePairs": 4 } },
            { "kind": "wheel", "id": "w26", "name": "26 inch", "wheel": { "diameterM": 0.66 } },
            { "kind": "battery", "id": "pack-a", "name": "Pack A", "battery": { "cells": 13, "packs": [{ "name": "A", "ah": 14 }] } }
        ]
    })
    readonly property string bike: JSON.stringify({
        "profile": 1, "vehicle": "Trail Bike",
        "battery": { "packs": [{ "name": "Small", "ah": 10 }, { "name": "Big", "ah": 20 }],
                     "packCurrentA": 20, "packCurrentASource": "the maker" },
        "setup": ["Lift the wheel"]
    })

    Component {
        id: setupComponent
        SimpleSetup {
            width: setupCase.width
            height: setupCase.height
        }
    }

    // On the simple window's ground, as the page is shown.
    Component {
        id: groundComponent
        Rectangle {
            property alias page: shown
            width: setupCase.width
            height: setupCase.height
            color: SimpleTheme.color("darkBackground")
            SimpleSetup {
                id: shown
                anchors.fill: parent
            }
        }
    }

    function makePage() {
        var page = createTemporaryObject(setupComponent, setupCase)
        verify(page)
        return page
    }

    function find(item, name) {
        if (item.objectName === name)
            return item
        var kids = item.children
        for (var i = 0; i < kids.length; i++) {
            var f = find(kids[i], name)
            if (f)
                return f
        }
        return null
    }

    function test_vehicleList_data() {
        return [
            { tag: "parts only", pkgs: [{ name: "parts", profile: partsLib }], names: ["Build your own"], kit: true },
            { tag: "vehicle and parts", pkgs: [{ name: "parts", profile: partsLib }, { name: "bike", profile: bike }],
              names: ["Trail Bike", "Build your own"], kit: false },
            { tag: "vehicle only", pkgs: [{ name: "bike", profile: bike }], names: ["Trail Bike"], kit: false },
            { tag: "a text that does not parse is left out",
              pkgs: [{ name: "bad", profile: "{not json" }, { name: "bike", profile: bike }, { name: "none", profile: "" }],
              names: ["Trail Bike"], kit: false },
            { tag: "the rider's own", pkgs: [{ name: "Mine", profile: JSON.stringify({ profile: 1, vehicle: "Mine" }),
                                               path: "/x/mine.json" }],
              names: ["Mine (yours)"], kit: false },
            { tag: "nothing", pkgs: [], names: [], kit: false }
        ]
    }
    function test_vehicleList(data) {
        var page = makePage()
        page.loadProfiles(data.pkgs)
        var box = find(page, "vehicleBox")
        compare(box.count, data.names.length)
        for (var i = 0; i < data.names.length; i++)
            compare(box.textAt(i), data.names[i])
        compare(page.vehicleIndex, data.names.length > 0 ? 0 : -1)
        compare(page.kit, data.kit)
        // Without anything to list, the download line explains.
        compare(find(page, "downloadButton").visible, data.names.length === 0)
    }

    // A download that did not work names its reason and what to do, and
    // speaks of the network, whatever the device.
    function test_downloadFailureSaysWhy() {
        var page = makePage()
        page.loadProfiles([])
        find(page, "downloadButton").clicked()
        tryCompare(page, "downloading", false, 20000)
        var line = find(page, "downloadLine").text
        verify(line.indexOf("The download did not work: ") === 0, line)
        verify(page.downloadFailure !== "", line)
        verify(line.indexOf(page.downloadFailure + ". Check the network connection and try again") > 0, line)
        verify(line.indexOf("phone") < 0, line)
    }

    function test_kitProfile_data() {
        return [
            { tag: "own pack of 14 cells", motor: 2, battery: 1, cells: 14, packCurrent: 0,
              cutStart: 47.6, cutEnd: 42, packCurrentA: undefined, freewheel: false },
            { tag: "own pack with a pack current", motor: 1, battery: 1, cells: 13, packCurrent: 35,
              cutStart: 44.2, cutEnd: 39, packCurrentA: 35, freewheel: false },
            { tag: "freewheeling motor, listed pack", motor: 0, battery: 0, cells: 14, packCurrent: 0,
              cutStart: undefined, cutEnd: undefined, packCurrentA: undefined, freewheel: true }
        ]
    }
    function test_kitProfile(data) {
        var page = makePage()
        page.loadProfiles([{ name: "parts", profile: partsLib }])
        page.motorIndex = data.motor
        page.batteryIndex = data.battery
        page.kitCells = data.cells
        page.kitPackCurrent = data.packCurrent
        var p = page.kitProfile()
        compare(p.vehicle, "Your own build")
        compare(p.fits.firmware, "Fernwick")
        compare(p.battery.cutStartV, data.cutStart)
        compare(p.battery.cutEndV, data.cutEnd)
        compare(p.battery.packCurrentA, data.packCurrentA)
        compare(p.battery.hasOwnProperty("packCurrentA"), data.packCurrentA !== undefined)
        compare(p.speed !== undefined, data.freewheel)
        if (data.freewheel) {
            compare(p.speed.source, "gps-freewheel")
            compare(p.speed.why, "the motor freewheels")
            // A listed pack with packs of its own brings no capacity of the rider's.
            compare(p.battery.packs, undefined)
            compare(p.parts.battery, "pack-a")
        } else {
            compare(p.battery.cellsSource, "the rider")
            compare(p.battery.packs[0].name, "Your")
            compare(p.parts.battery, undefined)
        }
        // The plan is made for the build too.
        verify(page.plan.length > 0)
    }

    function test_settingWords() {
        var page = makePage()
        compare(page.settingText({ name: "l_battery_cut_start", value: 47.6 }),
                "Battery cutoff starts at: 47.6 V  (l_battery_cut_start)")
        compare(page.settingText({ name: "si_gear_ratio", value: 1 }), "Gear ratio: 1 : 1  (si_gear_ratio)")
        compare(page.settingText({ name: "si_battery_cells", value: 14 }), "Cells in series: 14  (si_battery_cells)")
        compare(page.settingText({ name: "foc_f_zv", value: 30000 }), "foc_f_zv = 30000")
    }

    // A saved build comes back as the rider's own and is chosen.
    function test_savedBuildComesBack() {
        var page = makePage()
        page.loadProfiles([{ name: "parts", profile: partsLib }])
        page.kitName = "  Test Hauler  "
        page.batteryIndex = 1
        page.updatePlan()
        page.saveKit()
        verify(page.status.indexOf("Saved as ") === 0, page.status)
        var path = page.status.substring("Saved as ".length)
        compare(page.current().obj.vehicle, "Test Hauler (yours)")
        compare(find(page, "vehicleBox").currentText, "Test Hauler (yours)")
        verify(KelbIf.removeUserProfile(path))
    }

    // Alike controllers: no "which is which", an empty assignment, a write
    // to every controller that stores the ratings.
    function test_alikeWrite() {
        var page = makePage()
        page.loadProfiles([{ name: "bike", profile: bike }])
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        compare(page.alike, true)
        compare(find(page, "whichIsWhich").visible, false)
        compare(page.assignment(), [])
        verify(find(page, "writeButton").enabled)
        page.dashStore.ratings = ""
        page.write()
        compare(page.status, "Written to every controller")
        verify(page.dashStore.ratings !== "")
        verify(JSON.parse(page.dashStore.ratings) !== null)
    }

    // Controllers that differ: one row per role, each choosing among the
    // controllers found, and the plan for the one chosen in "Settings for".
    function test_differingControllers() {
        var page = makePage()
        var differ = JSON.stringify({ "profile": 1, "vehicle": "Two Motors",
                                      "controllers": [{ "role": "Front", "motor": { "polePairs": 7 } },
                                                      { "motor": { "polePairs": 10 } }],
                                      "battery": { "packs": [{ "name": "A", "ah": 10 }], "packCurrentA": 60,
                                                   "packCurrentASource": "s" } })
        page.loadProfiles([{ name: "two", profile: differ }])
        compare(page.alike, false)
        compare(find(page, "whichIsWhich").visible, true)
        var box = find(page, "settingsForBox")
        compare(box.count, 2)
        compare(box.textAt(0), "Settings for Front")
        compare(box.textAt(1), "Settings for controller 2")
        var ids = page.assignment()
        compare(ids.length, 2)
        for (var i = 0; i < ids.length; i++)
            verify(page.found.some(function(c) { return c.id === ids[i] }))
    }

    // A failed write says why and leaves the stored ratings as they were.
    function test_failedWriteKeepsRatings() {
        var page = makePage()
        var impossible = JSON.stringify({ "profile": 1, "vehicle": "Too Much",
                                          "battery": { "packs": [{ "name": "A", "ah": 10 }],
                                                       "packCurrentA": 90000, "packCurrentASource": "s" } })
        page.loadProfiles([{ name: "big", profile: impossible }])
        tryVerify(function() { return KelbIf.isPortConnected() }, 10000)
        page.dashStore.ratings = "{\"powerW\":1234}"
        page.write()
        verify(page.status !== "" && page.status !== "Written to every controller", page.status)
        compare(page.dashStore.ratings, "{\"powerW\":1234}")
    }

    // The GPS check's second button shows once the result is ready and says
    // "Write Anyway" unless the result is confirmed.
    function test_checkButtons_data() {
        return [
            { tag: "not ready", check: { samples: 3, needed: 10, ready: false }, shown: false, text: "Write Anyway",
              line: "3 of 10 readings. Ride on the flat at a steady throttle, above 11 km/h, with the sky in view." },
            { tag: "ready, unconfirmed", check: { samples: 10, needed: 10, ready: true, confirmed: false, why: "w" },
              shown: true, text: "Write Anyway", line: "w" },
            { tag: "ready, confirmed", check: { samples: 10, needed: 10, ready: true, confirmed: true, why: "ok" },
              shown: true, text: "Write", line: "ok" }
        ]
    }
    function test_checkButtons(data) {
        var page = makePage()
        page.startCheck()
        compare(page.checking, true)
        compare(find(page, "checkButton").text, "Stop")
        page.check = data.check
        var write = find(page, "checkWriteButton")
        compare(write.visible, data.shown)
        compare(write.text, data.text)
        compare(find(page, "checkText").text, data.line)
        page.stopCheck()
        compare(page.checking, false)
        compare(write.visible, false)
    }

    function test_screenshots_data() {
        return [{ tag: "day", night: false }, { tag: "night", night: true }]
    }
    function test_screenshots(data) {
        var was = SimpleTheme.night
        SimpleTheme.night = data.night
        var ground = createTemporaryObject(groundComponent, setupCase)
        var page = ground.page
        page.loadProfiles([{ name: "parts", profile: partsLib }, { name: "bike", profile: bike }])
        waitForRendering(ground)
        var done = false
        ground.grabToImage(function(r) { done = r.saveToFile(TestArtifactDir + "/simple-setup-vehicle-" + data.tag + ".png") })
        tryVerify(function() { return done }, 3000)
        page.vehicleIndex = 1
        page.updatePlan()
        waitForRendering(ground)
        done = false
        ground.grabToImage(function(r) { done = r.saveToFile(TestArtifactDir + "/simple-setup-build-" + data.tag + ".png") })
        tryVerify(function() { return done }, 3000)
        SimpleTheme.night = was
    }
}
