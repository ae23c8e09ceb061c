import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

import Qt.labs.settings
import Holmer.kelb.configparams 1.0

// Copies chosen parameters from the motor, app and custom configurations
// into a private configuration, saves that to an XML file and loads it
// back into the real configurations. The file lies in the script output
// folder (Settings > Paths); change its name to yours.
Item {
    id: mainItem
    anchors.fill: parent
    anchors.margins: 10

    property ConfigParams mMcConf: KelbIf.mcConfig()
    property ConfigParams mAppConf: KelbIf.appConfig()
    // The first custom configuration of the board, when it has one (for
    // example the settings of a balance package).
    property ConfigParams mCustomConf: KelbIf.customConfig(0)

    // The script output folder, as the log writer uses it.
    Settings {
        id: scriptPaths
        property string path_script_output: "./log"
    }
    property string filePath: scriptPaths.path_script_output.replace(/^file:(\/\/)?/, "") + "/balcfg.xml"
    property string configName: "balcfg"
    // Which parameters go into the file, each with the prefix of its source.
    property var wanted: ["mot_l_current_max", "app_controller_id", "bal_kp"]

    ConfigParams {
        id: privConf
    }

    function sourceOf(prefix) {
        if (prefix === "mot_") {
            return mMcConf
        } else if (prefix === "app_") {
            return mAppConf
        } else if (prefix === "bal_") {
            return mCustomConf
        }
        return null
    }

    function log(text) {
        logText.text += text + "\n"
    }

    ColumnLayout {
        anchors.fill: parent

        Button {
            Layout.fillWidth: true
            text: "Collect"

            onClicked: {
                privConf.clearAll()
                for (var i = 0; i < wanted.length; i++) {
                    var prefix = wanted[i].substring(0, 4)
                    var name = wanted[i].substring(4)
                    var src = sourceOf(prefix)
                    if (src === null || !src.hasParam(name)) {
                        log("Not available: " + name)
                        continue
                    }
                    privConf.addParam(wanted[i], src.getParamCopy(name))
                }
                log("Collected: " + privConf.getParamOrder().join(", "))
            }
        }

        Button {
            Layout.fillWidth: true
            text: "Save"
            onClicked: log(privConf.saveXml(filePath, configName) ? "Saved to " + filePath : "Could not save")
        }

        Button {
            Layout.fillWidth: true
            text: "Load"

            onClicked: {
                if (!privConf.loadXml(filePath, configName)) {
                    log("Could not load " + filePath)
                    return
                }
                var names = privConf.getParamOrder()
                for (var i = 0; i < names.length; i++) {
                    var src = sourceOf(names[i].substring(0, 4))
                    var name = names[i].substring(4)
                    if (src !== null && src.hasParam(name)) {
                        src.updateParamFromOther(name, privConf.getParamCopy(names[i]), mainItem)
                        log("Loaded " + name)
                    }
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Label {
                id: logText
            }
        }
    }
}
