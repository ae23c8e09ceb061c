.pragma library

// The shell's fixed tabs, in order, and the screens the shell holds. A screen
// that has not landed yet shows a page naming what is missing; when it lands
// its row names its own file instead, and nothing else changes.
var missingPage = "MissingPage.qml"

var fixedTabs = [
    { title: "Start", source: missingPage, missing: "The start page" },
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
var motorCfg = { title: "Motor Cfg", source: "ConfigPageMotor.qml", missing: "" }
var appCfg = { title: "App Cfg", source: "ConfigPageApp.qml", missing: "" }
var customCfg = { source: "ConfigPageCustom.qml", missing: "" }

// Screens the window holds and opens on request.
var held = {
    settings: { source: missingPage, missing: "The settings dialog" },
    introWizard: { source: "", missing: "The introduction wizard" },
    controls: { source: "Controls.qml", missing: "" },
    multiSettings: { source: "MultiSettings.qml", missing: "" },
    canScreen: { source: "CanScreen.qml", missing: "" },
    connectScreen: { source: "ConnectScreen.qml", missing: "" },
    migration: { source: "ConfigMigrationDialog.qml", missing: "" }
}

// What a page's loader sets on it: only the placeholder takes the text.
function initialProperties(row) {
    return row.source === missingPage ? { what: row.missing } : {}
}
