#!/usr/bin/python3
"""Makes the data files of the game resource tests with tools/qx4f/qx4f.py.

Usage: make_fixtures.py OUTDIR

The tests use OUTDIR as the bundle root. Images are RGBA PNGs made with
Pillow; every data file is written by the tool's functions or commands (never
by the C++ readers), so reading them back is a round trip through two
independent implementations of the format.

  sheet.qx4f       SPRT v1 over images/sheet.png (64 x 32): box 20x10 pivot
                   (5,5) at (0,0); odd 8x7 pivot (4,3) at (20,0); dot 4x4
                   pivot (2,2) at (28,0); shared 6x6 at (32,0)
  other.qx4f       SPRT v1 over images/other.png: shared 9x9, solo 3x3
  images/dup.qx4f  two records "x" (the second is 5x6 at (1,2)) and the image
                   dup.png beside it (image name without folder)
  bare.qx4f        image "bare.png" at the bundle root
  older.dat        the older sprite layout: image images/sheet.png, box, odd
  empty.qx4f       SPRT with no records
  versions.qx4f    an SPRT of version 7 (skipped) then version 1 ("kept")
  two_sprt.qx4f    two SPRT chunks: a over sheet.png, b over other.png
  font.qx4f        FONT v1: A (10 wide), B (12 wide), tracking 2, leading 18;
                   glyph heights/ascents A 20/15, B 10/12; code 0xFFFF 4 wide;
                   code 0xE9
  font_old.dat     the same in the older layout
  font_two.qx4f    two FONT chunks: A only, then B only
  comp.qx4f        COMP v1: "single" [box at (0,0)], "pair" [dot (-10,0),
                   dot (10,0)], "turn" [dot (10,0)]
  comp2.qx4f       the same as COMP v2 with extra records
  comp_missing.qx4f  COMP naming the unloaded sprite "ghost"
  texts.qx4f       TEXT: en_EN, de_DE; ids hello, bye
  texts_old.dat    older layout: en_EN, de_DE, fr_FR; ids hello, bye
  texts_nolids.qx4f  TXGP before LIDS
  texts_extra.qx4f   an unknown sub-chunk and an unknown chunk before TEXT
  malformed/KIND.FORMAT   qx4f.py malformed KIND --format FORMAT
  packed/atlas.qx4f  qx4f.py pack of packed/src/{red 10x20, green 30x5, blue 7x7}
  baked/dejavu.qx4f  qx4f.py font (DejaVu Sans 20, tracking 1)
  baked/texts.qx4f   qx4f.py text of baked/texts.json
  baked/texts_old.dat  the same with --older
  audio/tone.wav   8-bit mono 8000 Hz, 1000 samples
  audio/tone.mp3   made from tone.wav by lame when it is installed
  audio/long.wav, audio/long.mp3  the same tone for 16000 samples (2 s)
"""

import json
import os
import shutil
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "qx4f"))
import qx4f  # noqa: E402


def write(out, name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def image(out, name, size, colour):
    from PIL import Image
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.new("RGBA", size, colour).save(path)


SHEET = [("box", 0, 0, 20, 10, 5, 5), ("odd", 20, 0, 8, 7, 4, 3), ("dot", 28, 0, 4, 4, 2, 2),
         ("shared", 32, 0, 6, 6, 0, 0)]
OTHER = [("shared", 0, 0, 9, 9, 0, 0), ("solo", 9, 0, 3, 3, 1, 1)]
GLYPHS = [(65, 0, 0, 10, 20, 15), (66, 10, 0, 12, 10, 12), (0xFFFF, 22, 0, 4, 4, 4), (0xE9, 26, 0, 5, 8, 8)]
COMPOSITES = [("single", [("box", 0, 0)]), ("pair", [("dot", -10, 0), ("dot", 10, 0)]), ("turn", [("dot", 10, 0)])]


def main(out):
    os.makedirs(out, exist_ok=True)

    # sprite sheets
    image(out, "images/sheet.png", (64, 32), (255, 0, 0, 255))
    image(out, "images/other.png", (16, 16), (0, 255, 0, 255))
    image(out, "images/dup.png", (8, 8), (0, 0, 255, 255))
    image(out, "bare.png", (4, 4), (9, 9, 9, 255))
    write(out, "sheet.qx4f", qx4f.sprt_file("images/sheet.png", SHEET))
    write(out, "other.qx4f", qx4f.sprt_file("images/other.png", OTHER))
    write(out, "images/dup.qx4f", qx4f.sprt_file("dup.png", [("x", 0, 0, 1, 1, 0, 0), ("x", 1, 2, 5, 6, 0, 0)]))
    write(out, "bare.qx4f", qx4f.sprt_file("bare.png", [("bare", 0, 0, 4, 4, 0, 0)]))
    write(out, "older.dat", qx4f.sprt_old("images/sheet.png", SHEET[:2]))
    write(out, "empty.qx4f", qx4f.sprt_file("images/sheet.png", []))
    write(out, "versions.qx4f", qx4f.container([
        qx4f.chunk("SPRT", qx4f.sprt_payload("images/missing.png", [("skipped", 0, 0, 1, 1, 0, 0)], version=7)),
        qx4f.chunk("SPRT", qx4f.sprt_payload("images/sheet.png", [("kept", 1, 1, 2, 2, 0, 0)]))]))
    write(out, "two_sprt.qx4f", qx4f.container([
        qx4f.chunk("SPRT", qx4f.sprt_payload("images/sheet.png", [("a", 0, 0, 2, 2, 0, 0)])),
        qx4f.chunk("SPRT", qx4f.sprt_payload("images/other.png", [("b", 0, 0, 3, 3, 0, 0)]))]))

    # fonts
    image(out, "fonts/font.png", (32, 20), (255, 255, 255, 255))
    write(out, "fonts/font.qx4f", qx4f.font_file("font.png", 18, 2, GLYPHS))
    write(out, "fonts/font_old.dat", qx4f.font_old("font.png", 18, 2, GLYPHS))
    write(out, "fonts/font_two.qx4f", qx4f.container([
        qx4f.chunk("FONT", qx4f.font_payload("font.png", 18, 2, GLYPHS[:1])),
        qx4f.chunk("FONT", qx4f.font_payload("font.png", 18, 2, GLYPHS[1:2]))]))

    # composite sprites
    write(out, "comp.qx4f", qx4f.comp_file(COMPOSITES, version=1))
    write(out, "comp2.qx4f", qx4f.comp_file(
        [(name, entries, [("extra", 1, 2), ("more", -3, 4)]) for name, entries in COMPOSITES], version=2))
    write(out, "comp_missing.qx4f", qx4f.comp_file([("bad", [("box", 0, 0), ("ghost", 1, 1)])]))

    # texts
    langs2 = ["en_EN", "de_DE"]
    ids = ["bye", "hello"]
    texts2 = [["Bye", "Hello"], ["Tschüss", "Hallo"]]
    write(out, "texts.qx4f", qx4f.text_file(langs2, ids, texts2))
    write(out, "texts_old.dat", qx4f.text_old(langs2 + ["fr_FR"], ids, texts2 + [["Au revoir", "Bonjour"]]))
    write(out, "texts_nolids.qx4f", qx4f.container([qx4f.chunk("TEXT", qx4f.text_payload([
        qx4f.ldat(langs2), qx4f.txgp(["Bye", "Hello"]), qx4f.lids(ids), qx4f.txgp(["Tschüss", "Hallo"])]))]))
    subs = qx4f.text_subchunks(langs2, ids, texts2)
    write(out, "texts_extra.qx4f", qx4f.container([
        qx4f.chunk("JUNK", b"\x00" * 5),
        qx4f.chunk("TEXT", qx4f.text_payload(subs[:2] + [qx4f.chunk("NOTE", b"note")] + subs[2:]))]))

    # broken files
    for kind in qx4f.MALFORMED_KINDS:
        for fmt in ("sprt", "font", "comp", "text"):
            write(out, "malformed/%s.%s" % (kind, fmt), qx4f.malformed(kind, fmt))
    image(out, "malformed/sheet.png", (16, 16), (1, 2, 3, 255))
    image(out, "malformed/font.png", (32, 16), (1, 2, 3, 255))

    # the commands: atlas packer, font baker, text compiler
    image(out, "packed/src/red.png", (10, 20), (255, 0, 0, 255))
    image(out, "packed/src/green.png", (30, 5), (0, 255, 0, 255))
    image(out, "packed/src/blue.png", (7, 7), (0, 0, 255, 255))
    src = os.path.join(out, "packed", "src")
    qx4f.main(["pack", "--pow2", "--pivot", "center", "-o", os.path.join(out, "packed", "atlas.qx4f")] +
              [os.path.join(src, n) for n in ("red.png", "green.png", "blue.png")])
    qx4f.main(["font", "--size", "20", "--tracking", "1", "-o", os.path.join(out, "baked", "dejavu.qx4f")])
    table = {"en_EN": {"title": "Flindor", "play": "Play", "euro": "5 €"},
             "de_DE": {"title": "Flindor", "play": "Spielen", "euro": "5 € – grün"}}
    with open(os.path.join(out, "baked", "texts.json"), "w", encoding="utf-8") as f:
        json.dump(table, f, ensure_ascii=False)
    qx4f.main(["text", os.path.join(out, "baked", "texts.json"), "-o", os.path.join(out, "baked", "texts.qx4f")])
    qx4f.main(["text", "--older", os.path.join(out, "baked", "texts.json"), "-o",
               os.path.join(out, "baked", "texts_old.dat")])

    # audio
    os.makedirs(os.path.join(out, "audio"), exist_ok=True)
    wav = os.path.join(out, "audio", "tone.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(8000)
        w.writeframes(bytes((128 + (40 if (i // 8) % 2 else -40)) for i in range(1000)))
    # two seconds: decoded in several 4096-byte pieces
    long_wav = os.path.join(out, "audio", "long.wav")
    with wave.open(long_wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(8000)
        w.writeframes(bytes((128 + (40 if (i // 8) % 2 else -40)) for i in range(16000)))
    lame = shutil.which("lame")
    if lame:
        subprocess.run([lame, "--quiet", "-b", "32", wav, os.path.join(out, "audio", "tone.mp3")], check=True)
        subprocess.run([lame, "--quiet", "-b", "32", long_wav, os.path.join(out, "audio", "long.mp3")], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
