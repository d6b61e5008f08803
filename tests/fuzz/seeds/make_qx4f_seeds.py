#!/usr/bin/python3
"""Makes the seed inputs of fuzz_qx4f (committed beside this script) with the
writer tool tools/qx4f/qx4f.py. The first byte picks the reader: 0 sprite
sheet, 1 bitmap font, 2 composite sprite set, 3 text group set; images are
named "i.png"."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "qx4f"))
import qx4f  # noqa: E402

SPRITES = [("a", 0, 0, 8, 8, 4, 4), ("b", 8, 0, 5, 7, 0, 3)]
GLYPHS = [(65, 0, 0, 10, 12, 9), (66, 10, 0, 12, 10, 10), (0xE9, 0, 12, 6, 9, 9), (0xFFFF, 6, 12, 4, 4, 4)]
COMPOSITES = [("c", [("a", 0, 0), ("b", -3, 4)]), ("d", [("a", 10, 0)])]
TEXTS = (["en", "de"], ["k1", "k2"], [["one", "two"], ["eins", "zwei"]])

SEEDS = {
    "sprt": b"\x00" + qx4f.sprt_file("i.png", SPRITES),
    "sprt-older": b"\x00" + qx4f.sprt_old("i.png", SPRITES),
    "font": b"\x01" + qx4f.font_file("i.png", 14, 1, GLYPHS),
    "font-older": b"\x01" + qx4f.font_old("i.png", 14, -1, GLYPHS),
    "comp1": b"\x02" + qx4f.comp_file(COMPOSITES, 1),
    "comp2": b"\x02" + qx4f.comp_file([(n, e, [("x", 1, 2)]) for n, e in COMPOSITES], 2),
    "text": b"\x03" + qx4f.text_file(*TEXTS),
    "text-older": b"\x03" + qx4f.text_old(*TEXTS),
}


def main():
    out = os.path.join(HERE, "fuzz_qx4f")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
