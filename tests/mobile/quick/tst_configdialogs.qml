import QtQuick
import QtQuick.Controls
import QtTest
import Holmer.kelb.kelbinterface 1.0
import "qrc:/mobile"

// The configuration pages' menus open the detection, direction, mapping and
// pairing screens: each entry makes its screen, and Ok hands over to the
// mapping's own step.
TestCase {
    id: dialogsCase
    name: "ConfigDialogs"
    when: windowShown
    width: 500
    height: 850

    Component {
        id: motorComponent
        ConfigPageMotor {
            width: 500
            height: 850
        }
    }
    Component {
        id: appComponent
        ConfigPageApp {
            width: 500
            height: 850
        }
    }

    function action(page, text) {
        for (var i = 0; i < page.extraActions.length; ++i) {
            if (page.extraActions[i].text === text)
                return page.extraActions[i]
        }
        return null
    }

    function test_motorMenu_data() {
        return [
            { tag: "bldc", text: "Detect BLDC Parameters...", loader: "bldcLoader" },
            { tag: "foc", text: "Detect FOC Parameters...", loader: "focLoader" },
            { tag: "hall", text: "Detect FOC Hall Sensors...", loader: "hallLoader" },
            { tag: "encoder", text: "Detect FOC Encoder...", loader: "encoderLoader" }
        ]
    }
    function test_motorMenu(data) {
        var page = createTemporaryObject(motorComponent, dialogsCase)
        verify(page)
        var entry = action(page, data.text)
        verify(entry, data.text)
        var loader = findChild(page, data.loader)
        verify(!loader.item)
        entry.run()
        tryVerify(function() { return loader.item !== null })
        tryVerify(function() { return loader.item.dialog.opened })
        loader.item.dialog.close()
        tryVerify(function() { return !loader.item.dialog.visible })
        // Asked again, the same screen opens with what it measured.
        var screen = loader.item
        entry.run()
        compare(loader.item, screen)
        tryVerify(function() { return screen.dialog.opened })
        screen.dialog.close()
    }

    function test_directions() {
        var page = createTemporaryObject(motorComponent, dialogsCase)
        action(page, "Setup Motor Directions...").run()
        var box = findChild(page, "directionBox")
        tryVerify(function() { return box.opened })
        verify(box.screen)
        verify(box.screen.scanCan !== undefined)
        box.close()
        tryVerify(function() { return box.screen === null })
    }

    function test_appMenu_data() {
        return [
            { tag: "ppm", text: "PPM Mapping...", box: "ppmBox", title: "PPM Mapping", step: "applyMapping" },
            { tag: "adc", text: "ADC Mapping...", box: "adcBox", title: "ADC Mapping", step: "applyMapping" },
            { tag: "nrf", text: "Pair NRF...", box: "nrfBox", title: "NRF Pairing", step: "startPairing" }
        ]
    }
    function test_appMenu(data) {
        var page = createTemporaryObject(appComponent, dialogsCase)
        action(page, data.text).run()
        var box = findChild(page, data.box)
        tryVerify(function() { return box.opened })
        compare(box.title, data.title)
        // Each screen writes with a button of its own; the dialog only closes.
        compare(box.standardButtons, Dialog.Close)
        verify(box.screen)
        verify(typeof box.screen[data.step] === "function")
        box.reject()
        tryVerify(function() { return box.screen === null })
    }
}
