.pragma library

// What a controller prints for "faults" and "throttle_status", turned into
// words a rider can act on. Everything here comes from the board, so it is
// read as plain data: unknown keys are skipped, numbers that do not parse
// are left out, and no name is looked up past the tables' own entries.

var words = {
    "OVER_VOLTAGE": ["The battery voltage went over the limit.",
                     "Usually braking or regen into a full battery: lower the regen current, or check the maximum input voltage setting."],
    "UNDER_VOLTAGE": ["The battery voltage fell under the limit.",
                      "A flat or sagging battery, or a loose battery connection; check the charge and the cutoff settings."],
    "DRV": ["The gate driver reported a fault.",
            "Check the motor wires for a short to each other or to the frame; it can also mean damaged power stage parts."],
    "ABS_OVER_CURRENT": ["The motor current spiked past the absolute limit.",
                         "A sudden brake or speed change, settings from a bad detection, or a motor wire problem; run the motor detection again."],
    "OVER_TEMP_FET": ["The controller got too hot.",
                      "Give it more airflow or a heatsink, or lower the current limits."],
    "OVER_TEMP_MOTOR": ["The motor got too hot.",
                        "Lower the current limits, or check the motor temperature sensor setting matches the sensor."],
    "GATE_DRIVER_OVER_VOLTAGE": ["The gate driver's supply went too high.",
                                 "A hardware fault: contact the controller's maker."],
    "GATE_DRIVER_UNDER_VOLTAGE": ["The gate driver's supply went too low.",
                                  "A hardware or supply fault: check the battery connection, then contact the maker."],
    "MCU_UNDER_VOLTAGE": ["The controller's own 3.3 V supply dipped.",
                          "Check what is powered from the controller's 3.3 V and 5 V pins."],
    "BOOTING_FROM_WATCHDOG_RESET": ["The firmware stopped responding and restarted itself.",
                                    "Note what you were doing; a crash report may be on the controller for Fernwick to read."],
    "HIGH_OFFSET_CURRENT_SENSOR_1": ["A current sensor read wrong at power-up.",
                                     "Do not power up while the motor turns; if it stays, it is a hardware fault."],
    "HIGH_OFFSET_CURRENT_SENSOR_2": ["A current sensor read wrong at power-up.",
                                     "Do not power up while the motor turns; if it stays, it is a hardware fault."],
    "HIGH_OFFSET_CURRENT_SENSOR_3": ["A current sensor read wrong at power-up.",
                                     "Do not power up while the motor turns; if it stays, it is a hardware fault."],
    "UNBALANCED_CURRENTS": ["The three motor currents did not add up.",
                            "Check for a loose or broken motor wire."],
    "BRK": ["The hardware over-current protection tripped.",
            "A short or a very hard current spike: check the motor wires."],
    "ENCODER_SPI": ["The encoder stopped answering.",
                    "Check the encoder's wiring and plug."],
    "ENCODER_SINCOS_BELOW_MIN_AMPLITUDE": ["The encoder's signal was too weak.",
                                           "Check the encoder's wiring and supply."],
    "ENCODER_SINCOS_ABOVE_MAX_AMPLITUDE": ["The encoder's signal was too strong.",
                                           "Check the encoder's wiring and supply."],
    "FLASH_CORRUPTION": ["The firmware's storage is corrupt.",
                         "Update the firmware again."],
    "FLASH_CORRUPTION_APP_CFG": ["The stored app settings are corrupt.",
                                 "Write the app settings again."],
    "FLASH_CORRUPTION_MC_CFG": ["The stored motor settings are corrupt.",
                                "Write the motor settings again."],
    "THROTTLE_RANGE": ["The throttle signal left its range, or its two sensors disagreed.",
                       "The motor was held at zero throttle until the throttle was let go. Check the throttle's plug and wires; with a two-sensor throttle, check both are mapped to read the same."]
}

var throttleWords = {
    "low": ["The throttle signal dropped below its lowest.",
            "The throttle's + (power) or signal wire is open, or + is shorted to -. Check the plug, and the wires where they bend at the handlebar."],
    "high": ["The throttle signal went above its highest.",
             "The throttle's - (ground) wire is open, or + touches the signal wire. Check the plug and the wires."],
    "spike": ["The throttle signal jumped all at once.",
              "A loose plug, or the throttle plugged in while powered on. Check the plug is fully home."]
}

var prefix = "FAULT_CODE_"

// Own entries only: a board naming "constructor" or "__proto__" gets the
// unknown-fault words, never something of the object's prototype.
function own(table, key) {
    return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : null
}

function shortName(code) {
    var s = String(code === undefined || code === null ? "" : code)
    return s.indexOf(prefix) === 0 ? s.substring(prefix.length) : s
}

// { what, check } of a fault name, with or without its prefix.
function plain(code) {
    var name = shortName(code)
    var w = own(words, name)
    if (w)
        return { what: w[0], check: w[1] }
    return { what: name.replace(/_/g, " ").toLowerCase(), check: "See Advanced for the details." }
}

function finite(v) {
    return typeof v === "number" && isFinite(v)
}

// The "faults" output: the fault active now and each fault block since
// power-up.
function parse(text) {
    var result = { active: "", faults: [] }
    var lines = String(text === undefined || text === null ? "" : text).split(/\r\n|\r|\n/)
    var fault = null
    for (var i = 0; i < lines.length; i++) {
        var colon = lines[i].indexOf(":")
        if (colon < 0)
            continue
        var key = lines[i].substring(0, colon).trim()
        var value = lines[i].substring(colon + 1).trim()
        if (value === "" || !/^[A-Za-z ]+$/.test(key))
            continue
        if (key === "Active fault") {
            result.active = value === "FAULT_CODE_NONE" ? "" : value
        } else if (key === "Fault") {
            fault = { code: value }
            result.faults.push(fault)
        } else if (fault !== null) {
            var field = key === "Current" ? "current" : key === "Voltage" ? "voltage"
                      : key === "RPM" ? "rpm" : key === "Duty" ? "duty" : ""
            var n = Number(value)
            if (field !== "" && value !== "" && isFinite(n))
                fault[field] = n
        }
    }
    return result
}

function detail(f) {
    if (!f)
        return ""
    var parts = []
    if (finite(f.current))
        parts.push(f.current.toFixed(1) + " A")
    if (finite(f.voltage))
        parts.push(f.voltage.toFixed(1) + " V")
    if (finite(f.rpm))
        parts.push(Math.round(f.rpm) + " ERPM")
    if (finite(f.duty))
        parts.push("duty " + f.duty.toFixed(2))
    return parts.length > 0 ? "At the time: " + parts.join(", ") : ""
}

function count(v) {
    var n = Number(v)
    return isFinite(n) && n > 0 ? n : 0
}

// { head, detail } of a throttle status map, or null when there is nothing
// to say.
function throttleText(t) {
    if (!t || typeof t !== "object" || t.known !== true || t.state === "off")
        return null
    var held = typeof t.fault === "string" ? own(throttleWords, t.fault) : null
    if (t.state === "held" && held)
        return { head: "Throttle held off now",
                 detail: [held[0], held[1], "Once it is fixed, let the throttle go fully and it comes back."].join(" ") }
    var n = count(t.low) + count(t.high) + count(t.spike)
    var last = typeof t.last === "string" ? own(throttleWords, t.last) : null
    if (n > 0 && last) {
        var since = Number(t.since)
        return { head: n === 1 ? "Throttle: one wiring fault since power-up"
                               : "Throttle: %1 wiring faults since power-up".replace("%1", n),
                 detail: ["The last was %1 s ago.".replace("%1", isFinite(since) ? Math.round(since) : 0),
                          last[0], last[1]].join(" ") }
    }
    var min = Number(t.min)
    var max = Number(t.max)
    if (t.state === "unguarded" || (isFinite(min) && isFinite(max) && min <= 0.05 && max >= 3.3))
        return { head: "Throttle: no wiring check",
                 detail: "Its range is the stock 0 to %1 V, which a broken wire never leaves. Run the throttle check in Set Up to catch one."
                         .replace("%1", (isFinite(max) ? max : 3.3).toFixed(1)) }
    var text = ""
    if (t.seen === true) {
        var v = [t.seenMin, t.seenMax, t.min, t.max].map(function(x) {
            var n2 = Number(x)
            return (isFinite(n2) ? n2 : 0).toFixed(2)
        })
        text = "It has read %1 to %2 V, inside %3 to %4 V."
            .replace("%1", v[0]).replace("%2", v[1]).replace("%3", v[2]).replace("%4", v[3])
    }
    return { head: "Throttle wiring OK", detail: text }
}

// One controller of the report, from its entry of the bus list and what it
// printed.
function entry(controller, faultsText, throttle) {
    if (controller && controller.error !== undefined)
        return { name: "", active: "", faults: [], throttle: null, error: String(controller.error) }
    var parsed = parse(faultsText)
    var id = controller ? Number(controller.id) : -1
    return { name: id < 0 ? "This controller" : "CAN " + id, active: parsed.active, faults: parsed.faults,
             throttle: throttle ? throttle : null, error: "" }
}

// The bold line of a controller's group.
function headline(e) {
    if (e.error !== "")
        return e.error
    if (e.active !== "")
        return "Faulted now: " + plain(e.active).what
    var n = e.faults.length
    if (n === 0)
        return "No motor faults"
    if (n === 1)
        return "No motor fault now; one since power-up"
    return "No motor fault now; %1 since power-up".replace("%1", n)
}
