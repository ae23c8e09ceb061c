.pragma library

// What a touch number box says when the number typed lay beyond its limits
// and the nearest limit was set instead, in the same words on every box.
// typed is the number as read from the text, value what the box makes of it
// in its own units, from and to its limits in those units, suffix the unit
// shown after the number, and shown(limit) the limit as the box shows it
// without the unit. Empty while the number lies within the limits.
function note(typed, value, from, to, suffix, shown) {
    // As written out in full: a number handed to arg() as it is shows
    // large ones in exponent form.
    var said = String(typed)
    if (value > to)
        return qsTr("%1%2 is above the maximum: set to %3%2").arg(said).arg(suffix).arg(shown(to))
    if (value < from)
        return qsTr("%1%2 is below the minimum: set to %3%2").arg(said).arg(suffix).arg(shown(from))
    return ""
}
