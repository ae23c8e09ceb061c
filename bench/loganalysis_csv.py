#!/usr/bin/env python3
"""What a user would write to get the log analysis page's statistics table
from a realtime CSV log: Python's csv.reader, every cell through float(), then
the same 14 statistics (Samples ... Avg Sample Rate) with the rules of
loganalysis_reference.py. Prints them as JSON.

    loganalysis_csv.py LOG

Made for the well-formed logs that make_rtlog.py writes: no cell needs more
than float() to read."""
import csv
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loganalysis_reference import build_rows, statistics  # noqa: E402


def samples(path):
    out = []
    with open(path, newline="") as f:
        reader = csv.reader(f, delimiter=";")
        next(reader)
        for row in reader:
            # Every row ends in ";": the last cell is empty.
            s = [float(cell) for cell in row[:-1]]
            if not 0 <= s[20] <= 34:
                s[20] = 0
            out.append(s)
    return out


def main():
    rows, _ = build_rows(samples(sys.argv[1]))
    json.dump({"rows": len(rows), "stats": statistics(rows)}, sys.stdout)


if __name__ == "__main__":
    main()
