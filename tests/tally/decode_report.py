#!/usr/bin/env python3
"""An independent reader of the analytics report, for the tests.

  decode_report.py FILE...        prints one JSON line per report file: the
                                  envelope, its sessions and events, and
                                  whether its CRC-32 matches
  decode_report.py --uid-checksum TEXT...
                                  prints the identifier checksum of each text
                                  (the remainder of a binary division of its
                                  bits by 0xB2733599, as the report's agent
                                  computes it), as eight hexadecimal digits

Exits 1 with a message on standard error when a report is malformed (a
length beyond the end, bytes left over, a wrong count).
"""

import json
import os
import struct
import sys
import zlib


class Malformed(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise Malformed("read of %d bytes at %d beyond the end (%d)" % (n, self.at, len(self.data)))
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u8(self):
        return struct.unpack(">B", self.take(1))[0]

    def i8(self):
        return struct.unpack(">b", self.take(1))[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def i32(self):
        return struct.unpack(">i", self.take(4))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def i64(self):
        return struct.unpack(">q", self.take(8))[0]

    def f32(self):
        return struct.unpack(">f", self.take(4))[0]

    def f64(self):
        return struct.unpack(">d", self.take(8))[0]

    def boolean(self):
        b = self.u8()
        if b not in (0, 1):
            raise Malformed("boolean byte %d at %d" % (b, self.at - 1))
        return b == 1

    def string(self):
        n = self.u16()
        raw = self.take(n)
        text = raw.decode("utf-8")
        if len(text.encode("utf-16-le")) // 2 > 255:
            raise Malformed("text of more than 255 UTF-16 units at %d" % (self.at - n))
        return text

    def short_data(self):
        return self.take(self.u16())


def read_event(r):
    event = {"id": r.u16(), "name": r.string()}
    params = {}
    for _ in range(r.u16()):
        key = r.string()
        params[key] = r.string()
    event["params"] = params
    event["start"] = r.i64()
    event["duration"] = r.i64()
    return event


def read_session(r):
    s = {}
    s["serialization"] = r.u16()
    s["appVersion"] = r.string()
    s["start"] = r.i64()
    s["length"] = r.i64()
    s["pause"] = r.i64()
    s["locale"] = r.string()
    s["timeZone"] = r.string()
    s["network"] = r.u8()
    s["userId"] = r.string()
    if not r.boolean():
        raise Malformed("constant byte of a session is not 1")
    s["latitude"] = r.f64()
    s["longitude"] = r.f64()
    s["accuracy"] = r.f32()
    s["pageViews"] = r.i32()
    s["flags"] = [r.u8(), r.u8()]
    s["gender"] = r.i8()
    s["birth"] = r.i64() if r.boolean() else None
    counts = {}
    for _ in range(r.u16()):
        name = r.string()
        counts[name] = r.i32()
    s["counts"] = counts
    s["events"] = [read_event(r) for _ in range(r.u16())]
    s["complete"] = r.boolean()
    s["totalErrors"] = r.i32()
    errors = []
    for _ in range(r.u16()):
        errors.append({"number": r.u16(), "time": r.i64(), "id": r.string(), "message": r.string(),
                       "exception": r.string()})
    s["errors"] = errors
    s["reserved"] = [r.u16(), r.u16()]
    return s


def read_report(data):
    if len(data) < 4:
        raise Malformed("shorter than its checksum")
    body, crc = data[:-4], struct.unpack(">I", data[-4:])[0]
    r = Reader(body)
    e = {}
    e["protocol"] = r.u16()
    e["reserved"] = r.u16()
    e["imageTime"] = r.i64()
    ids = []
    for _ in range(r.u16()):
        if r.u8() != 1:
            raise Malformed("image entry marker is not 1")
        ids.append(r.i64())
    e["imageIds"] = ids
    e["platform"] = r.u16()
    e["agent"] = r.u16()
    e["reportTime"] = r.i64()
    e["apiKey"] = r.string()
    e["appVersion"] = r.string()
    identifiers = []
    for _ in range(r.u16()):
        kind = r.u16()
        if kind in (2, 4):
            identifiers.append({"kind": kind, "value": r.short_data().hex()})
        elif kind == 3:
            identifiers.append({"kind": kind, "value": r.string(), "status": r.u8()})
        else:
            raise Malformed("identifier kind %d" % kind)
    e["identifiers"] = identifiers
    e["firstLaunch"] = r.i64()
    e["sessionStart"] = r.i64()
    device = {}
    for _ in range(r.u16()):
        key = r.string()
        device[key] = r.string()
    e["device"] = device
    e["sessions"] = [read_session(r) for _ in range(r.u16())]
    if r.at != len(body):
        raise Malformed("%d bytes left after the sessions" % (len(body) - r.at))
    e["crcOk"] = (zlib.crc32(body) & 0xFFFFFFFF) == crc
    return e


def uid_checksum(data):
    divisor = 0xB2733599
    bits = []
    for byte in data:
        bits.extend((byte >> (7 - k)) & 1 for k in range(8))
    if len(bits) < 32:
        return 0
    carry = 0
    r = 0
    for p in range(len(bits) - 31):
        w = int("".join(str(b) for b in bits[p:p + 32]), 2)
        r = (w - divisor) % (1 << 32)
        if carry or w >= divisor:
            if carry:
                bits[p - 1] = 0
            bits[p:p + 32] = [int(c) for c in format(r, "032b")]
            carry = r >> 31
        else:
            carry = w >> 31
    return r


def main(args):
    if zlib.crc32(b"123456789") & 0xFFFFFFFF != 0xCBF43926:
        print("zlib's CRC-32 does not give the check value", file=sys.stderr)
        return 1
    if args and args[0] == "--uid-checksum":
        for text in args[1:]:
            print("%08X" % uid_checksum(os.fsencode(text)))
        return 0
    for path in args:
        with open(path, "rb") as f:
            data = f.read()
        try:
            print(json.dumps(read_report(data), sort_keys=True))
        except (Malformed, UnicodeDecodeError) as error:
            print("%s: %s" % (path, error), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
