import QtQuick
import QtQuick.Controls

// The card of an enumeration: a list of its names, the index is the value.
ParamCard {
    id: card

    function load() {
        if (!params || paramName === "")
            return
        loadCommon()
        combo.model = params.getParamEnumNames(paramName)
        combo.currentIndex = params.getParamEnum(paramName)
        createReady = true
    }

    Component.onCompleted: load()

    ComboBox {
        id: combo
        objectName: "combo"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        onActivated: function(index) {
            if (!card.createReady)
                return
            card.prepareUserChange()
            card.params.updateParamEnum(card.paramName, index, card)
        }
        TapToEdit {
            field: combo
        }
    }

    Connections {
        target: card.params
        function onParamChangedEnum(src, name, newParam) {
            if (src !== card && name === card.paramName)
                combo.currentIndex = newParam
        }
    }
}
