import QtQuick
import QtQuick.Controls

// The card of a text parameter; a maximum length of 0 means any length.
ParamCard {
    id: card

    function load() {
        if (!params || paramName === "")
            return
        loadCommon()
        var maxLen = params.getParamMaxLen(paramName)
        if (maxLen > 0)
            field.maximumLength = maxLen
        field.text = params.getParamQString(paramName)
        createReady = true
    }

    Component.onCompleted: load()

    TextField {
        id: field
        objectName: "field"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        onTextEdited: {
            if (!card.createReady)
                return
            card.prepareUserChange()
            card.params.updateParamString(card.paramName, text, card)
        }
        TapToEdit {
            field: field
        }
    }

    Connections {
        target: card.params
        function onParamChangedQString(src, name, newParam) {
            if (src !== card && name === card.paramName)
                field.text = newParam
        }
    }
}
