#!/usr/bin/env python3
"""Writes the golden-file inputs of the command-line tests and the bytes a
correct decoder writes for them. The receive times and record orders below
are stated by hand, so these files check the decoder rather than repeat it.

    tests/cli/data/make_golden.py      # rewrites the files in this folder"""

import datetime
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "samples"))
import make_samples  # noqa: E402
import mardo_frames as mf  # noqa: E402


def write(name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    kwargs = {} if isinstance(data, bytes) else {"newline": "", "encoding": "latin-1"}
    with open(os.path.join(HERE, name), mode, **kwargs) as out:
        out.write(data)


def beacon(length, source, **raw):
    return mf.Beacon(length, source, {int(k[1:]): v for k, v in raw.items()})


def temps(*celsius):
    """Solar panel fields from degrees, in steps of 1/1024."""
    return {"c%d" % (10 + i): round(t * 1024) for i, t in enumerate(celsius)}


# Beacons of the KISS fixture. The raw numbers put FEND and FESC bytes into
# the frames (0xC0DB, 0xDCDB) and push the "#.00" / "#.0000" patterns to
# their rounding edges.
B0 = beacon(112, "T1OFK", c0=1111)  # before the first FEND: never read
B1 = beacon(112, "T1OFK", c0=0xC0DB, c1=5012, c8=21, c16=1645092672, c17=3 * 2 ** 30,
            **temps(21.5, -2, 0.5, -0.00390625, 12.345, 99.995))
B2 = beacon(150, "T1OFK", c0=4012, c16=1645094000, c17=1, c19=3, c26=2, c27=4500, c28=1234, c29=4400,
            c30=999, c31=4300, c32=65535, **temps(-40.25, 60.125, 0.0009765625, -0.005, 1))
B3 = beacon(112, "T2YRC", c0=3777, c16=1645095000, **temps(5, 6, 7, 8, 9, 10))
B4 = beacon(112, "T1OFK", c0=3999, c16=2147483648, c17=0xFFFFFFFF, c18=4294967295, c20=86400,
            **temps(-0.005, 0.015, -1.125, 0.125, 2.5, -2.5))
B5 = beacon(150, "T1OFK", c0=4100, c17=2 ** 29, **temps(0, 0, 0, 0, 0))
B6 = beacon(112, "T1OFK", c0=4200, c1=4999, c21=1024, c25=4294967295)
B7 = beacon(112, "T1OFK", c0=4150, c1=0xDCDB, c2=0xDBDB)
B8 = beacon(150, "T1OFK", c0=4050, c28=1, c30=10, c32=100)
B9 = beacon(112, "T1OFK", c0=2222)  # after the last FEND: never read

# 0x0000017F072A1359 ms = 17.02.2022 10:11:12.345 UTC
STAMP_MS = 0x0000017F072A1359
# "1 utc": lower-case letters, so a binary stamp of five bytes.
LOWER_UTC_MS = int.from_bytes(b"1 utc", "big")
LOWER_UTC_TIME = datetime.datetime.fromtimestamp(LOWER_UTC_MS // 1000, datetime.timezone.utc).strftime(
    "%d.%m.%Y %H:%M:%S")


def kiss_fixture():
    T = mf.TIME_STAMP_TYPE
    pieces = [
        # (body, log line or None, receive time of the T1OFK record or None, beacon)
        (mf.kiss_data_frame(B1.frame()), "0 | len:  | 113", "", B1),  # no time stamp yet in this file
        (mf.kiss_text_time_stamp("2022-02-17 09:58:01 UTC"), None, None, None),
        (mf.kiss_data_frame(B2.frame(), 0x10), "16 | len:  | 151", "2022-02-17 09:58:01", B2),
        (b"", None, None, None),  # two FENDs in a row
        (mf.kiss_binary_time_stamp(STAMP_MS), None, None, None),
        (mf.kiss_data_frame(B3.frame()), "0 | len:  | 113", None, B3),  # another satellite
        (mf.kiss_data_frame(B4.frame(), 0x20), "32 | len:  | 113", "17.02.2022 10:11:12", B4),
        (bytes([T]), "9 | len:  | 1 | binary time stamp needs 1 to 8 bytes, skipped", None, None),
        (bytes([T]) + bytes(range(1, 10)), "9 | len:  | 10 | binary time stamp needs 1 to 8 bytes, skipped", None, None),
        (mf.kiss_data_frame(B5.frame()), "0 | len:  | 151", "17.02.2022 10:11:12", B5),
        (bytes([T]) + b"1 utc", None, None, None),
        (mf.kiss_data_frame(B6.frame()), "0 | len:  | 113", LOWER_UTC_TIME, B6),
        (mf.kiss_text_time_stamp("17.02.2022;10:40:00 UTC"), None, None, None),
        (bytes([0]) + bytes(299), "0 | len:  | 300 | longer than 256 bytes, skipped", None, None),
        (mf.kiss_data_frame(B7.frame()), "0 | len:  | 113", "17.02.2022;10:40:00", B7),
        (bytes([0, 0xDB, 0x41]), "0 | len:  | 3", None, None),  # FESC before another byte stays
        (bytes([0, 0x41, 0xDB]), "0 | len:  | 3", None, None),  # FESC at the end of the frame stays
        (bytes([0, 0xDB, 0xDD, 0xDC]), "0 | len:  | 3", None, None),  # gives DB DC, not C0
        (mf.kiss_data_frame(B7.frame()[:111]), "0 | len:  | 112", None, None),  # one byte short
        (mf.kiss_data_frame(B8.frame()[:149]), "0 | len:  | 150", None, None),
        (mf.kiss_text_time_stamp("17.02.2022\r\n10:50 UTC"), None, None, None),
        (mf.kiss_data_frame(B8.frame()), "0 | len:  | 151", "17.02.2022\r\n10:50 U", B8),
    ]
    data = mf.kiss_data_frame(B0.frame()) + mf.kiss_stream(body for body, _, _, _ in pieces)
    data += mf.kiss_data_frame(B9.frame())  # no closing FEND

    fends = data.count(bytes([mf.FEND]))
    log = "kiss frames: %d\r\n" % fends + "".join(line + "\r\n" for _, line, _, _ in pieces if line)
    records = [(rx, b.values()) for _, _, rx, b in pieces if rx is not None]
    other = [("17.02.2022 10:11:12", B3.values())]
    return data, log, records, other


# SatNOGS fixture: lines in file order with their line ends.
S10 = beacon(112, "T1OFK", c0=3800, c16=1645095600, **temps(10.005, -10.005, 0, 0, 0, 0))
S11 = beacon(150, "T1OFK", c0=3810, c28=500, **temps(1.25, 2.5, 3.75, 4, 5))
S12 = beacon(112, "T1OFK", c0=3820, c17=2 ** 30 + 2 ** 20)
S13 = beacon(112, "T2YRC", c0=3830)
S14 = beacon(150, "T1OFK", c0=3840, c17=123456789, **temps(-7.5, 7.5, 0.0048828125, -0.0048828125, 33))


def satnogs_fixture():
    l2 = mf.satnogs_line("2022-02-17 11:00:00", S10.frame())
    lines = [
        "timestamp           frame\r\n",  # a header line: decoded, gives no beacon
        l2 + "\r\n",
        l2 + "\n",  # the same line again, LF only: a copy, dropped
        mf.satnogs_line("2022-02-17 11:10:00", S11.frame(), lower=True) + "\r\n",
        l2 + "\r\n",  # the same frame as two lines up: read first (from the end), so kept, those two dropped
        mf.satnogs_line("2022-02-17 11:15:00", S12.frame()) + "A\r\n",  # 225 digits
        mf.satnogs_line("2022-02-17 11:20:00", S12.frame()) + " \r\n",  # a blank after the digits
        "2022-02-17 11:30:00\r\n",  # receive time only
        mf.satnogs_line("2022-02-17;11:40:00", S12.frame()) + "\n",
        mf.satnogs_line("2022-02-17 11:50:00", S13.frame()) + "\r\n",
        mf.satnogs_line("2022-02-17 12:00:00", S14.frame()),  # last line, no line end
    ]
    text = "".join(lines)
    log = "records from SatNOGS: 11\r\nafter removing duplicates: 9\r\n"
    # Decoded from the last line up.
    records = [
        ("2022-02-17 12:00:00", S14.values()),
        ("2022-02-17;11:40:00", S12.values()),
        ("2022-02-17 11:00:00", S10.values()),
        ("2022-02-17 11:10:00", S11.values()),
    ]
    return text, log, records


def main():
    data, log, records, other = kiss_fixture()
    write("edge.kss", data)
    write("edge.expected.log", log)
    write("edge-T1OFK.expected.csv", mf.csv_text(records))
    write("edge-T2YRC.expected.csv", mf.csv_text(other))
    write("edge-T1OFK-record2.expected.tlm", mf.tlm_text("T1OFK", mf.value_texts(records[1][1])))
    write("edge-T1OFK-max2.expected.csv", mf.csv_text(records[:2]))

    text, log, records = satnogs_fixture()
    write("satnogs-edge.csv", text)
    write("satnogs-edge.expected.log", log)
    write("satnogs-edge-T1OFK.expected.csv", mf.csv_text(records))
    write("satnogs-edge-T1OFK-comma.expected.csv", mf.csv_text(records, ","))
    write("satnogs-edge-T1OFK-record1.expected.tlm", mf.tlm_text("T1OFK", mf.value_texts(records[0][1])))
    write("satnogs-edge-T1OFK-record1-comma.expected.tlm",
          mf.tlm_text("T1OFK", mf.value_texts(records[0][1], ",")))

    # The committed samples, decoded for their first satellite.
    samples = os.path.join(HERE, "..", "..", "..", "samples")
    for name, writer in (("sample.kss", make_samples.write_kiss), ("satnogs-sample.csv", make_samples.write_satnogs)):
        by_satellite = {}
        regenerated = os.path.join(HERE, "regenerated-" + name)
        writer(regenerated, 60, 2022, by_satellite)
        with open(regenerated, "rb") as a, open(os.path.join(samples, name), "rb") as b:
            same = a.read() == b.read()
        os.remove(regenerated)
        if not same:
            sys.exit("samples/%s differs from what make_samples.py makes: run samples/make_samples.py" % name)
        stem = name.split(".")[0]
        write(stem + "-T1OFK.expected.csv", mf.csv_text(by_satellite["T1OFK"]))


if __name__ == "__main__":
    main()
