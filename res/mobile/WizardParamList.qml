import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0
import Holmer.kelb.configparams 1.0
import "LimitNote.js" as LimitNote

// A short list of configuration parameters for the wizards: one editor per
// name (number, whole number, choice or switch) that changes the model at
// once and follows it when it changes; a row {"separator": text} is a
// heading. The board is written by the wizard, never by the list. Plain
// columns rather than layouts: an editor made while the wizard is still
// hidden must push the rows below it down when it shows.
Column {
    id: list
    property ConfigParams params: null
    property var rows: []
    // Bumped when the model changes, so the editors read it again.
    property int revision: 0
    spacing: 4

    Connections {
        target: list.params
        function onUpdated() { list.revision++ }
        function onParamChangedDouble(src, name, value) { list.changedBy(src) }
        function onParamChangedInt(src, name, value) { list.changedBy(src) }
        function onParamChangedEnum(src, name, value) { list.changedBy(src) }
        function onParamChangedBool(src, name, value) { list.changedBy(src) }
    }

    function changedBy(src) {
        if (src !== list)
            revision++
    }

    Repeater {
        model: list.rows
        Column {
            id: row
            readonly property bool isSeparator: typeof modelData === "object"
            readonly property string name: isSeparator ? "" : modelData
            readonly property bool known: !isSeparator && list.params !== null && list.params.hasParam(name)
            // Shown in place of the name while it stands, as on the cards:
            // what became of a typed value.
            readonly property string note: editor.item && editor.item.clampNote ? editor.item.clampNote : ""
            width: list.width
            spacing: 2

            Label {
                id: nameLabel
                objectName: "nameOf_" + row.name
                width: parent.width
                topPadding: row.isSeparator ? 8 : 0
                horizontalAlignment: row.isSeparator ? Text.AlignHCenter : Text.AlignLeft
                font.bold: row.isSeparator
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: row.note !== "" ? row.note
                      : row.isSeparator ? modelData.separator : row.known ? list.params.getLongName(row.name) : row.name
            }
            // The style's own colour comes back once the note goes.
            Binding {
                target: nameLabel
                property: "color"
                value: Utility.getAppHexColor("orange")
                when: row.note !== ""
            }
            Loader {
                id: editor
                objectName: "editorOf_" + row.name
                width: parent.width
                active: row.known
                sourceComponent: !row.known ? null
                                 : list.params.isParamEnum(row.name) ? enumEditor
                                 : list.params.isParamBool(row.name) ? boolEditor
                                 : list.params.isParamInt(row.name) || list.params.isParamBitfield(row.name) ? intEditor
                                 : doubleEditor
            }

            // Declared here so that they see the row they edit.
            Component {
                id: doubleEditor
                SpinBox {
                    objectName: "param_" + row.name
                    // A value the definitions edit as a share of its maximum
                    // shows as the desktop shows it: a whole percentage.
                    readonly property bool percentage: list.params.getParamEditAsPercentage(row.name)
                    readonly property real maxVal: {
                        var min = list.params.getParamMinDouble(row.name)
                        var max = list.params.getParamMaxDouble(row.name)
                        return Math.abs(max) > min && max !== 0 ? Math.abs(max) : Math.abs(min)
                    }
                    readonly property real scale: percentage ? (maxVal !== 0 ? 100 / maxVal : 0)
                                                             : list.params.getParamEditorScale(row.name)
                    readonly property int decimals: percentage ? 0 : list.params.getParamDecimalsDouble(row.name)
                    readonly property real factor: Math.pow(10, decimals)
                    readonly property string suffix: percentage ? " %" : list.params.getParamSuffix(row.name)
                    editable: true
                    from: Math.round(list.params.getParamMinDouble(row.name) * scale * factor)
                    to: Math.round(list.params.getParamMaxDouble(row.name) * scale * factor)
                    stepSize: percentage ? 1 : Math.max(1, Math.round(list.params.getParamStepDouble(row.name) * factor))
                    value: list.revision >= 0 ? Math.round(list.params.getParamDouble(row.name) * scale * factor) : 0
                    textFromValue: function(v, locale) {
                        return Number(v / factor).toLocaleString(Qt.locale("C"), "f", decimals) + suffix
                    }
                    property string clampNote: ""
                    Connections {
                        target: list
                        function onRevisionChanged() { clampNote = "" }
                    }
                    valueFromText: function(text, locale) {
                        var n = parseFloat(String(text).replace(",", "."))
                        if (isNaN(n))
                            n = 0
                        var v = Math.round(n * factor)
                        clampNote = LimitNote.note(n, v, from, to, suffix, function(limit) {
                            return Number(limit / factor).toLocaleString(Qt.locale("C"), "f", decimals)
                        })
                        return Math.max(from, Math.min(to, v))
                    }
                    // The shown text carries the unit: typing may keep it.
                    validator: RegularExpressionValidator { regularExpression: /[-+]?[0-9]*[.,]?[0-9]* *[^0-9 ]*/ }
                    onValueModified: {
                        if (scale !== 0)
                            list.params.updateParamDouble(row.name, value / factor / scale, list)
                    }
                }
            }
            Component {
                id: intEditor
                SpinBox {
                    objectName: "param_" + row.name
                    editable: true
                    readonly property bool bits: list.params.isParamBitfield(row.name)
                    from: bits ? 0 : list.params.getParamMinInt(row.name)
                    to: bits ? 255 : list.params.getParamMaxInt(row.name)
                    stepSize: bits ? 1 : Math.max(1, list.params.getParamStepInt(row.name))
                    value: list.revision >= 0 ? list.params.getParamInt(row.name) : 0
                    readonly property string suffix: bits ? "" : list.params.getParamSuffix(row.name)
                    textFromValue: function(v, locale) { return String(v) + suffix }
                    property string clampNote: ""
                    Connections {
                        target: list
                        function onRevisionChanged() { clampNote = "" }
                    }
                    valueFromText: function(text, locale) {
                        var n = parseInt(String(text).trim())
                        if (isNaN(n)) {
                            clampNote = ""
                            return value
                        }
                        clampNote = LimitNote.note(n, n, from, to, suffix, String)
                        return Math.max(from, Math.min(to, n))
                    }
                    validator: RegularExpressionValidator { regularExpression: /[-+]?[0-9]* *[^0-9 ]*/ }
                    onValueModified: list.params.updateParamInt(row.name, value, list)
                }
            }
            Component {
                id: enumEditor
                ComboBox {
                    objectName: "param_" + row.name
                    model: list.params.getParamEnumNames(row.name)
                    currentIndex: list.revision >= 0 ? list.params.getParamEnum(row.name) : 0
                    onActivated: function(index) { list.params.updateParamEnum(row.name, index, list) }
                }
            }
            Component {
                id: boolEditor
                CheckBox {
                    objectName: "param_" + row.name
                    checked: list.revision >= 0 ? list.params.getParamBool(row.name) : false
                    onToggled: list.params.updateParamBool(row.name, checked, list)
                }
            }
        }
    }
}
