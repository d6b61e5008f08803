#!/usr/bin/python3
"""Bakes the sample game's bitmap fonts from DejaVu Sans Bold.

    fonts.py OUT_DIR

OUT_DIR gets font_big.qx4f (48 px), font_small.qx4f (24 px) and
font_outline.qx4f (24 px, white with a dark outline, readable over any
background), each with its glyph atlas beside it. The characters of the
first two are printable ASCII, the printable Latin-1 supplement (German
umlauts and sharp s among them), a few typographic marks and U+FFFD for
anything else; the outlined font has what numbers need (it draws the score
popups), which keeps its atlas small. The atlases are padded to
power-of-two sizes (the glyph rectangles keep their pixel positions).
"""

import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qx4f"))
import qx4f  # noqa: E402
import atlas_png  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
CHARS = ("".join(chr(c) for c in range(0x20, 0x7F)) + "".join(chr(c) for c in range(0xA1, 0x100)) +
         "\u20ac\u2013\u2014\u2026\u201e\u201c\u201d\u2018\u2019\u2022\u00a0\ufffd")
FONTS = {"font_big": (48, 2), "font_small": (24, 1)}  # name: (pixel size, tracking)
OUTLINED = {"font_outline": (24, 1, 2)}  # name: (pixel size, tracking, outline width)
NUMBER_CHARS = "0123456789 +-.,:%x\ufffd"
OUTLINE_COLOUR = (48, 28, 12)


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
    atlas_png.save(Image.merge("RGBA", (r, g, b, alpha)), atlas_path)
    qx4f.write_bytes(os.path.join(out_dir, name + ".qx4f"), qx4f.font_file(atlas_name, leading, tracking, glyphs))


def outlined_glyph(font, ch, top, width, height, stroke):
    """The premultiplied RGBA cell of one outlined glyph: white ink inside a
    dark ring stroke pixels wide, the ink stroke pixels from the cell's left
    and top edges."""
    outer = Image.new("L", (width, height), 0)
    inner = Image.new("L", (width, height), 0)
    origin = (stroke, stroke - top)
    ImageDraw.Draw(outer).text(origin, ch, font=font, fill=255, anchor="la", stroke_width=stroke, stroke_fill=255)
    ImageDraw.Draw(inner).text(origin, ch, font=font, fill=255, anchor="la")
    alpha = ImageChops.lighter(outer, inner)
    ring = ImageChops.subtract(alpha, inner)
    # colour = white * inner + outline colour * ring, both already weighted by coverage
    bands = [ImageChops.add(inner, ring.point(lambda v, c=c: v * c // 255)) for c in OUTLINE_COLOUR]
    return Image.merge("RGBA", bands + [alpha])


def bake_outlined(out_dir, name, size, tracking, stroke):
    """A font of outlined glyphs. Each glyph's rectangle is its advance and
    its ink height with the outline added on every side; the font's
    tracking takes one outline width back, so that letters stand one
    outline further apart than in the plain font and no outline covers the
    letter before it."""
    font = ImageFont.truetype(FONT, size)
    ascent, descent = font.getmetrics()
    cells = {}
    for ch in dict.fromkeys(NUMBER_CHARS):
        advance = int(round(font.getlength(ch)))
        _, top, _, bottom = font.getbbox(ch, anchor="la")
        if bottom <= top:
            top = bottom = ascent  # blank: only the outline's rows, all clear
        cells[ord(ch)] = (ch, max(advance, 1) + 2 * stroke, bottom - top + 2 * stroke, top)
    placed, width, height = qx4f.pack_rects({code: (c[1], c[2]) for code, c in cells.items()}, 256, 1)
    atlas = Image.new("RGBA", (qx4f.next_pow2(width), qx4f.next_pow2(height)), (0, 0, 0, 0))
    glyphs = []
    for code in sorted(cells):
        ch, w, h, top = cells[code]
        x, y = placed[code]
        atlas.paste(outlined_glyph(font, ch, top, w, h, stroke), (x, y))
        glyphs.append((code, x, y, w, h, ascent - top + stroke))
    atlas_name = name + ".png"
    atlas_png.save(atlas, os.path.join(out_dir, atlas_name))
    leading = ascent + descent + 2 * stroke
    qx4f.write_bytes(os.path.join(out_dir, name + ".qx4f"), qx4f.font_file(atlas_name, leading, tracking - stroke, glyphs))


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, (size, tracking) in sorted(FONTS.items()):
        bake(argv[0], name, size, tracking)
    for name, (size, tracking, stroke) in sorted(OUTLINED.items()):
        bake_outlined(argv[0], name, size, tracking, stroke)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
