pragma Singleton
import QtQuick
import Qt.labs.settings
import Holmer.kelb.utility 1.0

// Colours of the simple interface, its night theme and its dimming.
QtObject {
    id: theme

    property alias night: store.night
    property alias dim: store.dim

    // All of long wavelength, so that nothing spoils night vision.
    readonly property var nightMap: ({
        "darkBackground": "#000000",
        "normalBackground": "#160202",
        "lightBackground": "#2a0808",
        "lightestBackground": "#3a0d0d",
        "darkAccent": "#5a1206",
        "lightAccent": "#ff8c3a",
        "lightText": "#ff4a33",
        "normalText": "#c23321",
        "disabledText": "#6e1a12",
        "red": "#ff2a1a",
        "orange": "#ff8c1a",
        "green": "#d8a61f"
    })

    property Settings store: Settings {
        id: store
        category: "simple"
        property bool night: false
        property real dim: 0.0
    }

    function color(name) {
        if (night && nightMap.hasOwnProperty(name))
            return nightMap[name]
        return Utility.getAppHexColor(name)
    }

    // A ride mode's colour, the same on its card, Home's chip and the dash.
    function modeColor(m) {
        if (m && m.legal === true)
            return "#6b7686"
        var name = (m && m.name !== undefined && m.name !== null) ? String(m.name).toLowerCase() : ""
        if (name.indexOf("eco") >= 0)
            return "#2f8f5b"
        if (name.indexOf("sport") >= 0)
            return "#d5533a"
        return "#c4870f"
    }
}
