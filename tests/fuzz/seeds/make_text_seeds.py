#!/usr/bin/python3
"""Makes the small seed inputs of the text-reading fuzz targets (committed
beside this script): fuzz_luatable, fuzz_json, fuzz_persistent, fuzz_level,
fuzz_bundle, fuzz_store, fuzz_tally and fuzz_settings. A first byte, where a target has
one, picks its reader or layer (see each target's comment). The 7z archives
are written here (one stored entry); the LZMA one, as the packer makes them,
only when the `7z` tool is there.

Usage: make_text_seeds.py"""

import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TABLE = b"""-- a definition table
name = "crate"
size = 1.5
hidden = false
list = {1, 2, 3, "four", {x = -0.25, y = 1e-3}}
map = {["with space"] = true, [7] = "seven", nested = {deep = {deeper = {}}}}
text = "tab\\tnew\\nline \\"quoted\\" \\065\\000"
long = [[a long
string]]
"""
LEVEL = b"""filename = "level1.lua"
theme = "day"
physicsToWorld = 32
world = {
  {angle = 0, x = 10, y = 20, name = "a1", definition = "box", startNumber = 1},
  {angle = 1.5707964, x = -3, y = 4.25, name = "a2", definition = "ball", respawn = true},
}
joints = {}
counts = {boxes = 2}
"""
SETTINGS = b"""sound = true
music = 0.5
language = "en"
unlocked = {level1 = 3, level2 = 0}
"""
JSON = [
    b'{"a": 1, "b": [true, false, null, 1.5e3, -0], "c": {"d": "\\u00e9\\n"}, "id": "x"}',
    b'[1, "two", [3, [4, {}]], {"x": null}]',
    b'{"products": [{"id": "p", "title": "T"}], "0": -2147483649}',
]
LEDGER = b"""{"nextTransaction": 4,
 "purchases": [{"transaction": "1", "product": "org.flindor.game.growpodsmall", "quantity": 1}],
 "pending": [{"transaction": "3", "product": "org.flindor.game.aimglasssmall", "quantity": 2}]}"""
# As the ledger's writer lays it out: one record a line, each with its kind and state.
LEDGER_LINES = (b'{"nextTransaction":4,\n"purchases":[\n'
                b'{"transaction":"1","product":"org.flindor.game.skywarden2","quantity":1,"consumable":false,"state":"purchased"},\n'
                b'{"transaction":"2","product":"org.flindor.game.growpodsmall","quantity":1,"consumable":true,"state":"purchased"}\n'
                b'],\n"pending":[\n'
                b'{"transaction":"3","product":"org.flindor.game.aimglasssmall","quantity":1,"consumable":true,"state":"pending"}\n'
                b']}\n')
CATALOGUE = b"""{"paymentsAllowed": true,
 "products": [
  {"id": "a.b.c", "title": "Grow pod", "description": "Blocks grow.", "price": "0.99 EUR"},
  {"id": "a.b.d", "title": "Failing", "price": "1 EUR", "outcome": "failed", "error": 2},
  {"id": "a.b.e", "title": "Later", "price": "1 EUR", "outcome": "deferred"}],
 "storeItems": [{"id": 123456, "title": "Skywarden 2", "price": "Free"}]}"""
SESSION = b"""{"serializationVersion": 1, "startTime": 1700000000.5, "endTime": 1700000100,
 "pauseIntervalMillis": 1500, "eventCounts": {"Level started": 2, "Shot": 5},
 "eventLog": [{"name": "Level started", "started": 1700000001, "timed": true, "ended": 1700000050,
   "parameters": {"Level": "1", "Mode": "normal"}, "automaticallyEnded": false, "eventLogId": 1},
  {"name": "Shot", "started": 1700000002, "timed": false, "automaticallyEnded": false, "eventLogId": 2}],
 "eventLogComplete": true,
 "errors": [[1, 1700000003, "E1", "message", "nil"]], "totalErrorCount": 1,
 "latitude": 48.137, "longitude": 11.575, "accuracy": 10, "crashed": false,
 "apiKey": "KEY", "appVersion": "1.0", "userID": "u1", "pageViewCount": 3,
 "locale": "en_US", "timeZone": "Europe/Berlin", "internetAvailable": true,
 "age": 631152000, "gender": 1}"""
IMAGE_INDEX = b"""{"index": {"17": "tallyImage17", "-4": "tallyImage-4"}, "maxImageCached": 5,
 "lru": ["-4", "17"], "cacheUpdateTimestamp": "1700000000000"}"""
SETTINGS_FILE = b"""{"bundleKey": "%s", "persistentKey": "%s", "analyticsKey": "KEY",
 "analyticsServer": "localhost:8080", "x": "other"}""" % (b"0f" * 32, b"a5" * 32)
USER_DEFAULTS = b"""{"a": true, "b": 12.75, "k": " +0012yes", "x": "text", "": null, "n": -1e300}"""
NOTIFICATIONS = b"""{"notifications": [
 {"eventName": "a", "fireTime": 1700000100.5, "message": "Come back", "sound": true},
 {"eventName": "b", "fireTime": 1600000000, "message": "", "sound": false}]}"""
RESPONSE = b"""{"statusCode": 200, "body": "48656c6c6f", "headers": {"content-type": "text/plain"}}"""


def records(items):
    out = b"TLYR"
    for item in items:
        out += struct.pack(">I", len(item)) + item + struct.pack(">I", zlib.crc32(item))
    return out


def number(n):
    return bytes([n]) if n < 0x80 else b"\xff" + n.to_bytes(8, "little")


def stored_7z(name, data):
    """A 7z archive with a plain header: one entry stored with the Copy method."""
    name = name.encode("utf-16-le") + b"\0\0"
    header = b"".join([
        b"\x01", b"\x04",
        b"\x06", number(0), number(1), b"\x09", number(len(data)), b"\x00",
        b"\x07", b"\x0b", number(1), b"\x00", number(1), b"\x01\x00", b"\x0c", number(len(data)), b"\x00",
        b"\x08", b"\x0a\x01", zlib.crc32(data).to_bytes(4, "little"), b"\x00",
        b"\x00",
        b"\x05", number(1), b"\x11", number(len(name) + 1), b"\x00", name, b"\x00",
        b"\x00",
    ])
    tail = len(data).to_bytes(8, "little") + len(header).to_bytes(8, "little") + zlib.crc32(header).to_bytes(4, "little")
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + zlib.crc32(tail).to_bytes(4, "little") + tail + data + header


def lzma_7z(name, data):
    """The packer's archive (one LZMA entry, no time stamps), or None without 7z."""
    if not shutil.which("7z"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        archive = os.path.join(tmp, "a.7z")
        subprocess.run(["7z", "a", "-t7z", "-m0=LZMA", "-mtm=off", "-mtc=off", "-mta=off", "-bd", "-y", "--", archive, name],
                       cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        with open(archive, "rb") as f:
            return f.read()


def seeds():
    s = {
        "fuzz_luatable": {"table": TABLE, "level": LEVEL, "settings": SETTINGS, "empty": b""},
        "fuzz_json": {"json%d" % i: j for i, j in enumerate(JSON)},
        "fuzz_persistent": {"plain": b"\x00" + SETTINGS, "persistent-key": b"\x01" + SETTINGS,
                            "device-key": b"\x02" + SETTINGS},
        "fuzz_level": {"level": b"level1\n" + LEVEL, "folder": b"pack/level2\nfilename = \"level2.lua\"\nworld = {}\n"},
        "fuzz_bundle": {"text": b"\x02" + TABLE, "stored": b"\x01" + stored_7z("t.lua", TABLE), "raw": b"\x00" + TABLE[:48]},
        "fuzz_store": {"catalogue": b"\x00" + CATALOGUE, "ledger": b"\x01" + LEDGER,
                       "ledger-lines": b"\x01" + LEDGER_LINES,
                       "ledger-damaged": b"\x01" + LEDGER_LINES[:60] + bytes(12) + LEDGER_LINES[72:200]},
        "fuzz_tally": {"session": b"\x00" + SESSION, "records": b"\x01" + records([b"one", b"", b"three"]),
                       "image-index": b"\x02" + IMAGE_INDEX, "response": b"\x03" + RESPONSE},
        "fuzz_settings": {"settings": b"\x00" + SETTINGS_FILE, "user-defaults": b"\x01" + USER_DEFAULTS,
                          "notifications": b"\x02" + NOTIFICATIONS},
    }
    packed = lzma_7z("t.lua", TABLE)
    if packed:
        s["fuzz_bundle"]["lzma"] = b"\x01" + packed
    return s


def main():
    for target, files in seeds().items():
        folder = os.path.join(HERE, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
