import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Holmer.kelb.utility 1.0

// What the board holds: a heading with the count and the room left, one row
// per package with its tags, and Remove where the board holds several.
ColumnLayout {
    id: installed
    property var info: ({ supported: false, packages: [] })
    signal removeRequested(string name, string label)

    function packagesOf(i) {
        return i && Array.isArray(i.packages) ? i.packages : []
    }

    function headingText(i) {
        var pkgs = packagesOf(i)
        if (pkgs.length === 0)
            return qsTr("Nothing installed on the board")
        if (!i.supported)
            return qsTr("On the board (it holds one package)")
        return qsTr("On the board: %1 of %2, %3 kB free").arg(pkgs.length).arg(i.max)
                .arg(Math.floor(Number(i.codeFree) / 1024))
    }

    function rowText(p) {
        var label = p.label !== undefined && String(p.label) !== "" ? String(p.label) : String(p.name)
        var tags = []
        if (p.version !== undefined && String(p.version) !== "")
            tags.push(String(p.version))
        if (Number(p.codeLen) > 0)
            tags.push(p.lua ? "Lua" : "LispBM")
        if (p.hasQml)
            tags.push("page")
        return tags.length > 0 ? label + "  [" + tags.join(", ") + "]" : label
    }

    Label {
        objectName: "installedHeading"
        Layout.fillWidth: true
        font.bold: true
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: headingText(info)
    }

    Repeater {
        model: packagesOf(info)
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: rowText(modelData)
            }
            Button {
                visible: info.supported === true
                text: qsTr("Remove")
                onClicked: installed.removeRequested(modelData.name !== undefined ? String(modelData.name) : "",
                                                     modelData.label !== undefined ? String(modelData.label) : "")
            }
        }
    }
}
