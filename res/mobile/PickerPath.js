.pragma library

// Folder URLs of the in-app pickers, kept as "file:///..." text.
var root = "file:///"

function isRoot(folder) {
    return String(folder) === root
}

// The toolbar's text: the URL with the first four slashes after the prefix
// shown as arrows.
function shown(folder) {
    var s = String(folder)
    if (!s.startsWith(root))
        return s
    var rest = s.substring(root.length)
    for (var i = 0; i < 4; i++)
        rest = rest.replace("/", "\u25BA")
    return root + rest
}

function enter(folder, name) {
    var s = String(folder)
    return isRoot(s) ? s + name : s.replace(/\/$/, "") + "/" + name
}

function parentOf(folder) {
    var s = String(folder).replace(/\/$/, "")
    if (isRoot(s + "/") && s.length <= root.length)
        return root
    var i = s.lastIndexOf("/")
    var up = i >= 0 ? s.substring(0, i) : s
    return up.length < root.length ? root : (up === "file://" ? root : up)
}
