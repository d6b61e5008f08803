#!/usr/bin/env python3
"""Makes the archive fixtures of the io tests (and the seeds of the archive
fuzzer) with the real tools: 7z (p7zip), zip (Info-ZIP) and Python's zipfile.

Usage: make_archive_fixtures.py OUTDIR

OUTDIR receives:
  one_lzma2.7z    one file "hello.txt" in LZMA2 with a compressed header
  solid.7z        a solid archive of src/solid (directories docs, docs/sub
                  and emptydir, files docs/a.txt, docs/sub/b.lua, top.bin,
                  empty.txt); solid_x/ is what `7z x` makes of it
  blocks.7z       the same tree, not solid (one block per file)
  names.7z        "é.txt" and "😀.txt" (UTF-8 names)
  ppmd.7z         one file compressed with PPMd
  bcj.7z          one file through the x86 BCJ filter and LZMA
  encrypted.7z    one file with an encrypted header (password "secret")
  tree.zip        `zip -r` of src/solid: directory entries end in '/'
  py.zip          Python zipfile: stored, deflated, a 300-byte name, bzip2, lzma
  zip64.zip       `zip -fz` (Zip64 records) of src/zip64: story.txt
                  (deflated), noise.bin (stored, by -n .bin),
                  empty.txt
  zip64_both.zip  hand-made: src/zip64's story.txt deflated and noise.bin
                  stored, both sizes of each given only in the Zip64
                  extension of the directory record
  huge_unpack.7z  hand-made: one stored file declaring 2^40 bytes
  short_data.7z   hand-made: one stored file declaring 1000 bytes over 10
  many_files.7z   hand-made: a header declaring 2^28 - 1 files
  no_substreams.7z, more_files.7z, no_streams.7z
                  hand-made headers that broke the LZMA SDK's reader: files
                  with a stream but no substream record, three files over
                  one substream, a file without any streams record
  src/            the input files
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def sevenzip(archive, inputs, cwd, *switches):
    run(["7z", "a", "-bd", "-y", *switches, archive, *inputs], cwd)


def number(n):
    """A 7z NUMBER: one byte below 0x80, else 0xFF and eight bytes."""
    return bytes([n]) if n < 0x80 else b"\xff" + n.to_bytes(8, "little")


def handmade_7z(path, unpack_size, packed=b"0123456789", num_files=1, variant=""):
    """A 7z archive with a plain (not encoded) header: one folder with the
    Copy method over `packed`, declaring `unpack_size` bytes, and `num_files`
    files of which only the first has a name. A variant damages the header:
    "no_substreams" drops the substreams record, "more_files" names three
    files over the one substream, "no_streams" drops the streams record."""
    name = "f.bin".encode("utf-16-le") + b"\0\0"
    if variant == "more_files":
        num_files = 3
        name = ("a".encode("utf-16-le") + b"\0\0") * 3
    streams = b"".join([
        b"\x04",                                                  # MainStreamsInfo
        b"\x06", number(0), number(1), b"\x09", number(len(packed)), b"\x00",
        b"\x07", b"\x0b", number(1), b"\x00",                      # UnpackInfo, 1 folder
        number(1), b"\x01\x00",                                   # 1 coder: Copy
        b"\x0c", number(unpack_size), b"\x00",
        b"" if variant == "no_substreams" else b"\x08\x00",        # SubStreamsInfo
        b"\x00",
    ])
    header = b"".join([
        b"\x01",                                                  # Header
        b"" if variant == "no_streams" else streams,
        b"\x05", number(num_files),                               # FilesInfo
        b"\x11", number(len(name) + 1), b"\x00", name,
        b"\x00",
        b"\x00",
    ])
    tail = (len(packed).to_bytes(8, "little") + len(header).to_bytes(8, "little")
            + zlib.crc32(header).to_bytes(4, "little"))
    start = b"7z\xbc\xaf\x27\x1c\x00\x04" + zlib.crc32(tail).to_bytes(4, "little") + tail
    write(path, start + packed + header)


def handmade_zip64(path, entries):
    """A zip archive whose records give both sizes of every entry as the
    placeholder 0xFFFFFFFF, the real ones in a Zip64 extension (tag 1).
    entries: (name, data, method) with method 0 (stored) or 8 (deflate)."""
    local, central = b"", b""
    for name, data, method in entries:
        packed = data
        if method == 8:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = c.compress(data) + c.flush()
        crc = zlib.crc32(data)
        name = name.encode()
        extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed))
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, method, 0, 0x21, crc,
                             0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra)) + name + extra + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0, method, 0, 0x21, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0,
                               offset) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), len(central),
                      len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


def main():
    out = os.path.abspath(sys.argv[1])
    src = os.path.join(out, "src")
    rnd = random.Random(20240611)

    hello = b"Hello, archive!\n" * 64
    write(os.path.join(src, "one", "hello.txt"), hello)
    sevenzip(os.path.join(out, "one_lzma2.7z"), ["hello.txt"], os.path.join(src, "one"),
             "-m0=LZMA2", "-mhc=on", "-ms=on")

    solid = os.path.join(src, "solid")
    write(os.path.join(solid, "docs", "a.txt"), b"alpha\n" * 100)
    write(os.path.join(solid, "docs", "sub", "b.lua"), b"print('b')\n" * 37)
    write(os.path.join(solid, "top.bin"), bytes(rnd.getrandbits(8) for _ in range(20000)))
    write(os.path.join(solid, "empty.txt"), b"")
    os.makedirs(os.path.join(solid, "emptydir"), exist_ok=True)
    inputs = ["docs", "top.bin", "empty.txt", "emptydir"]
    sevenzip(os.path.join(out, "solid.7z"), inputs, solid, "-m0=LZMA2", "-ms=on", "-mhc=on")
    sevenzip(os.path.join(out, "blocks.7z"), inputs, solid, "-m0=LZMA", "-ms=off", "-mhc=off")
    shutil.rmtree(os.path.join(out, "solid_x"), ignore_errors=True)
    run(["7z", "x", "-bd", "-y", "-o" + os.path.join(out, "solid_x"), os.path.join(out, "solid.7z")], out)

    names = os.path.join(src, "names")
    write(os.path.join(names, "\u00e9.txt"), "caf\u00e9\n".encode())
    write(os.path.join(names, "\U0001F600.txt"), b"smile\n")
    sevenzip(os.path.join(out, "names.7z"), ["\u00e9.txt", "\U0001F600.txt"], names)

    text = os.path.join(src, "text")
    write(os.path.join(text, "story.txt"), b"".join(b"line %d of a story\n" % i for i in range(500)))
    sevenzip(os.path.join(out, "ppmd.7z"), ["story.txt"], text, "-m0=PPMd")
    sevenzip(os.path.join(out, "encrypted.7z"), ["story.txt"], text, "-psecret", "-mhe=on")

    code = os.path.join(src, "code")
    blob = bytearray()
    for i in range(4000):  # x86-like: calls (E8) with relative targets
        blob += b"\x55\x89\xe5\xe8" + (i * 16).to_bytes(4, "little") + b"\x5d\xc3"
    write(os.path.join(code, "prog.bin"), bytes(blob))
    sevenzip(os.path.join(out, "bcj.7z"), ["prog.bin"], code, "-mf=BCJ", "-m0=LZMA")

    handmade_7z(os.path.join(out, "huge_unpack.7z"), 1 << 40)
    handmade_7z(os.path.join(out, "short_data.7z"), 1000)
    handmade_7z(os.path.join(out, "many_files.7z"), 10, num_files=(1 << 28) - 1)
    for variant in ("no_substreams", "more_files", "no_streams"):
        handmade_7z(os.path.join(out, variant + ".7z"), 10, variant=variant)

    for name in ("tree.zip", "py.zip", "zip64.zip"):
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    run(["zip", "-q", "-r", "-X", os.path.join(out, "tree.zip")] + inputs, solid)

    with zipfile.ZipFile(os.path.join(out, "py.zip"), "w") as z:
        z.writestr(zipfile.ZipInfo("stored.txt"), b"stored bytes\n" * 10, zipfile.ZIP_STORED)
        z.writestr(zipfile.ZipInfo("deflated.txt"), b"deflated bytes\n" * 100, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("d/" + "n" * 298), b"long name\n", zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("bzip2.txt"), b"bzip2 bytes\n" * 50, zipfile.ZIP_BZIP2)
        z.writestr(zipfile.ZipInfo("lzma.txt"), b"lzma bytes\n" * 50, zipfile.ZIP_LZMA)

    zip64 = os.path.join(src, "zip64")
    story = b"".join(b"line %d of a longer story\n" % i for i in range(3000))
    noise = bytes(rnd.getrandbits(8) for _ in range(70000))
    write(os.path.join(zip64, "story.txt"), story)
    write(os.path.join(zip64, "noise.bin"), noise)
    write(os.path.join(zip64, "empty.txt"), b"")
    run(["zip", "-q", "-X", "-fz", "-n", ".bin", os.path.join(out, "zip64.zip"), "story.txt", "noise.bin", "empty.txt"], zip64)
    handmade_zip64(os.path.join(out, "zip64_both.zip"), [("story.txt", story, 8), ("noise.bin", noise, 0)])


if __name__ == "__main__":
    main()
