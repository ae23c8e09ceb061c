.pragma library

// The simple interface's pages by key, in the sidebar's order. A page that
// has not landed yet shows a page naming what is missing; when it lands its
// row names its own file instead, and nothing else changes.
var missingPage = "SimpleMissingPage.qml"

var pages = [
    { key: "home", title: "Home", source: "SimpleHome.qml", missing: "" },
    { key: "dash", title: "Dash", source: "SimpleDash.qml", missing: "" },
    { key: "dyno", title: "Dyno", source: "SimpleDyno.qml", missing: "" },
    { key: "setup", title: "Set Up", source: "SimpleSetup.qml", missing: "" },
    { key: "riding", title: "Riding", source: "SimpleRiding.qml", missing: "" },
    { key: "health", title: "Health", source: "SimpleHealth.qml", missing: "" },
    { key: "rides", title: "Rides", source: "SimpleRides.qml", missing: "" },
    { key: "packages", title: "Packages", source: "SimplePackages.qml", missing: "" }
]

// The overlay speedo's desktop windows by style ("pill" for any other).
var speedoWindows = {
    pill: "SimpleSpeedoWindow.qml",
    edge: "SimpleSpeedoEdgeWindow.qml",
    corners: "SimpleSpeedoCornersWindows.qml"
}

// Pages whose live values the shell asks for while they show.
var polled = ["home", "dash", "dyno"]

function row(key) {
    for (var i = 0; i < pages.length; i++) {
        if (pages[i].key === key)
            return pages[i]
    }
    return null
}

function isPolled(key) {
    return polled.indexOf(key) >= 0
}

function speedoWindow(style) {
    return Object.prototype.hasOwnProperty.call(speedoWindows, style) ? speedoWindows[style] : speedoWindows.pill
}

// What a page's loader sets on it: only the placeholder takes the text.
function initialProperties(r) {
    return r.source === missingPage ? { what: r.missing } : {}
}
