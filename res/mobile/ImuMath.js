.pragma library

// Arithmetic of the IMU wizard: filters, the rotation of angle triples, the
// yaw-offset search and the filter profiles.

// The wizard's own value of pi, used for every degree-radian conversion.
var pi = 3.14159265358
var yawStep = 0.261799387798

function toDeg(rad) {
    return rad * 180 / pi
}

function toRad(deg) {
    return deg * pi / 180
}

function sinCos(a) {
    return a === 0 ? [0, 1] : [Math.sin(a), Math.cos(a)]
}

// The triple [roll, pitch, yaw] turned by the rotation (r, p, y).
function rotate(v, r, p, y) {
    var a = sinCos(y), b = sinCos(p), c = sinCos(r)
    var s1 = a[0], c1 = a[1], s2 = b[0], c2 = b[1], s3 = c[0], c3 = c[1]
    var m11 = c1 * c2, m12 = c1 * s2 * s3 - c3 * s1, m13 = s1 * s3 + c1 * c3 * s2
    var m21 = c2 * s1, m22 = c1 * c3 + s1 * s2 * s3, m23 = c3 * s1 * s2 - c1 * s3
    var m31 = -s2, m32 = c2 * s3, m33 = c2 * c3
    return [v[0] * m11 + v[1] * m12 + v[2] * m13,
            v[0] * m21 + v[1] * m22 + v[2] * m23,
            v[0] * m31 + v[1] * m32 + v[2] * m33]
}

// One step of the yaw-offset search towards the offset that shows the most
// pitch; past +pi it goes round to -pi and the other way.
function yawSearch(offset, roll, pitch, yaw) {
    function pitchFor(o) {
        return rotate([roll, pitch, yaw], 0, 0, o)[1]
    }
    var here = pitchFor(offset)
    if (pitchFor(offset + yawStep) > here)
        offset += yawStep
    else if (pitchFor(offset - yawStep) > here)
        offset -= yawStep
    if (offset > pi)
        offset = -pi
    else if (offset < -pi)
        offset = pi
    return offset
}

// Gyro noise level after one more raw gyro X sample; the IMU works while the
// level is at least 0.01.
function noiseLevel(level, gyroX, previousGyroX) {
    return 0.9 * level + 0.1 * Math.abs(gyroX - previousGyroX)
}

var workingLevel = 0.01

var kindNames = { 0: "Off", 2: "MPU6050", 3: "ICM20948", 4: "BMI160", 5: "LSM6DS3" }
var chipKinds = { "MPU6050": 2, "ICM20948": 3, "BMI160": 4, "LSM6DS3": 5 }

// The kind and its text for a configured type; the internal type (1) takes
// the board's answer to the internal-type query.
function imuKind(type, internalAnswer) {
    if (type !== 1)
        return { kind: type, text: kindNames[type] !== undefined ? kindNames[type] : "Unknown" }
    var t = String(internalAnswer)
    // The board echoes the query when it could not read the chip.
    if (/^-> imu_type_internal \r?\n$/.test(t))
        return { kind: 1, text: "Internal: Read error, redo search." }
    var chip = t.trim()
    return { kind: chipKinds[chip] !== undefined ? chipKinds[chip] : 1, text: "Internal " + t }
}

var profileNames = ["Default", "Logs", "Balance Unicycle", "Balance Skateboard"]

// The filter settings of a profile for an IMU kind.
function profile(name, kind) {
    switch (name) {
    case "Logs":
        return { rate: 200, mode: 1, decay: 1.0, kp: 0.3, accZ: 0.0, gyro: 0.0 }
    case "Balance Unicycle":
        return { rate: kind === 4 ? 800 : (kind === 5 ? 833 : 1000), mode: 1, decay: 1.0, kp: 0.2, accZ: 0.0,
                 gyro: 0.0 }
    case "Balance Skateboard":
        return { rate: kind === 4 ? 800 : (kind === 5 ? 832 : 1000), mode: 1, decay: 0.02, kp: 2.0, accZ: 1.0,
                 gyro: 0.0 }
    default:
        return { rate: 200, mode: 0, decay: 1.0, kp: 0.3, accZ: 0.0, gyro: 0.0 }
    }
}

function ahrsName(mode) {
    return ["Madgwick", "Mahony", "Madgwick Fusion"][mode] || "Unknown"
}
