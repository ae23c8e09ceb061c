.pragma library

// The shell's fixed tabs, in order, and the screens the shell holds. A screen
// that has not landed yet shows a page naming what is missing; when it lands
// its row names its own file instead, and nothing else changes.
var missingPage = "MissingPage.qml"

var fixedTabs = [
    { title: "Start", source: "StartPage.qml", missing: "" },
    { title: "RT Data", source: "RtPages.qml", missing: "" },
    { title: "BMS", source: "BMS.qml", missing: "" },
    { title: "Profiles", source: missingPage, missing: "The profiles page" },
    { title: "Terminal", source: missingPage, missing: "The terminal" },
    { title: "LispBM", source: missingPage, missing: "The LispBM scripting page" },
    { title: "Logs", source: missingPage, missing: "The log analysis page" },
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
var motorCfg = { title: "Motor Cfg", source: missingPage, missing: "The motor configuration editor" }
var appCfg = { title: "App Cfg", source: missingPage, missing: "The app configuration editor" }
var customCfg = { source: missingPage, missing: "The custom configuration editor" }

// Screens the window holds and opens on request.
var held = {
    settings: { source: "Settings.qml", missing: "" },
    introWizard: { source: "SetupWizardIntro.qml", missing: "" },
    controls: { source: "Controls.qml", missing: "" },
    multiSettings: { source: missingPage, missing: "Settings for every controller on the bus" },
    canScreen: { source: "CanScreen.qml", missing: "" },
    connectScreen: { source: "ConnectScreen.qml", missing: "" },
    migration: { source: missingPage, missing: "The configuration restore dialog" },
    imuWizard: { source: missingPage, missing: "The IMU set-up wizard" },
    directionSetup: { source: missingPage, missing: "The motor direction list" },
    nrfPair: { source: missingPage, missing: "NRF remote pairing" },
    ppmMap: { source: missingPage, missing: "The PPM input mapping" },
    adcMap: { source: missingPage, missing: "The ADC input mapping" },
    fwUpdate: { source: missingPage, missing: "The firmware update" },
    packages: { source: missingPage, missing: "The package store" },
    sounds: { source: missingPage, missing: "The sounds page" },
    logBox: { source: missingPage, missing: "Realtime data logging" }
}

// What a page's loader sets on it: only the placeholder takes the text.
function initialProperties(row) {
    return row.source === missingPage ? { what: row.missing } : {}
}
