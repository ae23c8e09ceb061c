.pragma library

// A file URL from a dialog as a local path: percent-decoded, "file://"
// removed, and on Windows the slash before a drive letter removed.
function toPath(url) {
    var s = String(url)
    if (s.startsWith("file://"))
        s = s.substring(7)
    try {
        s = decodeURIComponent(s)
    } catch (e) {
        // A lone "%" is a character of the name.
    }
    if (Qt.platform.os === "windows" && /^\/[A-Za-z]:/.test(s))
        s = s.substring(1)
    return s
}
