import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0
import "LimitNote.js" as LimitNote

// The card of a double or an int parameter: a decimal box in the editor's
// scale, or a whole-number box of percentages of maxVal.
ParamCard {
    id: card
    property bool isInt: false
    property real maxVal: 1.0
    property bool percentage: false
    property real editorScale: 1.0

    function modelValue() {
        return isInt ? params.getParamInt(paramName) : params.getParamDouble(paramName)
    }

    function percentOf(value) {
        return maxVal !== 0 ? Math.round(100 * value / maxVal) : 0
    }

    note: percentage ? percentBox.clampNote : valueBox.clampNote

    function showValue(value) {
        valueBox.clampNote = ""
        percentBox.clampNote = ""
        if (percentage)
            percentBox.value = percentOf(value)
        else
            valueBox.realValue = value * editorScale
    }

    function store(value) {
        if (!createReady || !params)
            return
        prepareUserChange()
        if (isInt)
            params.updateParamInt(paramName, Math.round(value), card)
        else
            params.updateParamDouble(paramName, value, card)
    }

    function load() {
        if (!params || paramName === "")
            return
        loadCommon()
        var min = isInt ? params.getParamMinInt(paramName) : params.getParamMinDouble(paramName)
        var max = isInt ? params.getParamMaxInt(paramName) : params.getParamMaxDouble(paramName)
        // The larger end scales; a maximum of 0 would make every percentage
        // a division by zero, so the minimum scales then.
        maxVal = Math.abs(max) > min && max !== 0 ? Math.abs(max) : Math.abs(min)
        percentage = params.getParamEditAsPercentage(paramName)
        editorScale = params.getParamEditorScale(paramName)
        valueBox.decimals = isInt ? 0 : params.getParamDecimalsDouble(paramName)
        valueBox.realFrom = min * editorScale
        valueBox.realTo = max * editorScale
        valueBox.realStepSize = isInt ? params.getParamStepInt(paramName) : params.getParamStepDouble(paramName)
        valueBox.suffix = params.getParamSuffix(paramName)
        percentBox.from = percentOf(min)
        percentBox.to = percentOf(max)
        showValue(modelValue())
        createReady = true
    }

    Component.onCompleted: load()

    DoubleSpinBox {
        id: valueBox
        objectName: "valueBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: !card.percentage
        // The card shows the note where its name stands.
        showsClampNote: false
        onValueModified: card.store(value / factor / card.editorScale)
    }

    SpinBox {
        id: percentBox
        objectName: "percentBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: card.percentage
        editable: true
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        // As the decimal box's: what became of a number typed beyond the
        // limits.
        property string clampNote: ""
        textFromValue: function(v, locale) {
            return v + " %"
        }
        valueFromText: function(text, locale) {
            var n = parseInt(String(text).replace("%", "").trim())
            if (isNaN(n))
                n = 0
            clampNote = LimitNote.note(n, n, from, to, " %", String)
            // Clamped here: past what a whole step holds it would wrap round.
            return Math.max(from, Math.min(to, n))
        }
        validator: RegularExpressionValidator {
            regularExpression: /[+-]?[0-9]* ?%?/
        }
        onValueModified: card.store(value / 100 * card.maxVal)
        TapToEdit {
            parent: percentBox.contentItem
            field: percentBox.contentItem
        }
    }

    Connections {
        target: card.params
        function onParamChangedDouble(src, name, newParam) {
            if (!card.isInt && src !== card && name === card.paramName)
                card.showValue(newParam)
        }
        function onParamChangedInt(src, name, newParam) {
            if (card.isInt && src !== card && name === card.paramName)
                card.showValue(newParam)
        }
    }
}
