import QtQuick
import QtQuick.Controls

// The card of a yes-or-no parameter: a switch.
ParamCard {
    id: card

    function load() {
        if (!params || paramName === "")
            return
        loadCommon()
        toggle.checked = params.getParamBool(paramName)
        createReady = true
    }

    Component.onCompleted: load()

    Switch {
        id: toggle
        objectName: "toggle"
        anchors.centerIn: parent
        onToggled: {
            if (!card.createReady)
                return
            card.prepareUserChange()
            card.params.updateParamBool(card.paramName, checked, card)
        }
    }

    Connections {
        target: card.params
        function onParamChangedBool(src, name, newParam) {
            if (src !== card && name === card.paramName)
                toggle.checked = newParam
        }
    }
}
