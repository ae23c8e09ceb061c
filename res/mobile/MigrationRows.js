.pragma library

// The rows of a restore offer, as the dialog lists them.

var kindOrder = ["changed", "added", "dropped", "retyped"]

// By kind in the order above, rows of one kind in the order given; a kind
// not known goes last.
function sorted(rows) {
    var keyed = []
    for (var i = 0; i < rows.length; i++) {
        var k = kindOrder.indexOf(rows[i].kind)
        keyed.push({ rank: k < 0 ? kindOrder.length : k, at: i, row: rows[i] })
    }
    keyed.sort(function(a, b) { return a.rank !== b.rank ? a.rank - b.rank : a.at - b.at })
    return keyed.map(function(e) { return e.row })
}

function outcome(kind) {
    switch (kind) {
    case "changed":
        return "Restored"
    case "added":
        return "New: keeps default"
    case "dropped":
        return "Removed"
    case "retyped":
        return "Not restored: type changed"
    }
    return String(kind)
}

function restorable(kind) {
    return kind === "changed"
}

function shown(value) {
    var s = value === undefined || value === null ? "" : String(value)
    return s === "" ? "-" : s
}

function valueLine(row) {
    return row.config + ": " + shown(row.before) + "  \u2192  " + shown(row.now)
}

function title(row) {
    return row.longName !== undefined && String(row.longName) !== "" ? String(row.longName) : String(row.name)
}

function restorableCount(rows) {
    var n = 0
    for (var i = 0; i < rows.length; i++)
        n += restorable(rows[i].kind) ? 1 : 0
    return n
}

function countText(n) {
    return n === 1 ? "1 setting" : n + " settings"
}
