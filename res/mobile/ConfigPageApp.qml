import QtQuick
import QtQuick.Controls
import Holmer.kelb.kelbinterface 1.0

// The app configuration, parameter by parameter.
ConfigPage {
    id: page
    conf: KelbIf.appConfig()
    configName: "the app configuration"
    writtenAck: "App config write OK"
    rootElement: "APPConfiguration"
    proposedName: "app_config.xml"
    savedText: "Appconf Saved"
    saveFailedText: "Appconf Save Failed"
    loadedText: "Appconf Loaded"
    loadFailedText: "Appconf Load Failed"
    ppmNote: true
    extraActions: [
        { text: "PPM Mapping...", run: function() { ppmBox.open() } },
        { text: "ADC Mapping...", run: function() { adcBox.open() } },
        { text: "Pair NRF...", run: function() { nrfBox.open() } }
    ]

    onWriteRequested: mCommands.setAppConf()
    onReadRequested: mCommands.getAppConf()
    onReadDefaultRequested: mCommands.getAppConfDefault()

    HeldDialog {
        id: ppmBox
        objectName: "ppmBox"
        parent: page
        title: "PPM Mapping"
        standardButtons: Dialog.Close
        screenSource: "PpmMap.qml"
    }
    HeldDialog {
        id: adcBox
        objectName: "adcBox"
        parent: page
        title: "ADC Mapping"
        standardButtons: Dialog.Close
        screenSource: "AdcMap.qml"
    }
    HeldDialog {
        id: nrfBox
        objectName: "nrfBox"
        parent: page
        title: "NRF Pairing"
        standardButtons: Dialog.Close
        screenSource: "NrfPair.qml"
    }

    Connections {
        target: KelbIf
        function onConfigurationChanged() {
            page.reloadGroups()
        }
    }
}
