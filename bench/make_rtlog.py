#!/usr/bin/env python3
"""Writes a realtime CSV log as the tool records it: the 61 column names each
followed by ";", then one row per sample with the same 61 values each followed
by ";". The ride has stops and standing starts, a battery that runs down and a
GNSS fix at 5 Hz along a winding road, in columns 48 to 55.

    make_rtlog.py OUT [--rows N] [--rate HZ] [--odd] [--other]

--odd mixes in the cells and lines a reader must survive: nan, inf, 1e400,
empty and text cells, out-of-range fault codes and integers, a short line, a
comma-separated line and CR LF line ends.

--other writes the log as another logger does: every real of columns 2 to 47
with 6 significant digits, columns 49 to 60 with 8 decimals, and a fix in
every row, so that the track moves at the log's own rate."""
import argparse
import math
import random

COLUMNS = [
    "ms_today", "input_voltage", "temp_mos_max", "temp_mos_1", "temp_mos_2", "temp_mos_3",
    "temp_motor", "current_motor", "current_in", "d_axis_current", "q_axis_current", "erpm",
    "duty_cycle", "amp_hours_used", "amp_hours_charged", "watt_hours_used", "watt_hours_charged",
    "tachometer", "tachometer_abs", "encoder_position", "fault_code", "kelb_id",
    "d_axis_voltage", "q_axis_voltage", "ms_today_setup", "amp_hours_setup",
    "amp_hours_charged_setup", "watt_hours_setup", "watt_hours_charged_setup", "battery_level",
    "battery_wh_tot", "current_in_setup", "current_motor_setup", "speed_meters_per_sec",
    "tacho_meters", "tacho_abs_meters", "num_kelbs", "ms_today_imu", "roll", "pitch", "yaw",
    "accX", "accY", "accZ", "gyroX", "gyroY", "gyroZ", "gnss_posTime", "gnss_lat", "gnss_lon",
    "gnss_alt", "gnss_gVel", "gnss_vVel", "gnss_hAcc", "gnss_vAcc", "pas_cadence",
    "pas_torque_nm", "pas_rider_watts", "pas_assist_watts", "pas_output_rel", "pas_flags",
]

ODD_REAL = ["nan", "inf", "-inf", "1e400", "", "x", "1,5"]
ODD_INT = ["3000000000", "", "x", "1.5", "-7"]


def real(v, decimals=None):
    if decimals is not None:
        return "%.*f" % (decimals, v)
    return repr(round(v, 4)) if v != int(v) else str(int(v))


def ride(rows, rate, other=False):
    """Yields one list of 61 texts per sample."""
    rng = random.Random(7)
    dt = 1.0 / rate
    start_ms = 8 * 3600 * 1000
    speed = 0.0  # m/s
    target = 0.0
    stop_left = 2.0
    dist = 0.0
    wh = ah = whc = ahc = 0.0
    lat, lon, heading = 57.71495867, 12.89134921, 0.3
    fix_ms = -1
    fix = (0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    for i in range(rows):
        t = i * dt
        if stop_left > 0:
            stop_left -= dt
            target = 0.0
            if stop_left <= 0:
                target = rng.uniform(7.0, 15.0)
        elif rng.random() < 0.002:
            stop_left = rng.uniform(3.0, 20.0)
        accel = max(-4.0, min(2.5, (target - speed) * 0.8))
        speed = max(0.0, speed + accel * dt)
        dist += speed * dt
        heading += rng.uniform(-0.01, 0.01)
        lat += speed * dt * math.cos(heading) / 111320.0
        lon += speed * dt * math.sin(heading) / (111320.0 * math.cos(math.radians(lat)))
        current = 2.0 + accel * 12.0 + speed * 1.1
        v_in = 52.0 - 10.0 * i / max(rows, 1) - current * 0.05
        power = current * v_in
        if power > 0:
            wh += power * dt / 3600.0
            ah += current * dt / 3600.0
        else:
            whc -= power * dt / 3600.0
            ahc -= current * dt / 3600.0
        ms = (start_ms + int(t * 1000)) % 86400000
        if other or i % max(1, int(rate / 5)) == 0:
            fix_ms = ms
            fix = (lat, lon, 40.0 + math.sin(t / 60.0) * 5.0, speed, rng.uniform(-0.2, 0.2),
                   rng.uniform(0.6, 3.0), rng.uniform(1.0, 4.0))
        erpm = speed * 600.0
        duty = min(0.95, speed / 20.0)
        row = [
            str(ms), real(v_in), real(35 + t / 200.0), real(34.0), real(35.0), real(36.0),
            real(40 + t / 150.0), real(current * 1.3), real(current), real(0.1), real(current * 1.2),
            real(erpm), real(duty), real(ah), real(ahc), real(wh), real(whc),
            str(int(dist * 30)), str(int(dist * 30)), real(rng.uniform(0, 360)), "0", "0",
            real(1.5), real(v_in * duty), str(ms), real(ah), real(ahc), real(wh), real(whc),
            real(max(0.0, 1.0 - i / max(rows, 1) * 0.8)), real(500.0), real(current), real(current * 1.3),
            real(speed), real(dist), real(dist), "1", str(ms), real(0.01), real(-0.02), real(heading),
            real(0.01), real(0.02), real(0.98), real(0.1), real(-0.1), real(0.2),
            str(fix_ms), real(fix[0], 8), real(fix[1], 8), real(fix[2], 8), real(fix[3], 8),
            real(fix[4], 8), real(fix[5], 8), real(fix[6], 8),
            real(0, 8), real(0, 8), real(0, 8), real(0, 8), real(0, 8), "0",
        ]
        if other:
            row[1:47] = ["%.6g" % float(v) if "." in v else v for v in row[1:47]]
            row[48:60] = ["%.8f" % float(v) for v in row[48:60]]
        yield row


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--rows", type=int, default=36000)
    p.add_argument("--rate", type=float, default=10.0)
    p.add_argument("--odd", action="store_true")
    p.add_argument("--other", action="store_true")
    a = p.parse_args()
    rng = random.Random(11)
    with open(a.out, "w", newline="") as f:
        f.write("".join(c + ";" for c in COLUMNS) + "\n")
        for i, row in enumerate(ride(a.rows, a.rate, a.other)):
            end = "\n"
            sep = ";"
            if a.odd:
                if i % 7 == 3:
                    col = rng.choice([1, 2, 6, 7, 8, 12, 15, 29, 33, 50, 53])
                    row[col] = rng.choice(ODD_REAL)
                if i % 11 == 5:
                    col = rng.choice([17, 18, 36])
                    row[col] = rng.choice(ODD_INT)
                if i % 13 == 6:
                    row[20] = rng.choice(["40", "-1", "2", "x"])
                if i % 17 == 8:
                    row = row[:21]  # too short: skipped
                if i % 19 == 9:
                    sep = ","  # read from columns 1 to 22 only
                if i % 5 == 1:
                    end = "\r\n"
            f.write("".join(c + sep for c in row) + end if sep == ";" else sep.join(row) + end)


if __name__ == "__main__":
    main()
