.pragma library

// The shell's fixed tabs, in order, and the screens the shell holds. A screen
// that has not landed yet shows a page naming what is missing; when it lands
// its row names its own file instead, and nothing else changes.
var missingPage = "MissingPage.qml"

var fixedTabs = [
    { title: "Start", source: "StartPage.qml", missing: "" },
    { title: "RT Data", source: "RtPages.qml", missing: "" },
    { title: "BMS", source: "BMS.qml", missing: "" },
    { title: "Profiles", source: "Profiles.qml", missing: "" },
    { title: "Terminal", source: "Terminal.qml", missing: "" },
    { title: "LispBM", source: "Lisp.qml", missing: "" },
    { title: "Logs", source: "LogAnalysis.qml", missing: "" },
    { title: "Inputs", source: "HwInputs.qml", missing: "" }
]

// The five realtime pages of the "RT Data" tab, top to bottom.
var rtPages = [
    { source: "RtData.qml", missing: "" },
    { source: "RtDataSetup.qml", missing: "" },
    { source: "RtImuPage.qml", missing: "" },
    { source: "StatPage.qml", missing: "" },
    { source: "RtDataSpeed.qml", missing: "" }
]

// Tabs that come and go with the board.
var motorCfg = { title: "Motor Cfg", source: "ConfigPageMotor.qml", missing: "" }
var appCfg = { title: "App Cfg", source: "ConfigPageApp.qml", missing: "" }
var customCfg = { source: "ConfigPageCustom.qml", missing: "" }

// Screens the window holds and opens on request.
var held = {
    settings: { source: "Settings.qml", missing: "" },
    introWizard: { source: "SetupWizardIntro.qml", missing: "" },
    controls: { source: "Controls.qml", missing: "" },
    multiSettings: { source: "MultiSettings.qml", missing: "" },
    canScreen: { source: "CanScreen.qml", missing: "" },
    connectScreen: { source: "ConnectScreen.qml", missing: "" },
    migration: { source: "ConfigMigrationDialog.qml", missing: "" },
    imuWizard: { source: "SetupWizardIMU.qml", missing: "" },
    directionSetup: { source: "DirectionSetup.qml", missing: "" },
    nrfPair: { source: "NrfPair.qml", missing: "" },
    ppmMap: { source: "PpmMap.qml", missing: "" },
    adcMap: { source: "AdcMap.qml", missing: "" },
    fwUpdate: { source: "FwUpdate.qml", missing: "" },
    packages: { source: "Packages.qml", missing: "" },
    sounds: { source: "Sounds.qml", missing: "" },
    // The start page's realtime logging group.
    logBox: { source: "LogBox.qml", missing: "" }
}

// What a page's loader sets on it: only the placeholder takes the text.
function initialProperties(row) {
    return row.source === missingPage ? { what: row.missing } : {}
}
