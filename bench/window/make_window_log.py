#!/usr/bin/env python3
"""Writes the KISS log the window benchmarks open: beacons of T1OFK only, one
receive-time stamp before each (text and binary by turns), both beacon
lengths, values drifting over a few orbits as in the samples.

    bench/window/make_window_log.py OUT.kss [--beacons 1000] [--gap SECONDS]

--gap spreads the beacons wider: SECONDS apart on average (24 by default),
e.g. a year of them for the archive's benchmark.

The same count always gives the same bytes."""

import argparse
import datetime
import os
import random
import sys

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")
sys.path.insert(0, SAMPLES)
import make_samples as ms  # noqa: E402
import mardo_frames as mf  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--beacons", type=int, default=1000)
    parser.add_argument("--gap", type=float, default=24.0)
    args = parser.parse_args()

    rng = random.Random(7)
    seconds = 0.0
    with open(args.out, "wb") as out:
        out.write(bytes([mf.FEND]))
        for i in range(args.beacons):
            seconds += rng.uniform(8, 40) * args.gap / 24
            moment = ms.START + datetime.timedelta(seconds=seconds)
            if i % 2 == 0:
                stamp = mf.kiss_text_time_stamp(ms.time_text(moment) + " UTC")
            else:
                stamp = mf.kiss_binary_time_stamp(int(moment.timestamp() * 1000) + rng.randint(0, 999))
            length = 112 if rng.random() < 0.6 else 150
            beacon = mf.Beacon(length, "T1OFK", ms.telemetry(rng, seconds, length), destination="CQ")
            for body in (stamp, mf.kiss_data_frame(beacon.frame())):
                out.write(body)
                out.write(bytes([mf.FEND]))


if __name__ == "__main__":
    main()
