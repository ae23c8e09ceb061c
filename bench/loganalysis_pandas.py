#!/usr/bin/env python3
"""What a user with pandas would run on a realtime CSV log: read it, then the
minimum, maximum and mean of every column. Prints them as JSON.

    loganalysis_pandas.py LOG"""
import json
import sys

import pandas


def main():
    frame = pandas.read_csv(sys.argv[1], sep=";")
    # Every row ends in ";": the empty last column is no column of the log.
    frame = frame.loc[:, ~frame.columns.str.startswith("Unnamed")]
    out = {"rows": len(frame)}
    for name, values in (("min", frame.min()), ("max", frame.max()), ("mean", frame.mean())):
        out[name] = {column: float(v) for column, v in values.items()}
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
