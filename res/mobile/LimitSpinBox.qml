import QtQuick
import QtQuick.Controls
import "LimitNote.js" as LimitNote

// A spin box of whole numbers, or of a fixed number of decimals held as
// whole steps, that says in a bubble of its own what became of a number
// typed beyond its limits, as the decimal boxes do. A screen that reads its
// own text sets readText instead of valueFromText, so that the note stays.
SpinBox {
    id: box
    // Steps of the value per unit typed: 10 where it holds tenths. Above 1
    // the box takes a decimal point ("." or ",").
    property int scale: 1
    readonly property int decimals: Math.max(0, Math.round(Math.log(scale) / Math.LN10))
    // The unit the note puts after its numbers.
    property string unit: ""
    // The number a text reads as, in the units typed; NaN for none, which
    // leaves the value as it was.
    property var readText: readNumber
    // What became of the number typed; empty while it lay within the limits.
    property string clampNote: ""
    property bool showsClampNote: true
    property alias noteColor: bubble.noteColor
    property alias noteFill: bubble.fillColor

    editable: true

    function readNumber(text, locale) {
        var t = String(text).trim()
        // Whole numbers may carry the locale's group separators; with
        // decimals a "," is the decimal point, as on the other touch boxes.
        if (scale === 1) {
            try {
                return Number.fromLocaleString(locale, t)
            } catch (e) {
            }
        }
        var m = t.replace(",", ".").match(/[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)/)
        return m ? Number(m[0]) : NaN
    }

    valueFromText: function(text, locale) {
        var typed = box.readText(text, locale)
        if (isNaN(typed)) {
            clampNote = ""
            return value
        }
        var v = Math.round(typed * scale)
        // Said afresh, so that a bubble put away comes back for a new try.
        clampNote = ""
        clampNote = LimitNote.note(typed, v, from, to, unit, function(limit) {
            return (limit / box.scale).toFixed(box.decimals)
        })
        // Clamped here: the control keeps whole steps in 32 bits, and a
        // number past them would wrap around to somewhere else.
        return Math.min(Math.max(v, from), to)
    }
    // A value strictly within the limits, stepped to or set from outside,
    // ends the note; a clamped one lies on a limit.
    onValueChanged: {
        if (value > from && value < to)
            clampNote = ""
    }

    RegularExpressionValidator {
        id: decimalText
        regularExpression: /[+-]?[0-9]*[.,]?[0-9]* *[^0-9 .,]*/
    }
    Component.onCompleted: {
        if (scale > 1)
            validator = decimalText
    }

    LimitBubble {
        id: bubble
        box: box
        text: box.showsClampNote ? box.clampNote : ""
    }
}
