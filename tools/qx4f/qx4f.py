#!/usr/bin/python3
"""Writer of QX4F data files: sprite sheets, bitmap fonts, composite sprite
sets and localized texts, plus the tools that make them from source data.

The container: the four bytes "QX4F", an int32 byte count of the rest of the
file, then chunks {int32 tag, int32 size, payload}. Everything is big-endian;
a string ("UTF") is an int16 byte length and that many UTF-8 bytes. The
payload of the chunks this tool writes starts with an int16 version.

Commands (python3 qx4f.py COMMAND --help for the options):

  sprt       a sprite sheet from rectangles given on the command line
  pack       a sprite atlas: PNG images in, one atlas PNG and its SPRT out
  font       a bitmap font baked from a TrueType font: glyph atlas and FONT
  text       a text file (TEXT with LDAT, LIDS, TXGP) from JSON
             {"language": {"id": "text", ...}, ...}
  comp       a composite sprite set (COMP version 1 or 2) from JSON
  build      any file from a JSON description (see build_file)
  malformed  a file broken on purpose, for tests of the readers
  dump       prints the chunks of a file

The module is also imported by the test fixture scripts: the payload and
file functions below are the format, the commands only parse arguments.
"""

import argparse
import json
import os
import struct
import sys

MAGIC = b"QX4F"


# ---------------------------------------------------------------------------
# Encoding
# ---------------------------------------------------------------------------

def i8(v):
    return struct.pack(">b", v)


def u8(v):
    return struct.pack(">B", v)


def i16(v):
    return struct.pack(">h", v)


def u16(v):
    return struct.pack(">H", v)


def i32(v):
    return struct.pack(">i", v)


def utf(text):
    """int16 byte length and the UTF-8 bytes (no terminator)."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    if len(data) > 32767:
        raise ValueError("string longer than 32767 bytes: %r..." % data[:20])
    return i16(len(data)) + data


def tag_bytes(tag):
    data = tag.encode("ascii") if isinstance(tag, str) else bytes(tag)
    if len(data) != 4:
        raise ValueError("a tag has four characters: %r" % tag)
    return data


def chunk(tag, payload, size=None):
    """One chunk; size overrides the payload's byte count (for broken files)."""
    return tag_bytes(tag) + i32(len(payload) if size is None else size) + payload


def container(chunks, length=None):
    """Magic, length of the rest, the chunks; length overrides the count."""
    body = b"".join(chunks)
    return MAGIC + i32(len(body) if length is None else length) + body


def count16(items):
    if len(items) > 32767:
        raise ValueError("more than 32767 records")
    return i16(len(items))


# ---------------------------------------------------------------------------
# Sprite sheets ("SPRT")
# ---------------------------------------------------------------------------

def sprt_records(image, sprites):
    """image UTF, int16 count, records: name UTF, int16 x, y, w, h, pivotX, pivotY."""
    out = [utf(image), count16(sprites)]
    for name, x, y, w, h, px, py in sprites:
        out.append(utf(name) + i16(x) + i16(y) + i16(w) + i16(h) + i16(px) + i16(py))
    return b"".join(out)


def sprt_payload(image, sprites, version=1):
    return i16(version) + sprt_records(image, sprites)


def sprt_file(image, sprites):
    return container([chunk("SPRT", sprt_payload(image, sprites))])


def sprt_old(image, sprites):
    """The older layout: no container, no version."""
    return sprt_records(image, sprites)


# ---------------------------------------------------------------------------
# Bitmap fonts ("FONT")
# ---------------------------------------------------------------------------

def font_records(image, leading, tracking, glyphs):
    """glyphs: (code, x, y, width, height, ascent); the code is unsigned 16-bit."""
    out = [utf(image), i16(leading), i16(tracking), count16(glyphs)]
    for code, x, y, w, h, ascent in glyphs:
        out.append(u16(code) + i16(x) + i16(y) + i16(w) + i16(h) + i16(ascent))
    return b"".join(out)


def font_payload(image, leading, tracking, glyphs, version=1):
    return i16(version) + font_records(image, leading, tracking, glyphs)


def font_file(image, leading, tracking, glyphs):
    return container([chunk("FONT", font_payload(image, leading, tracking, glyphs))])


def font_old(image, leading, tracking, glyphs):
    return font_records(image, leading, tracking, glyphs)


# ---------------------------------------------------------------------------
# Composite sprites ("COMP")
# ---------------------------------------------------------------------------

def comp_payload(composites, version=1):
    """composites: (name, entries, extras); entries (sprite name, x, y);
    extras (text, a, b), written only in version 2."""
    out = [i16(version), count16(composites)]
    for item in composites:
        name, entries = item[0], item[1]
        extras = item[2] if len(item) > 2 else []
        out.append(utf(name) + count16(entries))
        for sprite, x, y in entries:
            out.append(utf(sprite) + i16(x) + i16(y))
        if version >= 2:
            out.append(count16(extras))
            for text, a, b in extras:
                out.append(utf(text) + i16(a) + i16(b))
        elif extras:
            raise ValueError("extra records need version 2")
    return b"".join(out)


def comp_file(composites, version=1):
    return container([chunk("COMP", comp_payload(composites, version))])


# ---------------------------------------------------------------------------
# Texts ("TEXT" with "LDAT", "LIDS", "TXGP")
# ---------------------------------------------------------------------------

def ldat(languages):
    return chunk("LDAT", count16(languages) + b"".join(utf(l) for l in languages))


def lids(ids):
    return chunk("LIDS", count16(ids) + b"".join(utf(i) for i in ids))


def txgp(texts):
    return chunk("TXGP", b"".join(utf(t) for t in texts))


def text_subchunks(languages, ids, texts):
    """texts[k][i]: the text of id i in language k."""
    if len(texts) != len(languages):
        raise ValueError("one text list per language")
    out = [ldat(languages), lids(ids)]
    for k, group in enumerate(texts):
        if len(group) != len(ids):
            raise ValueError("language %s: %d texts for %d ids" % (languages[k], len(group), len(ids)))
        out.append(txgp(group))
    return out


def text_payload(subchunks, version=1):
    return i16(version) + b"".join(subchunks)


def text_file(languages, ids, texts):
    """TEXT is the last chunk: its sub-chunks run to the end of the file."""
    return container([chunk("TEXT", text_payload(text_subchunks(languages, ids, texts)))])


def text_old(languages, ids, texts):
    """The older layout: reserved byte, int32 L, the language block of L bytes
    (int8 count, codes), int16 id count, ids, one int32 offset V[k] per
    language, then the text blocks in language order. Language k's texts start
    V[k] bytes after the end of V[k]."""
    if len(languages) > 127:
        raise ValueError("the older text layout holds at most 127 languages")
    block = i8(len(languages)) + b"".join(utf(l) for l in languages)
    out = [u8(0), i32(len(block)), block, count16(ids), b"".join(utf(i) for i in ids)]
    blocks = [b"".join(utf(t) for t in group) for group in texts]
    n = len(languages)
    for k in range(n):
        # from the end of V[k]: the remaining offsets, then the earlier blocks
        out.append(i32(4 * (n - 1 - k) + sum(len(b) for b in blocks[:k])))
    out.extend(blocks)
    return b"".join(out)


def compile_texts(table, language_order=None):
    """{"language": {"id": "text"}} to (languages, ids, texts). Ids are the
    union over all languages in sorted order; a text a language lacks is its
    id (reported on stderr)."""
    languages = list(language_order or table.keys())
    ids = sorted({i for lang in languages for i in table[lang]})
    texts = []
    for lang in languages:
        group = []
        for i in ids:
            if i not in table[lang]:
                sys.stderr.write("qx4f: %s has no text for %s, using the id\n" % (lang, i))
            group.append(table[lang].get(i, i))
        texts.append(group)
    return languages, ids, texts


# ---------------------------------------------------------------------------
# Generic description
# ---------------------------------------------------------------------------

def build_chunk(desc):
    """One chunk from a dict: {"tag": "SPRT"|"FONT"|"COMP"|"TEXT"|other,
    "version": n, "size": override, ...}. Raw chunks take "hex"."""
    tag = desc["tag"]
    version = desc.get("version", 1)
    if "hex" in desc:
        payload = bytes.fromhex(desc["hex"])
    elif tag == "SPRT":
        payload = sprt_payload(desc["image"], desc.get("sprites", []), version)
    elif tag == "FONT":
        payload = font_payload(desc["image"], desc.get("leading", 0), desc.get("tracking", 0),
                               desc.get("glyphs", []), version)
    elif tag == "COMP":
        payload = comp_payload(desc.get("composites", []), version)
    elif tag == "TEXT":
        subs = []
        for sub in desc.get("subchunks", []):
            subs.append(build_chunk(sub))
        payload = text_payload(subs, version)
    elif tag == "LDAT":
        return ldat(desc["languages"])
    elif tag == "LIDS":
        return lids(desc["ids"])
    elif tag == "TXGP":
        return txgp(desc["texts"])
    else:
        raise ValueError("no payload for tag %s" % tag)
    return chunk(tag, payload, desc.get("size"))


def build_file(desc):
    """{"chunks": [...], "length": override} for a container, or
    {"older": "sprt"|"font"|"text", ...fields} for the older layouts."""
    older = desc.get("older")
    if older == "sprt":
        return sprt_old(desc["image"], desc.get("sprites", []))
    if older == "font":
        return font_old(desc["image"], desc.get("leading", 0), desc.get("tracking", 0), desc.get("glyphs", []))
    if older == "text":
        return text_old(desc["languages"], desc["ids"], desc["texts"])
    if older:
        raise ValueError("no older layout %s" % older)
    return container([build_chunk(c) for c in desc.get("chunks", [])], desc.get("length"))


# ---------------------------------------------------------------------------
# Broken files
# ---------------------------------------------------------------------------

MALFORMED_KINDS = (
    "unknown-chunk",        # valid file with an unknown 10-byte chunk first (readers skip it)
    "bad-length",           # container length one more than the rest
    "bad-chunk-size",       # a chunk size one more than what remains
    "negative-chunk-size",  # a chunk size of -8
    "negative-string",      # the first string's length is -1
    "truncated",            # the records end early (length and chunk size fit the cut)
    "unknown-version",      # the reader's own tag with version 7 (skipped), then a good chunk
    "no-magic",             # the payload without container and version: the older layout of
                            # SPRT and FONT, an error for COMP and TEXT
)


def sample_chunk(fmt, version=None):
    if fmt == "sprt":
        return chunk("SPRT", sprt_payload("sheet.png", [("a", 0, 0, 8, 8, 4, 4), ("b", 8, 0, 8, 8, 0, 0)], version or 1))
    if fmt == "font":
        return chunk("FONT", font_payload("font.png", 20, 1, [(65, 0, 0, 10, 16, 12), (66, 10, 0, 12, 16, 12)], version or 1))
    if fmt == "comp":
        return chunk("COMP", comp_payload([("pair", [("a", 0, 0), ("b", 10, 0)])], version or 1))
    if fmt == "text":
        subs = text_subchunks(["en_EN", "de_DE"], ["hello", "bye"], [["Hello", "Bye"], ["Hallo", "Tschüss"]])
        return chunk("TEXT", text_payload(subs, version or 1))
    raise ValueError("no format %s" % fmt)


def malformed(kind, fmt):
    good = sample_chunk(fmt)
    if kind == "unknown-chunk":
        return container([chunk("ZZZZ", bytes(range(10))), good])
    if kind == "bad-length":
        return container([good], length=len(good) + 1)
    if kind == "bad-chunk-size":
        return container([good[:4] + i32(len(good) - 8 + 1) + good[8:]])
    if kind == "negative-chunk-size":
        return container([good[:4] + i32(-8) + good[8:]])
    if kind == "negative-string":
        if fmt == "text":
            # the first language code of LDAT: TEXT header, version, LDAT header, count
            at = 8 + 2 + 8 + 2
        elif fmt == "comp":
            at = 8 + 2 + 2
        else:
            at = 8 + 2
        return container([good[:at] + i16(-1) + good[at + 2:]])
    if kind == "truncated":
        # the records end early; the length and the chunk size say so (a file
        # cut without that fails the length check: bad-length)
        cut = good[:len(good) - 5]
        return container([cut[:4] + i32(len(cut) - 8) + cut[8:]])
    if kind == "unknown-version":
        return container([sample_chunk(fmt, version=7), good])
    if kind == "no-magic":
        return good[10:]
    raise ValueError("no malformed kind %s" % kind)


# ---------------------------------------------------------------------------
# Atlas packing
# ---------------------------------------------------------------------------

def next_pow2(n):
    p = 1
    while p < n:
        p *= 2
    return p


def pack_rects(sizes, max_width, padding):
    """Shelf packing, tallest first. sizes: {name: (w, h)}. Returns
    ({name: (x, y)}, width, height) with width at most max_width."""
    order = sorted(sizes, key=lambda n: (-sizes[n][1], -sizes[n][0], n))
    placed = {}
    x = y = shelf = 0
    width = 0
    for name in order:
        w, h = sizes[name]
        if w + padding > max_width:
            raise ValueError("%s is wider (%d) than the atlas (%d)" % (name, w, max_width))
        if x + w + padding > max_width:
            x, y, shelf = 0, y + shelf, 0
        placed[name] = (x + padding, y + padding)
        x += w + padding
        shelf = max(shelf, h + padding)
        width = max(width, x + padding)
    return placed, width, y + shelf + padding


def pack_atlas(images, atlas_path, max_width=1024, padding=1, pow2=False, pivot="topleft"):
    """images: list of PNG paths; sprite names are their base names. Writes
    the atlas PNG and returns the sprite records."""
    from PIL import Image
    loaded = {}
    for path in images:
        name = os.path.splitext(os.path.basename(path))[0]
        if name in loaded:
            raise ValueError("two images named %s" % name)
        loaded[name] = Image.open(path).convert("RGBA")
    sizes = {n: im.size for n, im in loaded.items()}
    placed, width, height = pack_rects(sizes, max_width, padding)
    if pow2:
        width, height = next_pow2(width), next_pow2(height)
    atlas = Image.new("RGBA", (max(width, 1), max(height, 1)), (0, 0, 0, 0))
    sprites = []
    for name in sorted(loaded):
        x, y = placed[name]
        w, h = sizes[name]
        atlas.paste(loaded[name], (x, y))
        px, py = (w // 2, h // 2) if pivot == "center" else (0, 0)
        sprites.append((name, x, y, w, h, px, py))
    atlas.save(atlas_path)
    return sprites


# ---------------------------------------------------------------------------
# Font baking
# ---------------------------------------------------------------------------

DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# ASCII, some Latin-1 and U+FFFD (a code above 0x8000, written as FF FD)
DEFAULT_CHARS = "".join(chr(c) for c in range(32, 127)) + "ÄÖÜäöüßéèàçñ©°" + "\ufffd"


def bake_font(font_path, size, chars, atlas_path, padding=1, max_width=512):
    """Rasterises chars into an atlas. Each glyph is a rectangle as wide as
    the character's advance and as tall as its ink; the ascent is the
    distance from the rectangle's top to the baseline. Returns the glyph
    records and the font's line spacing."""
    from PIL import Image, ImageDraw, ImageFont
    font = ImageFont.truetype(font_path, size)
    ascent, descent = font.getmetrics()
    cells = {}
    for ch in dict.fromkeys(chars):
        code = ord(ch)
        if code > 0xFFFF:
            raise ValueError("U+%X does not fit the 16-bit code" % code)
        advance = int(round(font.getlength(ch)))
        # ink box relative to the ascender line ("la" anchor)
        left, top, right, bottom = font.getbbox(ch, anchor="la")
        if bottom <= top:
            top = bottom = ascent  # blank: no rows, baseline at its top
        cells[code] = (ch, advance, top, bottom)
    sizes = {code: (max(c[1], 1), max(c[3] - c[2], 1)) for code, c in cells.items()}
    placed, width, height = pack_rects(sizes, max_width, padding)
    atlas = Image.new("RGBA", (width, height), (255, 255, 255, 0))
    glyphs = []
    for code in sorted(cells):
        ch, advance, top, bottom = cells[code]
        x, y = placed[code]
        w, h = advance, bottom - top
        if h > 0:
            # draw white ink through a mask so that only this cell is touched
            mask = Image.new("L", (max(w, 1), h), 0)
            ImageDraw.Draw(mask).text((0, -top), ch, font=font, fill=255, anchor="la")
            atlas.paste((255, 255, 255, 255), (x, y, x + max(w, 1), y + h), mask)
        glyphs.append((code, x, y, w, h, ascent - top))
    atlas.save(atlas_path)
    return glyphs, ascent + descent


# ---------------------------------------------------------------------------
# Reading back (for dump and for the tool's own checks)
# ---------------------------------------------------------------------------

def parse_chunks(data):
    """[(tag, payload)] of a container; raises ValueError when malformed."""
    if data[:4] != MAGIC:
        raise ValueError("no QX4F magic")
    (length,) = struct.unpack(">i", data[4:8])
    if length < 0 or length > len(data) - 8:
        raise ValueError("length %d over %d bytes" % (length, len(data) - 8))
    pos, out = 8, []
    while pos < len(data):
        if pos + 8 > len(data):
            raise ValueError("chunk header cut at %d" % pos)
        tag = data[pos:pos + 4].decode("latin-1")
        (size,) = struct.unpack(">i", data[pos + 4:pos + 8])
        if size < 0 or size > len(data) - pos - 8:
            raise ValueError("chunk %s size %d" % (tag, size))
        out.append((tag, data[pos + 8:pos + 8 + size]))
        pos += 8 + size
    return out


# ---------------------------------------------------------------------------
# Commands
# ---------------------------------------------------------------------------

def write_bytes(path, data):
    d = os.path.dirname(path)
    if d:
        os.makedirs(d, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def parse_sprite(text):
    parts = text.split(",")
    if len(parts) != 7:
        raise argparse.ArgumentTypeError("sprite is name,x,y,w,h,pivotX,pivotY: %s" % text)
    return (parts[0],) + tuple(int(p) for p in parts[1:])


def cmd_sprt(args):
    make = sprt_old if args.older else sprt_file
    write_bytes(args.output, make(args.image, args.sprite or []))


def cmd_pack(args):
    out_dir = os.path.dirname(args.output)
    atlas_name = args.atlas or os.path.splitext(os.path.basename(args.output))[0] + ".png"
    sprites = pack_atlas(args.images, os.path.join(out_dir, atlas_name), args.max_width, args.padding,
                         args.pow2, args.pivot)
    write_bytes(args.output, sprt_file(atlas_name, sprites))


def cmd_font(args):
    out_dir = os.path.dirname(args.output)
    atlas_name = args.atlas or os.path.splitext(os.path.basename(args.output))[0] + ".png"
    if out_dir:
        os.makedirs(out_dir, exist_ok=True)
    chars = args.chars if args.chars is not None else DEFAULT_CHARS
    glyphs, spacing = bake_font(args.ttf, args.size, chars, os.path.join(out_dir, atlas_name), args.padding)
    leading = args.leading if args.leading is not None else spacing
    make = font_old if args.older else font_file
    write_bytes(args.output, make(atlas_name, leading, args.tracking, glyphs))


def cmd_text(args):
    with open(args.input, encoding="utf-8") as f:
        table = json.load(f)
    languages, ids, texts = compile_texts(table, args.languages.split(",") if args.languages else None)
    make = text_old if args.older else text_file
    write_bytes(args.output, make(languages, ids, texts))


def cmd_comp(args):
    """JSON {"name": [[sprite, x, y], ...]} or {"name": {"entries": [...], "extras": [...]}}."""
    with open(args.input, encoding="utf-8") as f:
        table = json.load(f)
    composites = []
    for name, value in table.items():
        if isinstance(value, dict):
            composites.append((name, value.get("entries", []), value.get("extras", [])))
        else:
            composites.append((name, value, []))
    write_bytes(args.output, comp_file(composites, args.version))


def cmd_build(args):
    with open(args.input, encoding="utf-8") as f:
        desc = json.load(f)
    write_bytes(args.output, build_file(desc))


def cmd_malformed(args):
    write_bytes(args.output, malformed(args.kind, args.format))


def cmd_dump(args):
    with open(args.input, "rb") as f:
        data = f.read()
    for tag, payload in parse_chunks(data):
        version = struct.unpack(">h", payload[:2])[0] if len(payload) >= 2 else None
        print("%s size %d version %s" % (tag, len(payload), version))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="qx4f", description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("sprt", help="sprite sheet from rectangles")
    p.add_argument("--image", required=True, help="image name, relative to the data file's folder")
    p.add_argument("--sprite", action="append", type=parse_sprite, help="name,x,y,w,h,pivotX,pivotY")
    p.add_argument("--older", action="store_true", help="the layout without container")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(func=cmd_sprt)

    p = sub.add_parser("pack", help="sprite atlas from PNG images")
    p.add_argument("images", nargs="+")
    p.add_argument("-o", "--output", required=True, help="the SPRT file; the atlas goes beside it")
    p.add_argument("--atlas", help="atlas file name (default: the output's base name .png)")
    p.add_argument("--max-width", type=int, default=1024)
    p.add_argument("--padding", type=int, default=1)
    p.add_argument("--pow2", action="store_true", help="round the atlas up to powers of two")
    p.add_argument("--pivot", choices=("topleft", "center"), default="topleft")
    p.set_defaults(func=cmd_pack)

    p = sub.add_parser("font", help="bitmap font from a TrueType font")
    p.add_argument("--ttf", default=DEFAULT_FONT)
    p.add_argument("--size", type=int, default=24)
    p.add_argument("--chars", help="characters to bake (default ASCII, some Latin-1, U+FFFD)")
    p.add_argument("--tracking", type=int, default=0)
    p.add_argument("--leading", type=int, help="default: the font's ascent plus descent")
    p.add_argument("--padding", type=int, default=1)
    p.add_argument("--atlas")
    p.add_argument("--older", action="store_true", help="the layout without container")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(func=cmd_font)

    p = sub.add_parser("text", help="text file from JSON")
    p.add_argument("input")
    p.add_argument("--languages", help="comma-separated language order (default: the JSON's order)")
    p.add_argument("--older", action="store_true", help="the layout without container")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(func=cmd_text)

    p = sub.add_parser("comp", help="composite sprite set from JSON")
    p.add_argument("input")
    p.add_argument("--version", type=int, choices=(1, 2), default=1)
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(func=cmd_comp)

    p = sub.add_parser("build", help="any file from a JSON description")
    p.add_argument("input")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(func=cmd_build)

    p = sub.add_parser("malformed", help="a broken file for tests")
    p.add_argument("kind", choices=MALFORMED_KINDS)
    p.add_argument("--format", choices=("sprt", "font", "comp", "text"), default="sprt")
    p.add_argument("-o", "--output", required=True)
    p.set_defaults(func=cmd_malformed)

    p = sub.add_parser("dump", help="list the chunks of a file")
    p.add_argument("input")
    p.set_defaults(func=cmd_dump)

    args = parser.parse_args(argv)
    args.func(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
