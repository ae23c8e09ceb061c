import QtQuick
import QtQuick.Controls

// A dialog around a screen made from its file while the dialog shows: the
// configuration pages open the detection, mapping and pairing screens this
// way. Ok hands over to the screen's accept step when it names one.
Dialog {
    background: DialogPanel {}
    id: box
    property string screenSource: ""
    property var screenProperties: ({})
    property string openCall: ""
    property string acceptCall: ""
    readonly property alias screen: loader.item

    modal: true
    Overlay.modal: ModalShade {}
    width: parent ? parent.width - 20 : 300
    height: parent ? parent.height - 20 : 300
    x: 10
    y: 10

    function call(name) {
        if (name !== "" && loader.item && typeof loader.item[name] === "function")
            loader.item[name]()
    }

    onAboutToShow: {
        loader.setSource(screenSource, screenProperties)
        call(openCall)
    }
    onAccepted: call(acceptCall)
    onClosed: loader.source = ""

    Loader {
        id: loader
        anchors.fill: parent
    }
}
