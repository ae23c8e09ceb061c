pragma Singleton
import QtQuick
import Qt.labs.settings

// The odometers Home and the dash share, so both read the same trip.
QtObject {
    id: trip

    property alias startM: store.tripStartM
    property real totalM: 0

    property Settings store: Settings {
        id: store
        category: "simple"
        property real tripStartM: -1
    }

    // The controller's own odometer survives power cycles; the tachometer
    // counts only since it booted.
    function totalFrom(v) {
        var odo = Number(v.odometer)
        return odo > 0 ? odo : Number(v.tachometer_abs)
    }

    function update(v) {
        var total = totalFrom(v)
        if (!isFinite(total))
            return startM < 0 ? 0 : Math.max(0, totalM - startM)
        totalM = total
        // Another controller, or an odometer set back: the mark follows the
        // total down rather than giving a negative trip.
        if (startM < 0 || totalM < startM)
            startM = totalM
        return totalM - startM
    }

    function reset() {
        startM = totalM
    }
}
