#!/usr/bin/env python3
"""Writes the small hand-made seeds of the harnesses into
fuzz/corpus/<harness>/: inputs that reach the corners the samples do not
(escapes at the edges, over-long frames, odd time stamps, odd line ends).

    fuzz/make_seeds.py      # rewrites the seed files"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "samples"))
import mardo_frames as mf  # noqa: E402

FEND = bytes([mf.FEND])


def write(harness, name, data):
    folder = os.path.join(HERE, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def beacon(length, source="T1OFK", **raw):
    return mf.Beacon(length, source, {int(k[1:]): v for k, v in raw.items()}).frame()


def kiss_seeds():
    h = "fuzz_kiss_log_reader"
    b112 = mf.kiss_data_frame(beacon(112, c0=0xC0DB, c1=0xDBC0))
    b150 = mf.kiss_data_frame(beacon(150, c0=4012), kiss_type=0x10)
    write(h, "escapes", mf.kiss_stream([mf.kiss_text_time_stamp("2022-02-17 10:00:00 UTC"), b112, b150]))
    write(h, "fesc-at-frame-end", mf.kiss_stream([mf.kiss_data_frame(beacon(112)[:-1]) + b"\xdb"]))
    write(h, "fesc-at-file-end", mf.kiss_stream([b112]) + b112[:40] + b"\xdb")
    write(h, "stray-escapes", mf.kiss_stream([b"\x05\xdb\x41\xdb\xdd\xdc\xdb\xdb\xdc"]))
    write(h, "long-frame", mf.kiss_stream([b112, bytes([0]) + bytes(range(256)) + bytes(43), b150]))
    write(h, "binary-stamps", mf.kiss_stream([
        mf.kiss_binary_time_stamp(0x0000017F072A1359), b112,
        mf.kiss_binary_time_stamp(1007, 2), b112,
        mf.kiss_binary_time_stamp(0xFFFFFFFFFFFFFFFF), b112,
        mf.kiss_binary_time_stamp(5, 9), b"\x09", b"\x09utc", b112]))
    write(h, "fends-only", FEND * 7)
    write(h, "no-fend", b112)


def live_stream_seeds():
    # Streams as a TNC sends them: beacons of both satellites, the peer's own
    # time stamps, escapes and a frame cut by the end of the stream.
    h = "fuzz_live_stream"
    b112 = mf.kiss_data_frame(beacon(112, c0=0xC0DB, c1=0xDBC0, c16=1645092672))
    b150 = mf.kiss_data_frame(beacon(150, c0=4012), kiss_type=0x10)
    t2 = mf.kiss_data_frame(beacon(112, "T2YRC", c0=4100))
    write(h, "beacons", mf.kiss_stream([b112, t2, b150, b112]))
    write(h, "peer-stamps", mf.kiss_stream([mf.kiss_text_time_stamp("2000-01-01 00:00:00 UTC"), b112,
                                            mf.kiss_binary_time_stamp(1007), b150]))
    write(h, "cut-off", mf.kiss_stream([b112]) + b150[:60])
    write(h, "long-frame", mf.kiss_stream([b112, bytes([0]) + bytes(range(256)) * 2, b112]))


def beacon_decoder_seeds():
    # The harness reads: call-sign length, layout (bit 0: 150 bytes), the call sign, the frame.
    h = "fuzz_beacon_decoder"
    write(h, "t1ofk-112", bytes([5, 0]) + b"T1OFK" + beacon(112, c0=4012, c16=1645092672))
    write(h, "t1ofk-150", bytes([5, 1]) + b"T1OFK" + beacon(150, c0=4012, c17=2 ** 29))


def satnogs_seeds():
    h = "fuzz_satnogs_csv_reader"
    a = mf.satnogs_line("2022-02-17 11:00:00", beacon(112, c0=1))
    b = mf.satnogs_line("2022-02-17 11:10:00", beacon(150, c0=2), lower=True)
    c = mf.satnogs_line("2022-02-17 11:20:00", beacon(112, c0=3), separator=",")
    write(h, "line-ends", (a + "\r\n" + b + "\n" + c + "\r" + a + "\r\n\r\n").encode("latin-1"))
    write(h, "repeats", (a + "\r\n" + a + "\r\n" + b + "\r\n" + a + "\r\n").encode("latin-1"))
    write(h, "odd-lines", ("2022-02-17 11:00:00\r\n" + a + "F\r\n" + a + " \r\n" + "x" * 19 + "|0x1G&HZZ\r\n"
                           + c).encode("latin-1"))
    write(h, "long-line", (a + "\r\n" + "2022-02-17 11:00:00|" + "AB" * 300 + "\r\n" + b).encode("latin-1"))


if __name__ == "__main__":
    beacon_decoder_seeds()
    kiss_seeds()
    live_stream_seeds()
    satnogs_seeds()
