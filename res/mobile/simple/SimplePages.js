.pragma library

// The simple interface's pages by key, in the sidebar's order, each with the
// file that draws it.
var pages = [
    { key: "home", title: "Home", source: "SimpleHome.qml" },
    { key: "dash", title: "Dash", source: "SimpleDash.qml" },
    { key: "dyno", title: "Dyno", source: "SimpleDyno.qml" },
    { key: "setup", title: "Set Up", source: "SimpleSetup.qml" },
    { key: "riding", title: "Riding", source: "SimpleRiding.qml" },
    { key: "health", title: "Health", source: "SimpleHealth.qml" },
    { key: "rides", title: "Rides", source: "SimpleRides.qml" },
    { key: "packages", title: "Packages", source: "SimplePackages.qml" }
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

