.pragma library

// The start page's "Device Network" text from a board's network status map.
// The map comes from the board: a field of the wrong type gives "?" or no
// line at all, never an exception.

function isNum(v) {
    return typeof v === "number" && isFinite(v)
}

function numText(v, decimals) {
    if (!isNum(v))
        return "?"
    return decimals === undefined ? String(v) : v.toFixed(decimals)
}

function strText(v) {
    return typeof v === "string" ? v : "?"
}

// hubText and batteryText are the protocol object's own wordings.
function lines(st, hubText, batteryText) {
    if (st === null || typeof st !== "object" || Array.isArray(st))
        return []
    var out = []

    var modes = ["off", "station", "access point"]
    var mode = isNum(st.wifiMode) && st.wifiMode >= 0 && st.wifiMode < modes.length
            && Math.floor(st.wifiMode) === st.wifiMode ? modes[st.wifiMode] : "?"
    out.push("WiFi: " + mode + (st.wifiUp === true ? ", connected " + strText(st.wifiIp) : ", not connected"))

    out.push("Hub: " + hubText(st))

    if (st.modem !== true) {
        out.push("Cellular: none on this board")
    } else {
        var fault = typeof st.modemFault === "string" && st.modemFault !== "" ? " (" + st.modemFault + ")" : ""
        out.push("Cellular: " + strText(st.modemState) + fault)
        if (typeof st.operator === "string" && st.operator !== "")
            out.push("Network: " + st.operator + " " + (typeof st.access === "string" ? st.access : "?"))
        if (isNum(st.rsrp))
            out.push("Signal: " + st.rsrp + " dBm RSRP, " + numText(st.rsrq, 1) + " dB RSRQ")
        else if (isNum(st.rssi))
            out.push("Signal: " + st.rssi + " dBm")
        out.push("Data: " + (st.dataUp === true ? "up, " + numText(st.onlineSeconds) + " s" : "down")
                 + "; " + numText(st.connects) + " connects, " + numText(st.drops) + " drops")
    }

    if (st.gnss === true) {
        out.push("GNSS: " + (st.gnssOn === true ? "on" : "off") + ", " + numText(st.gnssFixes) + " fixes"
                 + (isNum(st.gnssAgeSeconds) ? ", last " + st.gnssAgeSeconds + " s ago" : ""))
    }

    if (st.battery === true)
        out.push("Battery: " + batteryText(st))

    return out
}

function text(st, hubText, batteryText) {
    return lines(st, hubText, batteryText).join("\n")
}
