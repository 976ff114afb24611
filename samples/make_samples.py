#!/usr/bin/env python3
"""Makes the synthetic sample inputs: a KISS log and a SatNOGS CSV export with
beacons of several MARDO satellites, both beacon lengths, text and binary
time stamps, and values that drift as they would over a few orbits.

    samples/make_samples.py                      # the committed samples
    samples/make_samples.py --beacons 1700000 --kiss /tmp/big.kss --satnogs /tmp/big.csv
    samples/make_samples.py --single-satellite ...   # every beacon from T1OFK
    samples/make_samples.py --escaped ...            # a KISS escape in every frame

The same seed and count always give the same bytes."""

import argparse
import datetime
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mardo_frames as mf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
START = datetime.datetime(2022, 2, 17, 10, 0, 0, tzinfo=datetime.timezone.utc)
# Most beacons come from the first satellite, the one the window shows first.
SATELLITE_WEIGHTS = [6, 2, 1, 1, 1, 1, 1, 1]


def telemetry(rng, seconds, length):
    """Raw field numbers of one beacon at a time into the pass."""
    orbit = 2 * math.pi * seconds / 5700.0  # about 95 minutes
    sun = max(0.0, math.sin(orbit))
    raw = {
        0: int(3900 + 250 * sun + rng.randint(-15, 15)),
        1: int(5010 + rng.randint(-20, 20)),
        2: int(3305 + rng.randint(-10, 10)),
        3: int(1800 * sun + rng.randint(0, 30)),
        4: int(640 + rng.randint(-40, 40)),
        5: int(40 + 240 * sun + rng.randint(-10, 10)),
        6: int(95 + rng.randint(-8, 8)),
        7: int(60 + rng.randint(-6, 6)),
        8: int(22 + 8 * sun + rng.randint(-1, 1)),
        9: int(18 + 4 * sun + rng.randint(-1, 1)),
        16: int(START.timestamp() + seconds),
        17: 3 * 2 ** 30 + rng.randint(0, 2 ** 29),
        18: rng.choice([0, 0, 0, 0, 1, 3, 12]),
        19: 7,
        20: int(86400 * 3 + seconds),
        26: 2,
    }
    for c in range(10, 16):
        # Solar panels from -35 C in eclipse to +60 C in the sun, 1/1024 degree steps.
        raw[c] = int((-35 + 95 * sun * (0.6 + 0.08 * (c - 10)) + rng.uniform(-1, 1)) * 1024)
    for c in range(21, 26):
        raw[c] = int(2400 * sun * abs(math.sin(orbit * 3 + c)) + rng.randint(0, 20))
    if length == 150:
        for c in (27, 29, 31):
            raw[c] = int(4500 * sun + rng.randint(0, 40))
        for c in (28, 30, 32):
            raw[c] = int(350000 * sun + rng.randint(0, 999)) & 0xFFFF  # thousandths of a mA
    return raw


def random_beacon(rng, seconds):
    source = rng.choices(mf.SATELLITES, SATELLITE_WEIGHTS)[0]
    length = 112 if rng.random() < 0.6 else 150
    return mf.Beacon(length, source, telemetry(rng, seconds, length), destination="CQ",
                     source_ssid=0x60 | (rng.choice([0, 1]) << 1))


def other_frame(rng):
    """A frame that is no telemetry beacon: a short text frame from a ground station."""
    text = rng.choice([b"=4807.00N/01131.00E-MARDO test", b"CQ CQ de DL0ABC", b"status ok"])
    return mf.address("APRS", 0xE0) + mf.address("DL0ABC", 0x61) + bytes([0x03, 0xF0]) + text


def time_text(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S")


# Bytes that travel escaped in a KISS log (FEND, FESC).
ESCAPED_BYTES = (0xC0, 0xDB)
# Fields of both layouts whose low byte may take any value.
ESCAPABLE_CHANNELS = (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 21, 22, 23, 24, 25, 26)


def with_escape(rng, beacon):
    """The beacon with a byte that is escaped in a KISS log in one of its fields."""
    channel = rng.choice(ESCAPABLE_CHANNELS)
    beacon.raw[channel] = (beacon.raw[channel] & ~0xFF) | rng.choice(ESCAPED_BYTES)
    return beacon


def kiss_items(count, seed, escaped=False):
    """(KISS frame body, beacon or None, receive time) in file order. escaped:
    every frame holds a byte that is escaped (binary time stamps only)."""
    rng = random.Random(seed)
    seconds = 0.0
    for i in range(count):
        seconds += rng.uniform(8, 40)
        moment = START + datetime.timedelta(seconds=seconds)
        milliseconds = int(moment.timestamp() * 1000) + rng.randint(0, 999)
        if escaped:
            milliseconds = (milliseconds & ~0xFF) | rng.choice(ESCAPED_BYTES)
        if i % 2 == 0 and not escaped:
            stamp = mf.kiss_text_time_stamp(time_text(moment) + " UTC")
            received = time_text(moment)
        else:
            stamp = mf.kiss_binary_time_stamp(milliseconds)
            stamped = datetime.datetime.fromtimestamp(milliseconds // 1000, datetime.timezone.utc)
            received = stamped.strftime("%d.%m.%Y %H:%M:%S")
        yield stamp, None, None
        if rng.random() < 0.1:
            yield mf.kiss_data_frame(other_frame(rng) + (b"\xdb" if escaped else b"")), None, None
            continue
        beacon = random_beacon(rng, seconds)
        if escaped:
            beacon = with_escape(rng, beacon)
        kiss_type = 0x10 if rng.random() < 0.2 else 0x00  # port 1 or port 0
        yield mf.kiss_data_frame(beacon.frame(), kiss_type), beacon, received


def satnogs_items(count, seed):
    """(line, beacon or None) newest first, as the network exports them."""
    rng = random.Random(seed + 1)
    seconds = 0.0
    lines = []
    for _ in range(count):
        seconds += rng.uniform(8, 40)
        moment = START + datetime.timedelta(seconds=seconds)
        if rng.random() < 0.1:
            lines.append((mf.satnogs_line(time_text(moment), other_frame(rng)), None))
            continue
        beacon = random_beacon(rng, seconds)
        line = (mf.satnogs_line(time_text(moment), beacon.frame()), beacon)
        lines.append(line)
        if rng.random() < 0.05:
            lines.append(line)  # the same frame from a second station
    lines.reverse()
    return lines


def write_kiss(path, count, seed, records=None, escaped=False):
    """records: dict satellite -> list of (receive time, values), filled when given."""
    with open(path, "wb") as out:
        out.write(bytes([mf.FEND]))
        for body, beacon, received in kiss_items(count, seed, escaped):
            out.write(body)
            out.write(bytes([mf.FEND]))
            if records is not None and beacon is not None:
                records.setdefault(beacon.source, []).append((received, beacon.values()))


def write_satnogs(path, count, seed, records=None):
    lines = satnogs_items(count, seed)
    with open(path, "w", newline="", encoding="latin-1") as out:
        for line, _ in lines:
            out.write(line + "\r\n")
    if records is not None:
        # Decoded from the last line up, each frame once (the copy read first).
        seen = set()
        for line, beacon in reversed(lines):
            frame = line[20:].split("|")[0].upper()
            if frame in seen:
                continue
            seen.add(frame)
            if beacon is not None:
                records.setdefault(beacon.source, []).append((line[:19], beacon.values()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--beacons", type=int, default=60, help="frames per file (default 60)")
    parser.add_argument("--seed", type=int, default=2022)
    parser.add_argument("--single-satellite", action="store_true",
                        help="every beacon from the first satellite, as in the archive of one satellite")
    parser.add_argument("--escaped", action="store_true",
                        help="a byte that travels escaped in every KISS frame (binary time stamps only)")
    parser.add_argument("--kiss", default=os.path.join(HERE, "sample.kss"), help="KISS log to write (empty: none)")
    parser.add_argument("--satnogs", default=os.path.join(HERE, "satnogs-sample.csv"), help="SatNOGS export to write (empty: none)")
    args = parser.parse_args()
    if args.single_satellite:
        global SATELLITE_WEIGHTS
        SATELLITE_WEIGHTS = [1] + [0] * (len(mf.SATELLITES) - 1)
    if args.kiss:
        write_kiss(args.kiss, args.beacons, args.seed, escaped=args.escaped)
    if args.satnogs:
        write_satnogs(args.satnogs, args.beacons, args.seed)


if __name__ == "__main__":
    main()
