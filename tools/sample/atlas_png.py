"""Writes the atlases as PNG files that decode quickly.

The rows are stored without PNG's prediction filters: undoing those (Paeth
above all) is half of what reading the sample's atlases costs at start-up,
while leaving them out makes the files only a little larger, since zlib
still finds the sprites' repeats.
"""

import struct
import zlib


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def save(img, path, level=6):
    """img (any mode, written as 8-bit RGBA) to path, every row with filter 0 (none)."""
    img = img.convert("RGBA")
    width, height = img.size
    pixels = img.tobytes()
    stride = width * 4
    rows = b"".join(b"\x00" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(rows, level)) +
                _chunk(b"IEND", b""))
