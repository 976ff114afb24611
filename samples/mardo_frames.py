"""Building blocks for MARDO test inputs: telemetry beacons, KISS frames,
SatNOGS export lines, and the CSV / TLM texts a decoder must write for them.

The beacon layouts and texts are written out here on their own, not taken
from the C++ code, so that files made with this module check that code."""

import struct

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD
TIME_STAMP_TYPE = 9

CAPTIONS = [
    "Battery Voltage", "5V Bus Voltage", "3V3 Bus Voltage", "Charging Power", "Consumed Power",
    "Battery Current", "3V3 Current", "5V Current", "MCU Temp", "Battery Temp",
    "Temp Solar #1", "Temp Solar #2", "Temp Solar #3", "Temp Solar #4", "Temp Solar #5", "Temp Solar #6",
    "Sat Time", "Free memory", "Corrupt Bytes", "Number of Resets", "Uptime",
    "Photo Diodel #1", "Photo Diodel #2", "Photo Diodel #3", "Photo Diodel #4", "Photo Diodel #5",
    "Cmd Resets", "MPPT #1 Volt In", "MPPT #1 Curr In", "MPPT #2 Volt In", "MPPT #2 Curr In",
    "MPPT #3 Volt In", "MPPT #3 Curr In",
]
UNITS = [
    "mV", "mV", "mV", "mW", "mW", "mA", "mA", "mA", "", "",
    "C", "C", "C", "C", "C", "C",
    "", "GB", "B", "", "s",
    "mV", "mV", "mV", "mV", "mV",
    "", "mV", "mA", "mV", "mA", "mV", "mA",
]
# Decimals of the record view's patterns; None is the general text.
PATTERN_DECIMALS = {10: 2, 11: 2, 12: 2, 13: 2, 14: 2, 15: 2, 17: 4}

SATELLITES = ["T1OFK", "T2YRC", "T3TYB", "T4ATA", "T5SNG", "T6NZR", "T7ADM", "T8GBS"]

# channel -> (frame index of the first byte, struct format, scale applied to the raw number)
TEMP = 2.0 ** -10
GIBI = 1024.0 ** 3


def _layout112():
    fields = {}
    for c in range(10):
        fields[c] = (25 + 2 * c, "<H", None)
    for c in range(10, 16):
        fields[c] = (45 + 4 * (c - 10), "<i", ("mul", TEMP))
    fields[16] = (69, "<I", None)
    fields[17] = (73, "<I", ("div", GIBI))
    for c, at in ((18, 77), (19, 81), (20, 85)):
        fields[c] = (at, "<I", None)
    for c in range(21, 26):
        fields[c] = (89 + 4 * (c - 21), "<I", None)
    fields[26] = (109, "<I", None)
    return fields


def _layout150():
    fields = {16: (25, "<I", None), 0: (29, "<H", None)}
    for c, at in zip(range(1, 6), (33, 35, 37, 39, 41)):
        fields[c] = (at, "<H", None)
    for c, at in zip(range(6, 10), (45, 47, 49, 51)):
        fields[c] = (at, "<H", None)
    for c, at in zip(range(27, 33), (53, 55, 57, 59, 61, 63)):
        fields[c] = (at, "<H", ("div", 1000.0) if c in (28, 30, 32) else None)
    for c, at in zip(range(10, 15), (65, 69, 73, 77, 81)):
        fields[c] = (at, "<i", ("mul", TEMP))
    for c, at in zip(range(21, 26), (85, 89, 93, 97, 101)):
        fields[c] = (at, "<I", None)
    fields[17] = (105, "<I", ("div", GIBI))
    fields[18] = (109, "<I", None)
    fields[19] = (113, "<H", None)
    fields[26] = (115, "<H", None)
    return fields


LAYOUTS = {112: _layout112(), 150: _layout150()}


def address(call, ssid_byte):
    call = call.ljust(6)[:6]
    return bytes(ord(ch) << 1 for ch in call) + bytes([ssid_byte])


class Beacon:
    """A telemetry beacon given by the raw numbers of its fields."""

    def __init__(self, length, source, raw, destination="CQ", dest_ssid=0xE0, source_ssid=0x61):
        self.length = length
        self.source = source
        self.raw = dict(raw)  # channel -> raw integer as sent
        self.destination = destination
        self.dest_ssid = dest_ssid
        self.source_ssid = source_ssid

    def frame(self):
        data = bytearray(self.length)
        data[0:14] = address(self.destination, self.dest_ssid) + address(self.source, self.source_ssid)
        data[14] = 0x03  # UI frame
        data[15] = 0xF0  # no layer 3
        for channel, (index, form, _) in LAYOUTS[self.length].items():
            packed = struct.pack(form, self.raw.get(channel, 0))
            data[index - 1:index - 1 + len(packed)] = packed
        return bytes(data)

    def values(self):
        """The 33 channel values a decoder stores; channels not carried are 0."""
        values = [0.0] * 33
        for channel, (_, _, scale) in LAYOUTS[self.length].items():
            value = float(self.raw.get(channel, 0))
            if scale and scale[0] == "mul":
                value = value * scale[1]
            elif scale:
                value = value / scale[1]
            values[channel] = value
        return values


def kiss_escape(data):
    out = bytearray()
    for b in data:
        if b == FEND:
            out += bytes([FESC, TFEND])
        elif b == FESC:
            out += bytes([FESC, TFESC])
        else:
            out.append(b)
    return bytes(out)


def kiss_data_frame(ax25, kiss_type=0):
    """A KISS frame body (no FENDs) carrying an AX.25 frame."""
    return kiss_escape(bytes([kiss_type]) + ax25)


def kiss_text_time_stamp(text):
    return kiss_escape(bytes([TIME_STAMP_TYPE]) + text.encode("latin-1"))


def kiss_binary_time_stamp(milliseconds, width=8):
    return kiss_escape(bytes([TIME_STAMP_TYPE]) + milliseconds.to_bytes(width, "big"))


def kiss_stream(bodies):
    """FEND, then each body followed by FEND."""
    out = bytearray([FEND])
    for body in bodies:
        out += body
        out.append(FEND)
    return bytes(out)


def satnogs_line(time_text, frame, separator="|", lower=False):
    digits = frame.hex()
    return time_text + separator + (digits if lower else digits.upper())


def general_text(value, separator="."):
    if value == 0:
        return "0"
    return ("%.15G" % value).replace(".", separator)


def pattern_text(value, decimals, separator="."):
    """"#.00" / "#.0000": fixed decimals, halves away from zero, no 0 before the separator."""
    from decimal import ROUND_HALF_UP, Decimal
    rounded = Decimal(value).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    text = "%s" % abs(rounded)
    whole, fraction = text.split(".")
    if whole == "0":
        whole = ""
    sign = "-" if rounded < 0 else ""
    return sign + whole + separator + fraction


def value_texts(values, separator="."):
    return [pattern_text(v, PATTERN_DECIMALS[c], separator) if c in PATTERN_DECIMALS else general_text(v, separator)
            for c, v in enumerate(values)]


def csv_header():
    return "time;" + "".join(caption + ";" for caption in CAPTIONS) + "\r\n"


def csv_line(receive_time, values, separator="."):
    time_text = receive_time[:19]
    for ch in ";\r\n":
        time_text = time_text.replace(ch, " ")
    return time_text + ";" + "".join(general_text(v, separator) + ";" for v in values) + "\r\n"


def csv_text(records, separator="."):
    """records: (receive time text, values) in record order."""
    return csv_header() + "".join(csv_line(t, v, separator) for t, v in records)


TLM_HEADING = "MARDO Telemetry Decoder  -  Telemetry Record Report"


def tlm_text(satellite, texts):
    lines = [TLM_HEADING, "=" * 51, "", satellite, ""]
    lines += [caption.ljust(20) + ": " + text + " " + unit for caption, text, unit in zip(CAPTIONS, texts, UNITS)]
    return "".join(line + "\r\n" for line in lines)
