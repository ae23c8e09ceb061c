#!/usr/bin/env python3
"""The heatshrink C library, through its Python bindings, as bench_firmware's
reference for the encoder.

  heatshrink_reference.py --setup VENV
      makes a virtual environment in VENV and installs the bindings
      (heatshrink2) into it; exit 0 when they import there, 3 when they
      cannot be installed on this machine.
  VENV/bin/python3 heatshrink_reference.py INPUT OURS [INPUT OURS ...]
      for each pair: compresses INPUT with the library (13-bit window, 5-bit
      lookahead, as the boards unpack), timing the compress call alone (the
      best of three), and unpacks OURS (our encoder's stream of INPUT) with
      the library. Prints one line per pair:
      "<library bytes> <library ms> <1 when OURS unpacks to INPUT, else 0>".
"""

import os
import subprocess
import sys
import time

WINDOW_BITS = 13
LOOKAHEAD_BITS = 5


def setup(venv):
    python = os.path.join(venv, "bin", "python3")
    if not os.path.exists(python):
        if subprocess.call([sys.executable, "-m", "venv", venv]) != 0:
            return 3
    if subprocess.call([python, "-c", "import heatshrink2"], stderr=subprocess.DEVNULL) == 0:
        return 0
    try:
        done = subprocess.call(
            [python, "-m", "pip", "install", "--quiet", "--disable-pip-version-check", "heatshrink2"],
            timeout=300)
    except subprocess.TimeoutExpired:
        return 3
    if done != 0:
        return 3
    return 0 if subprocess.call([python, "-c", "import heatshrink2"]) == 0 else 3


def measure(pairs):
    import heatshrink2

    for source, ours in pairs:
        with open(source, "rb") as f:
            data = f.read()
        with open(ours, "rb") as f:
            stream = f.read()
        best = None
        packed = b""
        for _ in range(3):
            start = time.perf_counter()
            packed = heatshrink2.compress(data, window_sz2=WINDOW_BITS, lookahead_sz2=LOOKAHEAD_BITS)
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
        try:
            unpacked = heatshrink2.decompress(stream, window_sz2=WINDOW_BITS, lookahead_sz2=LOOKAHEAD_BITS)
            decodes = 1 if bytes(unpacked) == data else 0
        except Exception:
            decodes = 0
        print(len(packed), "%.4f" % (best * 1000.0), decodes, flush=True)
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--setup":
        return setup(argv[2])
    rest = argv[1:]
    if not rest or len(rest) % 2 != 0:
        print(__doc__, file=sys.stderr)
        return 2
    return measure(list(zip(rest[0::2], rest[1::2])))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
