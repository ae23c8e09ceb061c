#!/usr/bin/env python3
"""A plain reference for the log analysis engine on a realtime CSV log, with
the same rules and Python's csv module: read the samples, build the 52-column
log with its GNSS trip, select every row and build the track, take the row
times, the statistics rows and the ride figures. Prints them as JSON.

    loganalysis_reference.py [--stats] LOG

--stats stops at the statistics table: no track, row times or ride figures.

Numbers follow one grammar: an optional sign, digits with an optional
fraction (or a fraction alone), an optional exponent; a real that is not
finite, or an integer outside 32 bits, reads as 0. Nothing else is a number."""
import csv
import json
import math
import re
import sys

REAL = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
INT = re.compile(r"^[+-]?\d+$")

A = 6378137.0
E2 = 0.0066943799901413165
REF_DEFAULT = (57.71495867, 12.89134921, 219.0)
FILTER_OUTLIERS = True
FILTER_HACC = 20.0
FILTER_MAX_DIST_KM = 50.0


def real(cell):
    if not REAL.match(cell):
        return 0.0
    try:
        v = float(cell)
    except ValueError:
        return 0.0
    return v if math.isfinite(v) else 0.0


def integer(cell):
    if not INT.match(cell):
        return 0
    v = int(cell)
    return v if -2147483648 <= v <= 2147483647 else 0


def xyz(lat, lon, h):
    p, l = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1.0 - E2 * math.sin(p) ** 2)
    return ((n + h) * math.cos(p) * math.cos(l), (n + h) * math.cos(p) * math.sin(l),
            (n * (1.0 - E2) + h) * math.sin(p))


def distance(a, b):
    pa, pb = xyz(*a), xyz(*b)
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(pa, pb)))


def enu(ref, llh):
    x0, y0, z0 = xyz(*ref)
    x, y, z = xyz(*llh)
    dx, dy, dz = x - x0, y - y0, z - z0
    sp, cp = math.sin(math.radians(ref[0])), math.cos(math.radians(ref[0]))
    sl, cl = math.sin(math.radians(ref[1])), math.cos(math.radians(ref[1]))
    return (-sl * dx + cl * dy, -sp * cl * dx - sp * sl * dy + cp * dz)


# Columns of a sample (0-based position in the file, integer or real).
INT_COLS = {0, 17, 18, 20, 21, 24, 36, 37, 47, 60}


def samples(path):
    out = []
    header = False
    with open(path, newline="") as f:
        for row in csv.reader(f, delimiter=";", quoting=csv.QUOTE_NONE, strict=False):
            if len(row) == 1:
                row = row[0].split(",")
            if len(row) < 22:
                continue
            if not header:
                header = True
                continue
            n = len(row)
            limit = 61 if n >= 61 else 55 if n >= 55 else 22
            s = [0.0] * 61
            s[24] = s[37] = s[47] = -1  # setup, IMU and fix times: none
            for c in range(limit):
                s[c] = integer(row[c]) if c in INT_COLS else real(row[c])
            if not 0 <= s[20] <= 34:
                s[20] = 0
            out.append(s)
    return out


def build_rows(samples_):
    """The 52 columns per sample and the reference point."""
    ref = REF_DEFAULT
    cand = samples_[0] if samples_ else None
    for s in samples_:
        if s[47] >= 0 and s[53] > 0 and (cand[53] > s[53] or cand[53] <= 0):
            cand = s
    if cand is not None and cand[47] >= 0:
        ref = (cand[48], cand[49], cand[50])
    rows = []
    trip = 0.0
    prev = None
    for s in samples_:
        if s[47] >= 0:
            ok = True
            if FILTER_OUTLIERS:
                ok = FILTER_HACC > s[53] and distance((s[48], s[49], s[50]), (cand[48], cand[49], cand[50])) \
                    < FILTER_MAX_DIST_KM * 1000.0
            if ok:
                if prev is not None:
                    e1, n1 = enu(ref, (s[48], s[49], s[50]))
                    e0, n0 = enu(ref, (prev[48], prev[49], prev[50]))
                    trip += math.hypot(e1 - e0, n1 - n0)
                prev = s
        t = s[0] / 1000.0
        rows.append([
            s[33] * 3.6, s[51] * 3.6, t, s[47] / 1000.0, t, s[34], s[35], trip, s[32], s[31],
            s[31] * s[1], s[11], s[12] * 100, s[20], s[1], s[29] * 100, s[2], s[6], s[25], s[26],
            s[27], s[28], s[9], s[10], s[22], s[23], s[3], s[4], s[5], s[19],
            s[38], s[39], s[40], s[41], s[42], s[43], s[44], s[45], s[46],
            s[7], s[8], s[13], s[14], s[15], s[16],
            s[48], s[49], s[50], s[52] * 3.6, s[53], s[54], s[36],
        ])
    return rows, ref


KEYS = ["kmh_kelb", "kmh_gnss", "t_day", "t_day_pos", "t_trip", "trip_kelb", "trip_kelb_abs", "trip_gnss",
        "setup_curr_motor", "setup_curr_battery", "setup_power", "erpm", "duty", "fault", "v_in", "soc",
        "t_mosfet", "t_motor", "cnt_ah", "cnt_ah_chg", "cnt_wh", "cnt_wh_chg", "id", "iq", "vd", "vq",
        "t_mosfet_1", "t_mosfet_2", "t_mosfet_3", "position", "roll", "pitch", "yaw", "acc_x", "acc_y",
        "acc_z", "gyro_x", "gyro_y", "gyro_z", "v1_curr_motor", "v1_curr_battery", "v1_cnt_ah",
        "v1_cnt_ah_chg", "v1_cnt_wh", "v1_cnt_wh_chg", "gnss_lat", "gnss_lon", "gnss_alt", "gnss_v_vel",
        "gnss_h_acc", "gnss_v_acc", "num_kelb"]
COL = {k: i for i, k in enumerate(KEYS)}
TIME_STAMP = {"t_day", "t_day_pos", "t_trip"}


def day_step(dt):
    return dt + 86400.0 if dt < -43200.0 else dt


def track(rows, ref):
    pts = []
    last_ms = -1
    jumps = 0
    prev = None
    for row in rows:
        h = row[COL["gnss_h_acc"]]
        if not h > 0:
            continue
        m = math.trunc(row[COL["t_day_pos"]] * 1000.0)
        if m == last_ms or (FILTER_OUTLIERS and not h < FILTER_HACC):
            continue
        last_ms = m
        lat, lon, alt = row[COL["gnss_lat"]], row[COL["gnss_lon"]], row[COL["gnss_alt"]]
        if FILTER_OUTLIERS and not distance((lat, lon, 0.0), (ref[0], ref[1], 0.0)) < FILTER_MAX_DIST_KM * 1000:
            continue
        e, n = enu(ref, (lat, lon, alt))
        t = row[COL["t_day"]]
        if prev is not None and FILTER_OUTLIERS:
            d = math.hypot(e - prev[0], n - prev[1])
            dt = day_step(t - prev[2])
            if jumps > 4:
                jumps = 0
            elif d > max(0.1, abs(dt)) * 100.0:
                jumps += 1
                continue
            else:
                jumps = 0
        pts.append((e, n, "%g" % t))
        prev = (e, n, t)
    return pts


def elapsed(rows):
    times = []
    base = None
    for row in rows:
        v = row[COL["t_day"]]
        if base is None or base < 0:
            base = v
            times.append(0.0)
            continue
        d = v - base
        times.append(d + 86400.0 if d < 0 else d)
    return times


def clock(ms):
    ms %= 86400000
    return "%02d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def fixed(v, decimals=2):
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return "%.*f" % (decimals, v)


def statistics(sel):
    if len(sel) < 2:
        return []
    first, last = sel[0], sel[-1]
    dur = math.trunc((last[COL["t_day"]] - first[COL["t_day"]]) * 1000)
    if dur < 0:
        dur += 86400000
    s = dur / 1000.0

    def diff(key):
        return last[COL[key]] - first[COL[key]]

    def per_km(dist):
        return fixed((diff("cnt_wh") - diff("cnt_wh_chg")) / (dist / 1000.0)) + " wh/km" if dist > 0 else "-"

    def div(a, b):
        if b == 0:
            return math.nan if a == 0 else math.copysign(math.inf, a)
        return a / b

    return [
        ["Samples", str(len(sel))],
        ["Total Time", clock(dur)],
        ["Distance", fixed(diff("trip_kelb")) + " m"],
        ["Distance ABS", fixed(diff("trip_kelb_abs")) + " m"],
        ["Distance GNSS", fixed(diff("trip_gnss")) + " m"],
        ["Wh", fixed(diff("cnt_wh")) + " Wh"],
        ["Wh Charged", fixed(diff("cnt_wh_chg")) + " Wh"],
        ["Ah", fixed(diff("cnt_ah")) + " Ah"],
        ["Ah Charged", fixed(diff("cnt_ah_chg")) + " Ah"],
        ["Avg Speed", fixed(div(3.6 * diff("trip_kelb_abs"), s)) + " km/h"],
        ["Avg Speed GNSS", fixed(div(3.6 * diff("trip_gnss"), s)) + " km/h"],
        ["Efficiency", per_km(diff("trip_kelb_abs"))],
        ["Efficiency GNSS", per_km(diff("trip_gnss"))],
        ["Avg Sample Rate", fixed(div(len(sel), s)) + " Hz"],
    ]


PEAKS = [
    ("Top speed", ["kmh_kelb", "kmh_gnss"], max, "km/h"),
    ("Most power", ["setup_power"], max, "W"),
    ("Most motor current", ["setup_curr_motor"], max, "A"),
    ("Most battery current", ["setup_curr_battery"], max, "A"),
    ("Most braking current", ["setup_curr_battery"], min, "A"),
    ("Lowest voltage", ["v_in"], min, "V"),
    ("Hottest controller", ["t_mosfet"], max, "\u00b0C"),
    ("Hottest motor", ["t_motor"], max, "\u00b0C"),
]


def column(keys):
    for k in keys:
        if k in COL and k not in TIME_STAMP:
            return COL[k]
    return None


def best_time(t, v, reached):
    n = min(len(t), len(v))
    if n < 2:
        return -1.0
    start = 0 if abs(v[0]) < 1 else -1
    recorded = False
    vmax = dist = 0.0
    best = -1.0
    for i in range(1, n):
        dt = t[i] - t[i - 1]
        if dt > 2:
            start = -1
        a, b = abs(v[i - 1]), abs(v[i])
        if b < 1:
            start, recorded, vmax, dist = i, False, 0.0, 0.0
            continue
        if start < 0 or recorded:
            continue
        if b < vmax - 2:
            start, recorded = -1, False
            continue
        new = dist + (a + b) * 0.5 / 3.6 * dt
        vmax = max(vmax, b)
        f = reached(a, b, dist, new)
        dist = new
        if f >= 0:
            time = t[i - 1] + f * dt - t[start]
            if best < 0 or time < best:
                best = time
            recorded = True
    return best


def to_speed(target):
    def reached(a, b, dist, new):
        if target > b:
            return -1
        return min(1.0, max(0.0, (target - a) / (b - a))) if b > a else 1.0
    return reached


def to_distance(target):
    def reached(a, b, dist, new):
        if target > new:
            return -1
        return min(1.0, max(0.0, (target - dist) / (new - dist))) if new > dist else 1.0
    return reached


def ride_stats(rows, times):
    peaks = []
    for what, keys, pick, unit in PEAKS:
        c = column(keys)
        if c is None or not rows:
            continue
        vals = [r[c] for r in rows if r[c] != 0]
        if vals:
            peaks.append([what, pick(vals), unit])
    peaks = [p for p in peaks if not (p[0] == "Most braking current" and p[1] >= 0)]
    sprints = []
    c = column(["kmh_kelb", "kmh_gnss"])
    if c is not None and len(times) == len(rows):
        speeds = [r[c] for r in rows]
        for what, fn, target in [("0-25 km/h", to_speed, 25), ("0-45 km/h", to_speed, 45),
                                 ("100 m", to_distance, 100), ("1/8 mile", to_distance, 201.17)]:
            r = best_time(times, speeds, fn(target))
            if r > 0:
                sprints.append([what, r])
    return peaks, sprints


def main():
    args = sys.argv[1:]
    stats_only = args[:1] == ["--stats"]
    path = args[-1]
    with open(path, "rb") as f:
        first = f.readline().split(b";")[0]
    if b":" in first:
        sys.exit("not a realtime log")
    rows, ref = build_rows(samples(path))
    if stats_only:
        json.dump({"rows": len(rows), "stats": statistics(rows)}, sys.stdout)
        return
    pts = track(rows, ref)
    times = elapsed(rows)
    peaks, sprints = ride_stats(rows, times)
    json.dump({"rows": len(rows), "trackPoints": len(pts), "stats": statistics(rows),
               "peaks": peaks, "sprints": sprints}, sys.stdout)


if __name__ == "__main__":
    main()
