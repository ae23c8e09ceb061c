.pragma library

// Where a configuration file picked in a file dialog is written: a content
// URL and a name ending in ".xml" (any case) as they are, anything else with
// ".xml" added; nothing for an empty choice.
function savePath(path) {
    var p = String(path)
    if (p === "")
        return ""
    if (p.startsWith("content:") || p.toLowerCase().endsWith(".xml"))
        return p
    return p + ".xml"
}

// A file dialog's answer as a path: a local file URL becomes its path, a
// content URL stays a URL.
function pathOf(url) {
    var s = String(url)
    if (s.startsWith("file://"))
        return decodeURIComponent(s.substring(7))
    return s
}
