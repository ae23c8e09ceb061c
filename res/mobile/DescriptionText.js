.pragma library

// Package descriptions come from outside: pictures they name on a server are
// never fetched (the text of a markdown picture stays as its words), and
// only pictures inside the program or the package remain.
function isRemote(src) {
    var s = String(src).trim().replace(/^["']|["']$/g, "")
    if (s.startsWith("//"))
        return true
    var m = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(s)
    if (!m)
        return false
    var scheme = m[1].toLowerCase()
    return scheme !== "qrc" && scheme !== "data" && scheme !== "image"
}

function markdownWithoutRemoteImages(md) {
    return String(md).replace(/!\[([^\]]*)\]\(\s*<?([^)\s>]+)>?(\s+"[^"]*")?\s*\)/g, function(all, alt, src) {
        return isRemote(src) ? alt : all
    })
}

function htmlWithoutRemoteImages(html) {
    return String(html).replace(/<img\b[^>]*>/gi, function(tag) {
        var m = /\bsrc\s*=\s*("[^"]*"|'[^']*'|[^\s>]+)/i.exec(tag)
        return m && !isRemote(m[1]) ? tag : ""
    })
}

// Links in a description open only for the web and mail.
function linkAllowed(link) {
    var l = String(link).trim().toLowerCase()
    return l.startsWith("http://") || l.startsWith("https://") || l.startsWith("mailto:")
}
