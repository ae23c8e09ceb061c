import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0
import "LimitNote.js" as LimitNote

// A spin box of decimal numbers, shown in the "C" locale; typing takes "."
// or "," as the decimal separator, and text that is no number reads as 0.
SpinBox {
    id: box
    property int decimals: 2
    property real realValue: 0.0
    property real realFrom: 0.0
    property real realTo: 100.0
    property real realStepSize: 1.0
    property string prefix: ""
    property string suffix: ""
    readonly property real factor: Math.pow(10, decimals)
    // Says so when the number typed lay beyond the limits and the nearest
    // limit was set instead; empty otherwise. The box shows it in a bubble
    // of its own unless its holder shows it elsewhere.
    property string clampNote: ""
    property bool showsClampNote: true

    editable: true
    from: Math.round(realFrom * factor)
    to: Math.round(realTo * factor)
    stepSize: Math.max(1, Math.round(realStepSize * factor))
    value: Math.round(realValue * factor)
    onValueModified: realValue = value / factor
    // A value strictly within the limits, stepped to or set from outside,
    // ends the note; a clamped one lies on a limit.
    onValueChanged: {
        if (value > from && value < to)
            clampNote = ""
    }
    inputMethodHints: Qt.ImhFormattedNumbersOnly

    // An optional sign, digits and one separator; anything else is 0.
    function parseText(text) {
        var t = String(text).trim().replace(",", ".")
        if (!/^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)$/.test(t))
            return 0
        return Number(t)
    }

    validator: RegularExpressionValidator {
        regularExpression: /[+-]?[0-9]*[.,]?[0-9]*/
    }
    function formatValue(v) {
        return Number(v / factor).toLocaleString(Qt.locale("C"), "f", decimals)
    }
    textFromValue: function(v, locale) {
        return formatValue(v)
    }
    // The shown text follows a change of decimals even when the value stays
    // (0 stays 0 whatever the decimals): the control redraws its text only
    // for a new value or a new locale, so the locale is set afresh.
    locale: Qt.locale("C")
    onFactorChanged: {
        textFromValue = function(v, locale) { return box.formatValue(v) }
        locale = Qt.locale("en_US")
        locale = Qt.locale("C")
    }
    valueFromText: function(text, locale) {
        var typed = parseText(text)
        var v = Math.round(typed * factor)
        // Said afresh, so that a bubble put away comes back for a new try.
        clampNote = ""
        clampNote = LimitNote.note(typed, v, from, to, suffix, formatValue)
        // Clamped here: the control keeps whole steps in 32 bits, and a
        // number past them would wrap around to somewhere else.
        return Math.min(Math.max(v, from), to)
    }

    Text {
        id: prefixText
        objectName: "prefixText"
        anchors.left: parent.contentItem.left
        anchors.verticalCenter: parent.verticalCenter
        color: Utility.getAppHexColor("disabledText")
        font: box.font
        textFormat: Text.PlainText
        text: box.prefix
        z: 2
    }
    Text {
        id: suffixText
        objectName: "suffixText"
        anchors.right: parent.contentItem.right
        anchors.verticalCenter: parent.verticalCenter
        color: Utility.getAppHexColor("disabledText")
        font: box.font
        textFormat: Text.PlainText
        text: box.suffix
        z: 2
    }

    // The number keeps clear of the prefix and the suffix drawn beside it.
    Binding {
        target: box.contentItem
        property: "leftPadding"
        value: box.prefix === "" ? 0 : prefixText.implicitWidth + 2
    }
    Binding {
        target: box.contentItem
        property: "rightPadding"
        value: box.suffix === "" ? 0 : suffixText.implicitWidth + 2
    }

    TapToEdit {
        parent: box.contentItem
        field: box.contentItem
    }

    LimitBubble {
        box: box
        text: box.showsClampNote ? box.clampNote : ""
    }
}
