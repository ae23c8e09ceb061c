import QtQuick
import Holmer.kelb.kelbinterface 1.0

// A board's own configuration: the subgroups of its "General" group.
ConfigPage {
    id: page
    property int confInd: 0
    conf: KelbIf.customConfig(confInd)
    fixedGroup: "General"
    configName: "the custom configuration"
    rootElement: "CustomConfiguration"
    proposedName: "custom_config.xml"
    savedText: "Custom Config Saved"
    saveFailedText: "Save Failed"
    loadedText: "Custom Config Loaded"
    loadFailedText: "Load Failed"

    onWriteRequested: {
        if (conf)
            mCommands.customConfigSet(confInd, conf)
    }
    onReadRequested: mCommands.customConfigGet(confInd, false)
    onReadDefaultRequested: mCommands.customConfigGet(confInd, true)

    // The shell calls this when it shows the page: the board may be another.
    function reloadConfig() {
        var c = KelbIf.customConfig(confInd)
        if (c !== conf)
            conf = c
        else
            reloadGroups()
    }

    // Its write is answered by an acknowledgement of its own.
    Connections {
        target: page.mCommands
        function onCustomConfigAckReceived(confId) {
            if (confId === page.confInd)
                page.edited = false
        }
    }

    Connections {
        target: KelbIf
        function onCustomConfigLoadDone() {
            page.reloadConfig()
        }
    }
}
