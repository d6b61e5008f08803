#!/usr/bin/python3
"""Bakes the sample game's bitmap fonts from DejaVu Sans Bold.

    fonts.py OUT_DIR

OUT_DIR gets font_big.qx4f (48 px) and font_small.qx4f (24 px), each with its
glyph atlas beside it. The characters are printable ASCII, the printable
Latin-1 supplement (German umlauts and sharp s among them), a few
typographic marks and U+FFFD for anything else. The atlases are padded to
power-of-two sizes (the glyph rectangles keep their pixel positions).
"""

import os
import sys

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qx4f"))
import qx4f  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
CHARS = ("".join(chr(c) for c in range(0x20, 0x7F)) + "".join(chr(c) for c in range(0xA1, 0x100)) +
         "\u20ac\u2013\u2014\u2026\u201e\u201c\u201d\u2018\u2019\u2022\u00a0\ufffd")
FONTS = {"font_big": (48, 2), "font_small": (24, 1)}  # name: (pixel size, tracking)


def bake(out_dir, name, size, tracking):
    atlas_name = name + ".png"
    atlas_path = os.path.join(out_dir, atlas_name)
    glyphs, leading = qx4f.bake_font(FONT, size, CHARS, atlas_path)
    atlas = Image.open(atlas_path)
    padded = Image.new("RGBA", (qx4f.next_pow2(atlas.width), qx4f.next_pow2(atlas.height)), (0, 0, 0, 0))
    padded.paste(atlas.convert("RGBA"), (0, 0))
    # The renderers blend sprites as premultiplied colour (one, one minus
    # source alpha): white glyphs with their coverage in alpha would add
    # their whole cell as white.
    alpha = padded.getchannel("A")
    r, g, b = (ImageChops.multiply(c, alpha) for c in padded.split()[:3])
    Image.merge("RGBA", (r, g, b, alpha)).save(atlas_path)
    qx4f.write_bytes(os.path.join(out_dir, name + ".qx4f"), qx4f.font_file(atlas_name, leading, tracking, glyphs))


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, (size, tracking) in sorted(FONTS.items()):
        bake(argv[0], name, size, tracking)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
