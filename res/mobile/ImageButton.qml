import QtQuick
import QtQuick.Controls
import Holmer.kelb.utility 1.0

// A flat button with a picture at its left and its text beside it.
Item {
    id: imageButton
    property string imageSrc: ""
    property string buttonText: ""
    signal clicked()

    implicitWidth: 200
    implicitHeight: 60

    Button {
        id: button
        anchors.fill: parent
        flat: true
        focusPolicy: Qt.StrongFocus
        onClicked: imageButton.clicked()

        background: Rectangle {
            radius: 5
            color: button.pressed ? Utility.getAppHexColor("darkAccent")
                                  : button.hovered ? Utility.getAppHexColor("lightBackground")
                                                   : Utility.getAppHexColor("normalBackground")
            border.color: Utility.getAppHexColor("disabledText")
            border.width: button.activeFocus ? 2 : 1
            Behavior on color {
                ColorAnimation {
                    duration: 200
                }
            }
        }

        contentItem: Item {
            Image {
                id: picture
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.margins: 6
                width: height * 0.7
                fillMode: Image.PreserveAspectFit
                source: imageButton.imageSrc
                smooth: true
                mipmap: true
            }
            Text {
                objectName: "imageButtonText"
                anchors.left: picture.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                color: Utility.getAppHexColor("lightText")
                text: imageButton.buttonText
            }
        }
    }
}
