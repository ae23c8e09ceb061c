import QtQuick
import QtTest
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.simpletheme 1.0
import "qrc:/mobile/simple"

// The text of every control on the simple pages stands out from the page's
// ground, by day in either colour table and at night: the controls are drawn
// by their style, which does not read the pages' colours by itself.
TestCase {
    id: contrastCase
    name: "SimpleContrast"
    when: windowShown
    visible: true
    width: 480
    height: 900

    Component {
        id: prefsComponent
        QtObject {
            property string style: "corners"
            property string edgeSide: "right"
            property int edgeWidth: 8
            property string fillBy: "power"
            property string cornerTL: "power"
            property string cornerTR: "speed"
            property string cornerBL: "battery"
            property string cornerBR: "temp"
            property string tempSource: "combined"
        }
    }
    Component { id: ridingComponent; SimpleRiding { width: 480; height: 1800 } }
    Component { id: modesComponent; SimpleModes { width: 480; height: 1600 } }
    Component { id: setupComponent; SimpleSetup { width: 480; height: 1600 } }
    Component { id: batteryComponent; SimpleBattery { width: 480; height: 900 } }
    Component { id: detectComponent; SimpleDetect { width: 480; height: 1400 } }
    Component { id: throttleComponent; SimpleThrottle { width: 480; height: 900 } }
    Component { id: ridesComponent; SimpleRides { width: 480; height: 900 } }
    Component { id: packagesComponent; SimplePackages { width: 480; height: 900 } }

    function lightness(c, ground) {
        var col = Qt.lighter(c, 1.0)
        var g = Qt.lighter(ground, 1.0)
        // What the eye sees of a translucent text over the ground.
        return col.a * col.hslLightness + (1 - col.a) * g.hslLightness
    }

    function textColour(item) {
        if (item.placeholderText !== undefined && item.color !== undefined && item.contentItem === undefined)
            return String(item.color)
        if (item.contentItem !== undefined && item.background !== undefined && item.contentItem !== null
                && item.contentItem.color !== undefined)
            return String(item.contentItem.color)
        return undefined
    }

    // A control drawn on a ground of its own (a raised or highlighted
    // button) is read against that.
    function groundOf(item, pageGround) {
        var bg = item.background
        if (bg && bg.visible && bg.color !== undefined && Qt.lighter(bg.color, 1.0).a > 0.5)
            return String(bg.color)
        return pageGround
    }

    // The controls shown and enabled, with their text colour and ground.
    function controls(item, pageGround, out) {
        if (!item.visible)
            return out
        var c = item.enabled ? textColour(item) : undefined
        if (c !== undefined)
            out.push({ item: item, color: c, ground: groundOf(item, pageGround) })
        var kids = item.children
        for (var i = 0; i < kids.length; ++i)
            controls(kids[i], pageGround, out)
        return out
    }

    function test_controlsReadOnTheirGround_data() {
        var pages = [
            { page: "riding", component: ridingComponent, speedo: true },
            { page: "modes", component: modesComponent },
            { page: "setup", component: setupComponent },
            { page: "battery", component: batteryComponent },
            { page: "detect", component: detectComponent },
            { page: "throttle", component: throttleComponent },
            { page: "rides", component: ridesComponent },
            { page: "packages", component: packagesComponent, sources: true }
        ]
        var themes = [
            { tag: "night", night: true, dark: true },
            { tag: "day", night: false, dark: true },
            { tag: "day, light colours", night: false, dark: false }
        ]
        var out = []
        for (var p = 0; p < pages.length; ++p) {
            for (var t = 0; t < themes.length; ++t) {
                out.push({ tag: pages[p].page + ", " + themes[t].tag, component: pages[p].component,
                           speedo: pages[p].speedo === true, sources: pages[p].sources === true,
                           night: themes[t].night, dark: themes[t].dark })
            }
        }
        return out
    }
    function test_controlsReadOnTheirGround(data) {
        tryVerify(function() { return KelbIf.isPortConnected() && KelbIf.fwRx() }, 15000)
        var wasNight = SimpleTheme.night
        Theme.apply(data.dark)
        SimpleTheme.night = data.night
        var props = {}
        if (data.speedo)
            props = { speedoAvailable: true, speedoPrefs: createTemporaryObject(prefsComponent, contrastCase) }
        if (data.sources)
            props = { sources: ["import QtQuick\nItem {}"], names: ["Lights"] }
        var page = createTemporaryObject(data.component, contrastCase, props)
        verify(page)
        waitForRendering(page)
        // Read as texts: a colour read from a property follows it later.
        var ground = String(page.color !== undefined ? page.color : SimpleTheme.color("darkBackground"))
        var found = controls(page, ground, [])
        SimpleTheme.night = wasNight
        Theme.apply(true)
        verify(found.length > 0, "no controls found")
        for (var i = 0; i < found.length; ++i) {
            var under = found[i].ground
            var seen = lightness(found[i].color, under)
            var name = found[i].item.objectName !== "" ? found[i].item.objectName : String(found[i].item)
            verify(Math.abs(seen - Qt.lighter(under, 1.0).hslLightness) > 0.25,
                   name + " draws " + found[i].color + " on " + under + (found[i].item.text !== undefined
                                                                          ? " (\"" + found[i].item.text + "\")" : ""))
        }
    }
}
