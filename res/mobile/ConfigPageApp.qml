import QtQuick
import Holmer.kelb.kelbinterface 1.0

// The app configuration, parameter by parameter.
ConfigPage {
    id: page
    conf: KelbIf.appConfig()
    rootElement: "APPConfiguration"
    proposedName: "app_config.xml"
    savedText: "Appconf Saved"
    saveFailedText: "Appconf Save Failed"
    loadedText: "Appconf Loaded"
    loadFailedText: "Appconf Load Failed"
    ppmNote: true
    extraActions: [
        { text: "PPM Mapping...", run: function() { page.notBuilt("PPM Mapping") } },
        { text: "ADC Mapping...", run: function() { page.notBuilt("ADC Mapping") } },
        { text: "Pair NRF...", run: function() { page.notBuilt("NRF Pairing") } }
    ]

    onWriteRequested: mCommands.setAppConf()
    onReadRequested: mCommands.getAppConf()
    onReadDefaultRequested: mCommands.getAppConfDefault()

    function notBuilt(title) {
        KelbIf.emitMessageDialog(title, "The input mapping and pairing dialogs are not part of this build yet.",
                                 false, false)
    }

    Connections {
        target: KelbIf
        function onConfigurationChanged() {
            page.reloadGroups()
        }
    }
}
