.pragma library

// What protects the pack, judged against what the controllers can draw.
// Nothing about the pack can be measured, so only the rider's answers and the
// controllers' own limits count; an answer not known is never taken as safe.

function num(x) {
    var n = Number(x)
    return isFinite(n) ? n : 0
}

function word(x, allowed) {
    var w = x === undefined || x === null ? "" : String(x)
    return allowed.indexOf(w) >= 0 ? w : "unknown"
}

// The fuse size that suits a draw: 25 % above it, to the next 5 A.
function suggestedFuse(drawA) {
    return Math.ceil(num(drawA) * 1.25 / 5) * 5
}

// answers: {bms, bmsA, fuse, fuseA}; drawA: the controllers' battery current
// limits added up (0 when not read). Returns {level, points, suggestA}.
function judge(answers, drawA) {
    var a = answers || {}
    var bms = word(a.bms, ["unknown", "yes", "bypassed", "no"])
    var fuse = word(a.fuse, ["unknown", "fuse", "breaker", "none"])
    var bmsA = num(a.bmsA)
    var fuseA = num(a.fuseA)
    var draw = num(drawA)
    var fuseWord = fuse === "breaker" ? "breaker" : "fuse"
    var drawText = String(Math.round(draw))
    var points = []
    var suggest = 0

    function add(level, what) {
        points.push({ level: level, what: what })
    }

    if ((bms === "bypassed" || bms === "no") && fuse === "none") {
        if (bms === "bypassed")
            add("unsafe", qsTr("The BMS is bypassed and there is no fuse: a short in the wiring or the controller has nothing to stop it. Fit a fuse in the battery's + lead before riding."))
        else
            add("unsafe", qsTr("Nothing protects the pack: no BMS and no fuse. A short has nothing to stop it. Fit a fuse in the battery's + lead before riding."))
    }
    if (bms === "unknown")
        add("check", qsTr("Find out whether the pack has a BMS, and whether the motor's current goes through it. Its label, or the seller, will say."))
    var hasFuse = fuse === "fuse" || fuse === "breaker"
    if (fuse === "unknown" || (hasFuse && !(fuseA > 0)))
        add("check", qsTr("Find the fuse or breaker and its rating; it is often in the battery's + lead or the battery's case."))
    if (hasFuse && fuseA > 0 && draw > 0) {
        if (fuseA > 2 * draw) {
            add(bms === "yes" ? "check" : "unsafe",
                qsTr("A %1 A %2 is more than twice the %3 A the controllers can draw, so it would let a fault run far past their limit before it opened. One of about %4 A suits them.")
                    .arg(fuseA).arg(fuseWord).arg(drawText).arg(suggestedFuse(draw)))
        } else if (fuseA < draw) {
            add("check", qsTr("The %1 A %2 is below the %3 A the controllers can draw together: it will open at full power. Lower the controllers' battery current, or fit one of about %4 A.")
                    .arg(fuseA).arg(fuseWord).arg(drawText).arg(suggestedFuse(draw)))
            suggest = fuseA / 1.25
        } else {
            add("ok", qsTr("The %1 A %2 suits the %3 A the controllers can draw.").arg(fuseA).arg(fuseWord).arg(drawText))
        }
    }
    if (bms === "yes" && bmsA > 0 && draw > 0) {
        if (bmsA < draw) {
            add("check", qsTr("The BMS is rated %1 A, below the %2 A the controllers can draw: it will cut the power under hard riding, all at once. Set the controllers' battery current to %1 A or less.")
                    .arg(bmsA).arg(drawText))
            suggest = suggest > 0 ? Math.min(suggest, bmsA) : bmsA
        } else {
            add("ok", qsTr("The BMS's %1 A covers what the controllers draw.").arg(bmsA))
        }
    }
    if (bms === "yes" && !(bmsA > 0))
        add("check", qsTr("Find the BMS's discharge rating, so the controllers can be kept below it."))
    if (!(draw > 0))
        add("check", qsTr("Connect to the controllers to compare the answers with what they can draw."))

    var level = "ok"
    for (var i = 0; i < points.length; ++i) {
        if (points[i].level === "unsafe")
            level = "unsafe"
        else if (points[i].level === "check" && level === "ok")
            level = "check"
    }
    return { level: level, points: points, suggestA: Math.max(0, Math.floor(suggest)) }
}
