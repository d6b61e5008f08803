#!/usr/bin/python3
"""Draws the sample game's sprites from code and packs them into its sprite
sheets.

    art.py OUT_DIR [--images DIR] [--sheet NAME ...]

For each sheet (blocks, actors, ui, theme_meadow) OUT_DIR gets NAME.qx4f and
its atlas NAME.png (width and height powers of two, so that no renderer has
to pad the texture); every sprite's pivot is its centre. The atlases hold
premultiplied colour (no pixel's colour above its alpha), as the renderers
blend sprites. With --images the single sprite images are kept there as PNG
(straight alpha) for a look at them.

Everything is drawn four times larger and scaled down, which smooths the
edges. Random detail (grain, speckle, cracks) comes from generators seeded
by the sprite's name, so a build draws the same sprites every time.
"""

import argparse
import math
import os
import random
import sys
import zlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qx4f"))
import qx4f  # noqa: E402
import atlas_png  # noqa: E402

SS = 4  # supersampling factor
BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------

def rng_for(name):
    return random.Random(zlib.crc32(name.encode("utf-8")))


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def shade(color, f):
    """f > 1 lightens towards white, f < 1 darkens towards black."""
    if f >= 1:
        return mix(color[:3], (255, 255, 255), min(f - 1, 1)) + tuple(color[3:])
    return mix(color[:3], (0, 0, 0), 1 - f) + tuple(color[3:])


def vgradient(w, h, stops):
    """An RGBA image with a vertical gradient; stops: [(t, (r,g,b[,a])), ...]."""
    col = Image.new("RGBA", (1, 256))
    px = col.load()
    for y in range(256):
        t = y / 255
        for i in range(len(stops) - 1):
            t0, c0 = stops[i]
            t1, c1 = stops[i + 1]
            if t0 <= t <= t1:
                c0 = tuple(c0) + (255,) * (4 - len(c0))
                c1 = tuple(c1) + (255,) * (4 - len(c1))
                px[0, y] = mix(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0)
                break
        else:
            c = stops[-1][1] if t > stops[-1][0] else stops[0][1]
            px[0, y] = tuple(c) + (255,) * (4 - len(c))
    return col.resize((w, h), Image.BILINEAR)


def radial(size, inner, outer, power=1.0):
    """A square RGBA image fading from inner (centre) to outer (edge circle)."""
    n = 64
    img = Image.new("RGBA", (n, n))
    px = img.load()
    c = (n - 1) / 2
    inner = tuple(inner) + (255,) * (4 - len(inner))
    outer = tuple(outer) + (255,) * (4 - len(outer))
    for y in range(n):
        for x in range(n):
            d = min(1.0, math.hypot(x - c, y - c) / c)
            px[x, y] = mix(inner, outer, d ** power)
    return img.resize((size, size), Image.BICUBIC)


def canvas(w, h):
    return Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def mask_image(size):
    return Image.new("L", size, 0)


def with_alpha(img, mask):
    """img with its alpha multiplied by mask."""
    out = img.copy()
    out.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    return out


def fill_mask(size, mask, color):
    layer = Image.new("RGBA", size, tuple(color) + (255,) * (4 - len(color)))
    return with_alpha(layer, mask)


def _shift(mask, dx, dy):
    out = Image.new(mask.mode, mask.size, 0)
    out.paste(mask, (dx, dy))
    return out


def bevel(img, mask, depth, light=90, dark=80):
    """Lightens the top-left rim and darkens the bottom-right rim of the shape."""
    hi = ImageChops.subtract(mask, _shift(mask, depth, depth))
    lo = ImageChops.subtract(mask, _shift(mask, -depth, -depth))
    hi = hi.filter(ImageFilter.GaussianBlur(depth / 2)).point(lambda v: v * light // 255)
    lo = lo.filter(ImageFilter.GaussianBlur(depth / 2)).point(lambda v: v * dark // 255)
    hi = ImageChops.multiply(hi, mask)
    lo = ImageChops.multiply(lo, mask)
    img = Image.alpha_composite(img, fill_mask(img.size, hi, (255, 255, 255)))
    return Image.alpha_composite(img, fill_mask(img.size, lo, (0, 0, 0)))


def erode(mask, r):
    """The shape shrunk by r pixels (a box average is fast at any radius)."""
    return mask.filter(ImageFilter.BoxBlur(r)).point(lambda v: 255 if v >= 250 else 0)


def dilate(mask, r):
    return mask.filter(ImageFilter.BoxBlur(r)).point(lambda v: 255 if v >= 6 else 0)


def outline(img, mask, width, color):
    """Draws a border of the given width just inside the shape's edge."""
    inner = erode(mask, width)
    ring = ImageChops.subtract(mask, inner)
    return Image.alpha_composite(img, fill_mask(img.size, ring, color))


def drop_shadow(img, dx, dy, blur, alpha=110):
    a = img.getchannel("A").point(lambda v: v * alpha // 255)
    a = _shift(a, dx, dy).filter(ImageFilter.GaussianBlur(blur))
    shadow = fill_mask(img.size, a, (0, 0, 0))
    return Image.alpha_composite(shadow, img)


def star_points(cx, cy, r_out, r_in, n=5, rot=-math.pi / 2):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = rot + i * math.pi / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# ---------------------------------------------------------------------------
# Materials
# ---------------------------------------------------------------------------

SHAPES = {"square": (64, 64), "plank": (192, 24), "beam": (96, 24), "ball": (56, 56)}

MATERIALS = {
    "wood": {"base": (196, 134, 74), "edge": (92, 54, 24), "crack": (58, 30, 10)},
    "stone": {"base": (150, 152, 158), "edge": (70, 72, 80), "crack": (38, 38, 44)},
    "glass": {"base": (170, 225, 245), "edge": (90, 170, 205), "crack": (255, 255, 255)},
    "static": {"base": (96, 104, 118), "edge": (40, 44, 54), "crack": (20, 20, 24)},
}


def shape_mask(shape, size):
    w, h = size
    m = mask_image(size)
    d = ImageDraw.Draw(m)
    if shape == "ball":
        d.ellipse((SS, SS, w - SS - 1, h - SS - 1), fill=255)
    else:
        r = min(w, h) // 6
        d.rounded_rectangle((SS // 2, SS // 2, w - SS // 2 - 1, h - SS // 2 - 1), radius=r, fill=255)
    return m


def wood_texture(size, rng, base, along_x):
    w, h = size
    img = vgradient(w, h, [(0, shade(base, 1.12)), (1, shade(base, 0.86))]) if along_x else \
        vgradient(h, w, [(0, shade(base, 1.12)), (1, shade(base, 0.86))]).rotate(90, expand=True)
    img = img.convert("RGB")
    d = ImageDraw.Draw(img, "RGBA")  # blends what it draws over the opaque wood
    length, across = (w, h) if along_x else (h, w)
    lines = max(4, across // (3 * SS))
    for i in range(lines):
        pos = (i + 0.5) * across / lines + rng.uniform(-2, 2) * SS
        amp = rng.uniform(0.5, 2.0) * SS
        freq = rng.uniform(1.0, 3.0) * 2 * math.pi / length
        phase = rng.uniform(0, 2 * math.pi)
        col = shade(base, rng.uniform(0.62, 0.8)) + (rng.randint(120, 200),)
        pts = []
        for s in range(0, length + 8, 8):
            o = pos + amp * math.sin(freq * s + phase)
            pts.append((s, o) if along_x else (o, s))
        d.line(pts, fill=col, width=max(1, int(rng.uniform(0.6, 1.3) * SS)))
    for _ in range(max(1, length // (90 * SS))):
        # a knot
        cx, cy = rng.uniform(0.15, 0.85) * w, rng.uniform(0.25, 0.75) * h
        rx = rng.uniform(3, 6) * SS
        ry = rx * rng.uniform(0.4, 0.6)
        if not along_x:
            rx, ry = ry, rx
        for k in range(3, 0, -1):
            d.ellipse((cx - rx * k / 3, cy - ry * k / 3, cx + rx * k / 3, cy + ry * k / 3),
                      outline=shade(base, 0.55 + 0.1 * k), width=SS)
    return img.convert("RGBA")


def stone_texture(size, rng, base):
    w, h = size
    img = vgradient(w, h, [(0, shade(base, 1.1)), (1, shade(base, 0.82))])
    noise = Image.effect_noise((max(1, w // SS), max(1, h // SS)), 40).resize((w, h), Image.NEAREST)
    grey = Image.merge("RGBA", (noise, noise, noise, Image.new("L", (w, h), 70)))
    img = Image.alpha_composite(img, grey).convert("RGB")
    d = ImageDraw.Draw(img, "RGBA")
    for _ in range(w * h // (SS * SS * 40)):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(0.6, 1.6) * SS
        c = shade(base, rng.choice((0.6, 0.7, 1.25, 1.4))) + (rng.randint(120, 220),)
        d.ellipse((x - r, y - r, x + r, y + r), fill=c)
    for _ in range(max(1, w * h // (SS * SS * 900))):
        # larger mottled patches
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        r = rng.uniform(4, 9) * SS
        c = shade(base, rng.uniform(0.85, 1.1)) + (90,)
        d.ellipse((x - r, y - r * 0.7, x + r, y + r * 0.7), fill=c)
    return img.convert("RGBA")


def glass_texture(size, rng, base):
    w, h = size
    img = vgradient(w, h, [(0, shade(base, 1.2) + (150,)), (1, shade(base, 0.92) + (125,))])
    hl = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(hl)
    span = w + h
    for frac, width, alpha in ((0.22, 0.10, 120), (0.36, 0.04, 90), (0.7, 0.06, 60)):
        x = frac * span
        ww = width * min(span, 2.2 * max(w, h))
        d.polygon([(x - h, h), (x, 0), (x + ww, 0), (x + ww - h, h)], fill=(255, 255, 255, alpha))
    return Image.alpha_composite(img, hl)


def static_texture(size, rng, base):
    w, h = size
    img = vgradient(w, h, [(0, shade(base, 1.25)), (0.5, base), (1, shade(base, 0.75))])
    # brushed metal streaks
    img = img.convert("RGB")
    d = ImageDraw.Draw(img, "RGBA")
    for _ in range(h // SS):
        y = rng.uniform(0, h)
        d.line((0, y, w, y), fill=shade(base, rng.uniform(0.85, 1.2)) + (60,), width=SS // 2)
    return img.convert("RGBA")


def material_texture(material, size, rng):
    base = MATERIALS[material]["base"]
    if material == "wood":
        return wood_texture(size, rng, base, size[0] >= size[1])
    if material == "stone":
        return stone_texture(size, rng, base)
    if material == "glass":
        return glass_texture(size, rng, base)
    return static_texture(size, rng, base)


def crack_paths(rng, size, count, branches):
    """Random jagged lines running from the edge towards the inside."""
    w, h = size
    paths = []
    for _ in range(count):
        side = rng.randrange(4)
        if side == 0:
            p = (rng.uniform(0.15, 0.85) * w, 0)
        elif side == 1:
            p = (w, rng.uniform(0.15, 0.85) * h)
        elif side == 2:
            p = (rng.uniform(0.15, 0.85) * w, h)
        else:
            p = (0, rng.uniform(0.15, 0.85) * h)
        target = (w / 2 + rng.uniform(-0.25, 0.25) * w, h / 2 + rng.uniform(-0.25, 0.25) * h)
        ang = math.atan2(target[1] - p[1], target[0] - p[0])
        length = math.hypot(target[0] - p[0], target[1] - p[1]) * rng.uniform(0.8, 1.3)
        steps = 6
        pts = [p]
        for i in range(steps):
            a = ang + rng.uniform(-0.6, 0.6)
            s = length / steps
            p = (p[0] + s * math.cos(a), p[1] + s * math.sin(a))
            pts.append(p)
            if branches and i in (2, 4) and rng.random() < 0.8:
                b = [p]
                q = p
                ba = a + rng.choice((-1, 1)) * rng.uniform(0.6, 1.2)
                for _ in range(3):
                    ba += rng.uniform(-0.4, 0.4)
                    q = (q[0] + s * 0.6 * math.cos(ba), q[1] + s * 0.6 * math.sin(ba))
                    b.append(q)
                paths.append((b, 0.7))
        paths.append((pts, 1.0))
    return paths


def draw_cracks(img, mask, material, state, rng):
    size = img.size
    w, h = size
    long_shape = max(w, h) > 2.5 * min(w, h)
    count = 2 if state == 1 else (4 if long_shape else 3)
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    dark = MATERIALS[material]["crack"]
    width = int(1.6 * SS) if state == 1 else int(2.2 * SS)
    for pts, weight in crack_paths(rng, size, count, state == 2):
        lw = max(SS, int(width * weight))
        if material == "glass":
            d.line(pts, fill=(60, 120, 150, 200), width=lw + SS, joint="curve")
            d.line(pts, fill=(255, 255, 255, 235), width=max(SS // 2, lw // 2), joint="curve")
        else:
            lit = [(x + SS * 0.8, y + SS * 0.8) for x, y in pts]
            d.line(lit, fill=shade(MATERIALS[material]["base"], 1.35) + (150,), width=max(SS // 2, lw // 2), joint="curve")
            d.line(pts, fill=dark + (235,), width=lw, joint="curve")
    return Image.alpha_composite(img, with_alpha(layer, mask))


def chip_corners(mask, rng, count):
    """Bites off pieces at the corners and edges (the broken look)."""
    w, h = mask.size
    d = ImageDraw.Draw(mask)
    corners = [(0, 0), (w, 0), (w, h), (0, h)]
    rng.shuffle(corners)
    s = min(w, h)
    for cx, cy in corners[:count]:
        r = rng.uniform(0.25, 0.4) * s
        pts = []
        for i in range(6):
            a = i * math.pi * 2 / 6 + rng.uniform(-0.3, 0.3)
            rr = r * rng.uniform(0.6, 1.1)
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        d.polygon(pts, fill=0)
    return mask


def draw_block(material, shape, state):
    w, h = SHAPES[shape]
    size = (w * SS, h * SS)
    name = "block_%s_%s_%d" % (material, shape, state)
    rng = rng_for(name)
    mask = shape_mask(shape, size)
    if state == 2:
        chip_corners(mask, rng, 2 if shape != "ball" else 1)
    img = with_alpha(material_texture(material, size, rng_for(material + shape)), mask)
    if state == 2 and material != "glass":
        img = Image.alpha_composite(img, fill_mask(size, mask, (30, 20, 10, 45)))
    img = bevel(img, mask, int(2.5 * SS), light=110 if material != "glass" else 150, dark=70)
    if state:
        img = draw_cracks(img, mask, material, state, rng)
    edge = MATERIALS[material]["edge"] + ((255,) if material != "glass" else (220,))
    img = outline(img, mask, int(1.2 * SS), edge)
    return name, finish(img, w, h)


def draw_static(shape):
    w, h = SHAPES[shape]
    size = (w * SS, h * SS)
    rng = rng_for("static" + shape)
    mask = shape_mask(shape, size)
    img = with_alpha(material_texture("static", size, rng), mask)
    img = bevel(img, mask, 3 * SS, light=120, dark=90)
    d = ImageDraw.Draw(img)
    w, h = size
    # rivets near the ends
    r = 2.6 * SS
    xs = (8 * SS, w - 8 * SS)
    ys = (7 * SS, h - 7 * SS) if h > 30 * SS else (h / 2,)
    for x in xs:
        for y in ys:
            d.ellipse((x - r, y - r, x + r, y + r), fill=(60, 64, 74, 255))
            d.ellipse((x - r * 0.8, y - r * 0.9, x + r * 0.5, y + r * 0.4), fill=(190, 196, 210, 255))
    if shape == "square":
        # diagonal bracing
        d.line((10 * SS, 10 * SS, w - 10 * SS, h - 10 * SS), fill=(70, 76, 88, 255), width=3 * SS)
        d.line((10 * SS, h - 10 * SS, w - 10 * SS, 10 * SS), fill=(70, 76, 88, 255), width=3 * SS)
        d.line((10 * SS, 10 * SS - SS, w - 10 * SS, h - 10 * SS - SS), fill=(140, 148, 162, 255), width=SS)
    img = outline(img, mask, int(1.4 * SS), MATERIALS["static"]["edge"] + (255,))
    return "block_static_" + shape, finish(img, *SHAPES[shape])


def draw_crate(state):
    w = h = 64
    size = (w * SS, h * SS)
    rng = rng_for("crate%d" % state)
    mask = shape_mask("square", size)
    base = (206, 72, 44)
    img = with_alpha(wood_texture(size, rng_for("crate"), base, True), mask)
    d = ImageDraw.Draw(img)
    b = 7 * SS
    # frame planks
    frame = shade(base, 0.75) + (255,)
    d.rectangle((0, 0, w * SS, b), fill=frame)
    d.rectangle((0, h * SS - b, w * SS, h * SS), fill=frame)
    d.rectangle((0, 0, b, h * SS), fill=frame)
    d.rectangle((w * SS - b, 0, w * SS, h * SS), fill=frame)
    # yellow warning diamond with a black exclamation mark
    cx, cy, r = w * SS / 2, h * SS / 2, 19 * SS
    d.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], fill=(30, 24, 20, 255))
    r2 = r - 2.5 * SS
    d.polygon([(cx, cy - r2), (cx + r2, cy), (cx, cy + r2), (cx - r2, cy)], fill=(255, 208, 40, 255))
    d.rounded_rectangle((cx - 2.2 * SS, cy - 10 * SS, cx + 2.2 * SS, cy + 3 * SS), radius=2 * SS, fill=(30, 24, 20, 255))
    d.ellipse((cx - 2.5 * SS, cy + 5.5 * SS, cx + 2.5 * SS, cy + 10.5 * SS), fill=(30, 24, 20, 255))
    img = with_alpha(img, mask)
    img = bevel(img, mask, 3 * SS, light=100, dark=80)
    if state:
        # scorch marks and cracks
        scorch = Image.new("RGBA", size, (0, 0, 0, 0))
        sd = ImageDraw.Draw(scorch)
        for _ in range(5):
            x, y = rng.uniform(0, w * SS), rng.uniform(0, h * SS)
            rr = rng.uniform(6, 14) * SS
            sd.ellipse((x - rr, y - rr, x + rr, y + rr), fill=(20, 10, 5, 90))
        scorch = scorch.filter(ImageFilter.GaussianBlur(3 * SS))
        img = Image.alpha_composite(img, with_alpha(scorch, mask))
        img = draw_cracks(img, mask, "wood", 2, rng)
    img = outline(img, mask, int(1.3 * SS), (70, 20, 10, 255))
    return "block_hazard_crate_%d" % state, finish(img, w, h)


def blocks_sheet():
    out = {}
    for material in ("wood", "stone", "glass"):
        for shape in SHAPES:
            for state in (0, 1, 2):
                name, img = draw_block(material, shape, state)
                out[name] = img
    for shape in ("square", "plank"):
        name, img = draw_static(shape)
        out[name] = img
    for state in (0, 1):
        name, img = draw_crate(state)
        out[name] = img
    return out


# ---------------------------------------------------------------------------
# Actors
# ---------------------------------------------------------------------------

def shiny_ball(diameter, base, rim, name):
    size = (diameter * SS, diameter * SS)
    D = diameter * SS
    mask = mask_image(size)
    ImageDraw.Draw(mask).ellipse((SS, SS, D - SS - 1, D - SS - 1), fill=255)
    body = radial(D, shade(base, 1.25), shade(base, 0.55), 1.4)
    # move the light towards the top left
    lit = Image.new("RGBA", size, shade(base, 0.55) + (255,))
    lit.paste(body, (-D // 6, -D // 6))
    img = with_alpha(lit, mask)
    hl = Image.new("RGBA", size, (0, 0, 0, 0))
    ImageDraw.Draw(hl).ellipse((D * 0.22, D * 0.14, D * 0.5, D * 0.34), fill=(255, 255, 255, 200))
    img = Image.alpha_composite(img, hl.filter(ImageFilter.GaussianBlur(D / 40)))
    return img, mask


def draw_projectile(kind):
    if kind == "basic":
        dia, base = 44, (214, 48, 40)
        img, mask = shiny_ball(dia, base, None, kind)
        img = outline(img, mask, SS, (90, 16, 12, 255))
        return finish(img, dia, dia)
    if kind == "heavy":
        dia, base = 56, (92, 98, 110)
        img, mask = shiny_ball(dia, base, None, kind)
        D = dia * SS
        d = ImageDraw.Draw(img)
        for a in range(0, 360, 60):
            x = D / 2 + D * 0.3 * math.cos(math.radians(a + 20))
            y = D / 2 + D * 0.3 * math.sin(math.radians(a + 20))
            d.ellipse((x - 1.6 * SS, y - 1.6 * SS, x + 1.6 * SS, y + 1.6 * SS), fill=(50, 54, 62, 255))
        img = outline(img, mask, int(1.3 * SS), (30, 32, 38, 255))
        return finish(img, dia, dia)
    # bomb: a black ball with a fuse and a spark
    dia = 48
    D = dia * SS
    size = (D, D)
    body_d = int(D * 0.8)
    ball, bmask = shiny_ball(40, (58, 60, 72), None, "bomb")
    img = Image.new("RGBA", size, (0, 0, 0, 0))
    ball = outline(ball, bmask, SS, (15, 15, 20, 255))
    img.paste(ball, (0, D - body_d), ball)
    d = ImageDraw.Draw(img)
    cx, cy = body_d / 2, D - body_d / 2
    # fuse cap
    capx, capy = cx + body_d * 0.33, cy - body_d * 0.33
    d.rounded_rectangle((capx - 4 * SS, capy - 4 * SS, capx + 4 * SS, capy + 4 * SS), radius=SS, fill=(110, 110, 120, 255),
                        outline=(20, 20, 24, 255), width=SS)
    d.line([(capx + 2 * SS, capy - 3 * SS), (capx + 6 * SS, capy - 8 * SS), (capx + 9 * SS, capy - 9 * SS)],
           fill=(150, 110, 60, 255), width=int(1.6 * SS), joint="curve")
    sx, sy = capx + 9.5 * SS, capy - 9.5 * SS
    spark = Image.new("RGBA", size, (0, 0, 0, 0))
    sd = ImageDraw.Draw(spark)
    sd.polygon(star_points(sx, sy, 5 * SS, 2 * SS, 6), fill=(255, 200, 40, 255))
    sd.ellipse((sx - 1.5 * SS, sy - 1.5 * SS, sx + 1.5 * SS, sy + 1.5 * SS), fill=(255, 255, 220, 255))
    img = Image.alpha_composite(img, spark)
    return finish(img, dia, dia)


def draw_creature(diameter, base, hurt, big):
    D = diameter * SS
    size = (D, D)
    mask = mask_image(size)
    m = ImageDraw.Draw(mask)
    # a round body, a little wider than tall, sitting on the bottom
    m.ellipse((SS * 2, D * 0.12, D - SS * 2, D - SS * 2), fill=255)
    body = Image.new("RGBA", size, (0, 0, 0, 0))
    grad = radial(int(D * 1.3), shade(base, 1.3), shade(base, 0.6), 1.3)
    body.paste(grad, (-int(D * 0.25), -int(D * 0.2)))
    img = with_alpha(body, mask)
    d = ImageDraw.Draw(img)
    # ears / antennae
    ears = Image.new("RGBA", size, (0, 0, 0, 0))
    ed = ImageDraw.Draw(ears)
    for sx in (-1, 1):
        x = D / 2 + sx * D * 0.22
        ed.polygon([(x - D * 0.09, D * 0.22), (x + sx * D * 0.05, D * 0.02), (x + D * 0.09, D * 0.2)],
                   fill=shade(base, 0.85) + (255,), outline=shade(base, 0.45) + (255,))
    img = Image.alpha_composite(ears, img)
    d = ImageDraw.Draw(img)
    # belly
    soft = Image.new("RGBA", size, (0, 0, 0, 0))
    sd = ImageDraw.Draw(soft)
    sd.ellipse((D * 0.28, D * 0.55, D * 0.72, D * 0.92), fill=shade(base, 1.45) + (180,))
    for sx in (-1, 1):
        # cheeks
        cx = D / 2 + sx * D * 0.3
        sd.ellipse((cx - D * 0.06, D * 0.58, cx + D * 0.06, D * 0.64), fill=(255, 120, 120, 120))
    img.alpha_composite(soft)
    # eyes
    ey = D * 0.45
    er = D * (0.12 if not big else 0.11)
    for sx in (-1, 1):
        ex = D / 2 + sx * D * 0.17
        if hurt:
            # squeezed shut: little crosses
            w = er * 0.7
            d.line((ex - w, ey - w, ex + w, ey + w), fill=(30, 20, 20, 255), width=int(er * 0.35))
            d.line((ex - w, ey + w, ex + w, ey - w), fill=(30, 20, 20, 255), width=int(er * 0.35))
        else:
            d.ellipse((ex - er, ey - er * 1.15, ex + er, ey + er * 1.15), fill=(255, 255, 255, 255),
                      outline=(30, 30, 30, 255), width=SS)
            pr = er * 0.52
            px_ = ex + sx * er * 0.15
            d.ellipse((px_ - pr, ey - pr * 0.9, px_ + pr, ey + pr * 1.1), fill=(25, 25, 35, 255))
            d.ellipse((px_ - pr * 0.55, ey - pr * 0.7, px_ - pr * 0.05, ey - pr * 0.2), fill=(255, 255, 255, 255))
        if big and not hurt:
            # eyebrows
            inner, outer = ey - er * 1.35, ey - er * 1.6
            left, right = (outer, inner) if sx < 0 else (inner, outer)
            d.line((ex - er, left, ex + er, right), fill=shade(base, 0.35) + (255,), width=int(er * 0.35))
    # mouth
    my = D * 0.66
    if hurt:
        d.arc((D * 0.4, my, D * 0.6, my + D * 0.12), 200, 340, fill=(60, 20, 20, 255), width=int(1.6 * SS))
        # a bump with a plaster
        d.rounded_rectangle((D * 0.56, D * 0.2, D * 0.8, D * 0.28), radius=SS, fill=(240, 205, 160, 255),
                            outline=(160, 120, 80, 255), width=SS)
        d.line((D * 0.68, D * 0.2, D * 0.68, D * 0.28), fill=(160, 120, 80, 255), width=SS)
    else:
        d.chord((D * 0.38, my - D * 0.05, D * 0.62, my + D * 0.12), 0, 180, fill=(90, 25, 30, 255),
                outline=(40, 10, 10, 255), width=SS)
        d.chord((D * 0.44, my + D * 0.04, D * 0.56, my + D * 0.11), 180, 360, fill=(240, 110, 120, 255))
    img = outline(img, mask, int(1.3 * SS), shade(base, 0.35) + (255,))
    img = bevel(img, mask, 2 * SS, light=60, dark=50)
    return finish(img, diameter, diameter)


def draw_launcher(part):
    w, h = 60, 150
    W, H = w * SS, h * SS
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    mask = mask_image((W, H))
    d = ImageDraw.Draw(mask)
    thick = 13 * SS
    fork_y = 62 * SS
    if part == "back":
        # the trunk and the rear arm of the fork (drawn behind the projectile)
        d.rounded_rectangle((W / 2 - 8 * SS, fork_y - 4 * SS, W / 2 + 8 * SS, H - 1), radius=4 * SS, fill=255)
        d.line([(W / 2, fork_y), (W - 14 * SS, 18 * SS), (W - 12 * SS, 4 * SS)], fill=255, width=thick, joint="curve")
        d.ellipse((W - 12 * SS - thick / 2, 4 * SS - thick / 2, W - 12 * SS + thick / 2, 4 * SS + thick / 2), fill=255)
    else:
        # the front arm, from the fork to its tip, drawn over the projectile
        d.line([(W / 2, fork_y + 2 * SS), (14 * SS, 18 * SS), (12 * SS, 4 * SS)], fill=255, width=thick, joint="curve")
        d.ellipse((12 * SS - thick / 2, 4 * SS - thick / 2, 12 * SS + thick / 2, 4 * SS + thick / 2), fill=255)
        d.ellipse((W / 2 - thick / 2, fork_y + 2 * SS - thick / 2, W / 2 + thick / 2, fork_y + 2 * SS + thick / 2), fill=255)
    base = (150, 96, 50) if part == "front" else (126, 80, 42)
    tex = wood_texture((W, H), rng_for("launcher" + part), base, False)
    img = with_alpha(tex, mask)
    img = bevel(img, mask, 3 * SS, light=90, dark=80)
    # a leather wrap near the tip
    wrap = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    wd = ImageDraw.Draw(wrap)
    tipx = W - 13 * SS if part == "back" else 13 * SS
    for i in range(3):
        y = 12 * SS + i * 3.5 * SS
        wd.line((tipx - 8 * SS, y + 2 * SS, tipx + 8 * SS, y - 2 * SS), fill=(70, 40, 25, 255), width=2 * SS)
    img = Image.alpha_composite(img, with_alpha(wrap, mask))
    img = outline(img, mask, int(1.3 * SS), (60, 34, 14, 255))
    return finish(img, w, h)


def draw_band():
    img = canvas(8, 8)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, SS, 8 * SS - 1, 7 * SS - 1), radius=2 * SS, fill=(70, 36, 26, 255))
    d.line((SS, 2.5 * SS, 7 * SS, 2.5 * SS), fill=(130, 80, 60, 255), width=SS)
    return finish(img, 8, 8)


def draw_aim_dot():
    img = canvas(12, 12)
    d = ImageDraw.Draw(img)
    d.ellipse((SS, SS, 11 * SS, 11 * SS), fill=(40, 40, 40, 140))
    d.ellipse((2 * SS, 2 * SS, 10 * SS, 10 * SS), fill=(255, 255, 255, 240))
    return finish(img, 12, 12)


def draw_star(size, full):
    S = size * SS
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    pts = star_points(S / 2, S * 0.53, S * 0.47, S * 0.2)
    mask = mask_image((S, S))
    ImageDraw.Draw(mask).polygon(pts, fill=255)
    mask = dilate(mask, 1).filter(ImageFilter.GaussianBlur(SS))
    mask = mask.point(lambda v: 255 if v > 128 else v * 2)
    if full:
        grad = vgradient(S, S, [(0, (255, 242, 120)), (0.55, (255, 196, 30)), (1, (230, 130, 10))])
        img = with_alpha(grad, mask)
        img = bevel(img, mask, 2 * SS, light=120, dark=60)
        img = outline(img, mask, int(1.6 * SS) if size > 30 else SS, (150, 80, 10, 255))
        hl = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        ImageDraw.Draw(hl).ellipse((S * 0.35, S * 0.22, S * 0.5, S * 0.36), fill=(255, 255, 255, 170))
        img = Image.alpha_composite(img, with_alpha(hl.filter(ImageFilter.GaussianBlur(SS)), mask))
    else:
        img = fill_mask((S, S), mask, (40, 40, 50, 110))
        img = outline(img, mask, int(1.8 * SS), (200, 200, 210, 200))
    return finish(img, size, size)


def draw_particle(kind):
    rng = rng_for("particle" + kind)
    if kind in ("wood", "stone", "glass"):
        S = 16 * SS
        img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        base = MATERIALS[kind]["base"]
        if kind == "wood":
            pts = [(S * 0.1, S * 0.7), (S * 0.6, S * 0.1), (S * 0.95, S * 0.2), (S * 0.45, S * 0.9)]
            col = base + (255,)
        elif kind == "stone":
            pts = [(S * 0.2, S * 0.3), (S * 0.55, S * 0.08), (S * 0.92, S * 0.35), (S * 0.8, S * 0.85), (S * 0.3, S * 0.92),
                   (S * 0.08, S * 0.6)]
            col = base + (255,)
        else:
            pts = [(S * 0.15, S * 0.85), (S * 0.5, S * 0.05), (S * 0.9, S * 0.7)]
            col = base + (190,)
        mask = mask_image((S, S))
        ImageDraw.Draw(mask).polygon(pts, fill=255)
        img = with_alpha(material_texture(kind, (S, S), rng), mask) if kind != "glass" else fill_mask((S, S), mask, col)
        img = bevel(img, mask, 2 * SS, light=130, dark=70)
        edge = MATERIALS[kind]["edge"] + (255,)
        img = outline(img, mask, SS, edge)
        return finish(img, 16, 16)
    if kind == "smoke":
        S = 32 * SS
        img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        for _ in range(7):
            r = rng.uniform(0.2, 0.28) * S
            x = S / 2 + rng.uniform(-0.14, 0.14) * S
            y = S / 2 + rng.uniform(-0.14, 0.14) * S
            d.ellipse((x - r, y - r, x + r, y + r), fill=(240, 240, 244, 170))
        img = img.filter(ImageFilter.GaussianBlur(2 * SS))
        return finish(img, 32, 32)
    if kind == "spark":
        return finish(radial(8 * SS, (255, 255, 230, 255), (255, 170, 20, 0), 0.8), 8, 8)
    return draw_star(24, True)


def actors_sheet():
    out = {
        "projectile_basic": draw_projectile("basic"),
        "projectile_heavy": draw_projectile("heavy"),
        "projectile_bomb": draw_projectile("bomb"),
        "target_small_0": draw_creature(48, (120, 200, 70), False, False),
        "target_small_1": draw_creature(48, (120, 200, 70), True, False),
        "target_big_0": draw_creature(72, (150, 110, 210), False, True),
        "target_big_1": draw_creature(72, (150, 110, 210), True, True),
        "launcher_back": draw_launcher("back"),
        "launcher_front": draw_launcher("front"),
        "band": draw_band(),
        "aim_dot": draw_aim_dot(),
        "star_full": draw_star(64, True),
        "star_empty": draw_star(64, False),
    }
    for kind in ("wood", "stone", "glass", "smoke", "spark", "star"):
        out["particle_" + kind] = draw_particle(kind)
    return out


# ---------------------------------------------------------------------------
# Interface
# ---------------------------------------------------------------------------

def draw_logo():
    w, h = 512, 160
    W, H = w * SS, h * SS
    font = ImageFont.truetype(BOLD_FONT, int(118 * SS))
    text = "Flindor"
    mask = mask_image((W, H))
    md = ImageDraw.Draw(mask)
    box = md.textbbox((0, 0), text, font=font, anchor="ls")
    tw, th = box[2] - box[0], box[3] - box[1]
    x = (W - tw) / 2 - box[0]
    y = (H + th) / 2 - 4 * SS - box[3]
    md.text((x, y), text, font=font, fill=255, anchor="ls")
    stroke = mask_image((W, H))
    ImageDraw.Draw(stroke).text((x, y), text, font=font, fill=255, anchor="ls", stroke_width=6 * SS, stroke_fill=255)
    grad = vgradient(W, H, [(0, (255, 236, 120)), (0.5, (255, 170, 40)), (1, (230, 80, 20))])
    img = fill_mask((W, H), stroke, (70, 30, 20))
    img = Image.alpha_composite(img, with_alpha(grad, mask))
    img = bevel(img, mask, 3 * SS, light=140, dark=60)
    img = drop_shadow(img, 3 * SS, 5 * SS, 4 * SS, 120)
    return finish(img, w, h)


PANEL_SLICE = 64  # rows of the panel's top and bottom slices


def draw_panel():
    """The panel in three slices of 520 x 64: its top and bottom, and a strip
    of its middle that the game stretches to the panel's height. Opaque and
    evenly coloured inside, so the stretched strip and its overlaps with the
    other two slices do not show."""
    w, h = 520, 400
    W, H = w * SS, h * SS
    mask = mask_image((W, H))
    ImageDraw.Draw(mask).rounded_rectangle((4 * SS, 4 * SS, W - 4 * SS, H - 8 * SS), radius=36 * SS, fill=255)
    img = fill_mask((W, H), mask, (250, 238, 210))
    inner = erode(mask, 10 * SS).filter(ImageFilter.GaussianBlur(6 * SS))
    rim = ImageChops.subtract(mask, inner)
    img = Image.alpha_composite(img, fill_mask((W, H), rim.point(lambda v: v * 60 // 255), (150, 100, 40)))
    img = outline(img, mask, 5 * SS, (120, 76, 36, 255))
    img = drop_shadow(img, 0, 4 * SS, 3 * SS, 90)
    img = finish(img, w, h)
    middle = (h - PANEL_SLICE) // 2
    return {
        "panel_top": img.crop((0, 0, w, PANEL_SLICE)),
        "panel_middle": img.crop((0, middle, w, middle + PANEL_SLICE)),
        "panel_bottom": img.crop((0, h - PANEL_SLICE, w, h)),
    }


BUTTON_COLORS = {
    "play": (80, 190, 60), "back": (70, 140, 220), "retry": (240, 150, 40), "next": (80, 190, 60),
    "menu": (70, 140, 220), "pause": (70, 140, 220), "sound_on": (70, 140, 220), "sound_off": (140, 146, 160),
    "music_on": (70, 140, 220), "music_off": (140, 146, 160),
}


def icon_play(d, c, r, col):
    d.polygon([(c - r * 0.32, c - r * 0.45), (c + r * 0.5, c), (c - r * 0.32, c + r * 0.45)], fill=col)


def icon_back(d, c, r, col):
    w = r * 0.15
    d.rectangle((c - r * 0.1, c - w, c + r * 0.45, c + w), fill=col)
    d.polygon([(c - r * 0.5, c), (c - r * 0.05, c - r * 0.42), (c - r * 0.05, c + r * 0.42)], fill=col)


def icon_next(d, c, r, col):
    d.polygon([(c - r * 0.5, c - r * 0.38), (c, c), (c - r * 0.5, c + r * 0.38)], fill=col)
    d.polygon([(c - r * 0.05, c - r * 0.38), (c + r * 0.45, c), (c - r * 0.05, c + r * 0.38)], fill=col)


def icon_retry(d, c, r, col):
    rr = r * 0.4
    w = int(r * 0.16)
    d.arc((c - rr, c - rr, c + rr, c + rr), 330, 270 + 360 - 40, fill=col, width=w)
    # the arrow head at the arc's start (top), pointing clockwise
    a = math.radians(270 - 40)
    hx, hy = c + rr * math.cos(a), c + rr * math.sin(a)
    hs = r * 0.26
    d.polygon([(hx + hs * 0.9, hy), (hx - hs * 0.5, hy - hs * 0.8), (hx - hs * 0.5, hy + hs * 0.8)], fill=col)


def icon_menu(d, c, r, col):
    w, h = r * 0.45, r * 0.09
    for dy in (-0.28, 0, 0.28):
        y = c + dy * r
        d.rounded_rectangle((c - w, y - h, c + w, y + h), radius=h, fill=col)


def icon_pause(d, c, r, col):
    for dx in (-0.2, 0.2):
        x = c + dx * r
        d.rounded_rectangle((x - r * 0.1, c - r * 0.38, x + r * 0.1, c + r * 0.38), radius=r * 0.04, fill=col)


def icon_speaker(d, c, r, col, waves):
    x0 = c - r * 0.45
    d.rectangle((x0, c - r * 0.15, x0 + r * 0.2, c + r * 0.15), fill=col)
    d.polygon([(x0 + r * 0.18, c - r * 0.15), (x0 + r * 0.5, c - r * 0.42), (x0 + r * 0.5, c + r * 0.42),
               (x0 + r * 0.18, c + r * 0.15)], fill=col)
    if waves:
        for k, rr in enumerate((r * 0.22, r * 0.4)):
            cx = x0 + r * 0.52
            d.arc((cx - rr, c - rr, cx + rr, c + rr), -50, 50, fill=col, width=int(r * 0.09))


def icon_note(d, c, r, col):
    # two beamed eighth notes
    hx = (c - r * 0.3, c + r * 0.2)
    hy = (c + r * 0.28, c + r * 0.18)
    for x, y in zip(hx, hy):
        d.ellipse((x - r * 0.16, y - r * 0.11, x + r * 0.16, y + r * 0.11), fill=col)
        d.rectangle((x + r * 0.1, y - r * 0.6, x + r * 0.17, y), fill=col)
    d.polygon([(hx[0] + r * 0.1, hy[0] - r * 0.6), (hx[1] + r * 0.17, hy[1] - r * 0.6),
               (hx[1] + r * 0.17, hy[1] - r * 0.45), (hx[0] + r * 0.1, hy[0] - r * 0.45)], fill=col)


def draw_button(kind, size):
    S = size * SS
    base = BUTTON_COLORS[kind]
    mask = mask_image((S, S))
    ImageDraw.Draw(mask).ellipse((3 * SS, 2 * SS, S - 3 * SS, S - 4 * SS), fill=255)
    grad = vgradient(S, S, [(0, shade(base, 1.35)), (0.5, base), (1, shade(base, 0.7))])
    img = with_alpha(grad, mask)
    # glossy upper half
    gloss = mask_image((S, S))
    ImageDraw.Draw(gloss).ellipse((S * 0.16, S * 0.07, S * 0.84, S * 0.5), fill=110)
    img = Image.alpha_composite(img, fill_mask((S, S), gloss.filter(ImageFilter.GaussianBlur(2 * SS)), (255, 255, 255)))
    img = outline(img, mask, int(size / 22 * SS), (255, 255, 255, 255))
    ring = ImageChops.subtract(dilate(mask, SS), mask)
    img = Image.alpha_composite(img, fill_mask((S, S), ring, shade(base, 0.45)))
    icon = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(icon)
    c, r = S / 2 - SS, S / 2
    white = (255, 255, 255, 255)
    name = kind.split("_")[0]
    if name == "play":
        icon_play(d, c, r, white)
    elif name == "back":
        icon_back(d, c, r, white)
    elif name == "retry":
        icon_retry(d, c, r, white)
    elif name == "next":
        icon_next(d, c, r, white)
    elif name == "menu":
        icon_menu(d, c, r, white)
    elif name == "pause":
        icon_pause(d, c, r, white)
    elif name == "sound":
        icon_speaker(d, c, r, white, kind.endswith("on"))
    elif name == "music":
        icon_note(d, c, r, white)
    if kind.endswith("off"):
        d.line((c - r * 0.45, c + r * 0.45, c + r * 0.45, c - r * 0.45), fill=(215, 40, 40, 255), width=int(r * 0.14))
    icon = drop_shadow(icon, SS, 2 * SS, SS, 110)
    img = Image.alpha_composite(img, icon)
    img = drop_shadow(img, 0, 2 * SS, 2 * SS, 90)
    return finish(img, size, size)


def draw_level_tile(locked):
    size = 112
    S = size * SS
    mask = mask_image((S, S))
    ImageDraw.Draw(mask).rounded_rectangle((3 * SS, 3 * SS, S - 3 * SS, S - 6 * SS), radius=20 * SS, fill=255)
    base = (90, 160, 230) if not locked else (130, 134, 146)
    grad = vgradient(S, S, [(0, shade(base, 1.3)), (1, shade(base, 0.75))])
    img = with_alpha(grad, mask)
    img = bevel(img, mask, 4 * SS, light=120, dark=80)
    img = outline(img, mask, 3 * SS, (255, 255, 255, 255))
    if locked:
        d = ImageDraw.Draw(img)
        c = S / 2
        col = (235, 235, 240, 255)
        d.arc((c - 15 * SS, c - 30 * SS, c + 15 * SS, c + 2 * SS), 180, 360, fill=col, width=6 * SS)
        d.rectangle((c - 15 * SS, c - 14 * SS, c - 9 * SS, c - 2 * SS), fill=col)
        d.rectangle((c + 9 * SS, c - 14 * SS, c + 15 * SS, c - 2 * SS), fill=col)
        d.rounded_rectangle((c - 22 * SS, c - 4 * SS, c + 22 * SS, c + 26 * SS), radius=5 * SS, fill=col)
        d.ellipse((c - 4 * SS, c + 4 * SS, c + 4 * SS, c + 12 * SS), fill=(90, 94, 106, 255))
        d.rectangle((c - 2 * SS, c + 8 * SS, c + 2 * SS, c + 18 * SS), fill=(90, 94, 106, 255))
    img = drop_shadow(img, 0, 3 * SS, 2 * SS, 100)
    return finish(img, size, size)


def draw_slider_track():
    w, h = 300, 16
    W, H = w * SS, h * SS
    mask = mask_image((W, H))
    ImageDraw.Draw(mask).rounded_rectangle((SS, SS, W - SS, H - SS), radius=H / 2 - SS, fill=255)
    grad = vgradient(W, H, [(0, (60, 50, 40, 255)), (1, (130, 110, 90, 255))])
    img = with_alpha(grad, mask)
    img = outline(img, mask, SS, (255, 255, 255, 200))
    return finish(img, w, h)


def draw_slider_knob():
    S = 40 * SS
    mask = mask_image((S, S))
    ImageDraw.Draw(mask).ellipse((2 * SS, 2 * SS, S - 3 * SS, S - 3 * SS), fill=255)
    grad = vgradient(S, S, [(0, (255, 255, 255)), (1, (200, 206, 220))])
    img = with_alpha(grad, mask)
    img = outline(img, mask, int(1.5 * SS), (80, 90, 110, 255))
    d = ImageDraw.Draw(img)
    d.ellipse((S / 2 - 6 * SS, S / 2 - 6 * SS, S / 2 + 6 * SS, S / 2 + 6 * SS), fill=(90, 160, 230, 255))
    img = drop_shadow(img, 0, SS, SS, 100)
    return finish(img, 40, 40)


def ui_sheet():
    out = {"logo": draw_logo(), "button_play": draw_button("play", 160)}
    out.update(draw_panel())
    for kind in ("back", "retry", "next", "menu", "pause", "sound_on", "sound_off", "music_on", "music_off"):
        out["button_" + kind] = draw_button(kind, 96)
    out["level_tile"] = draw_level_tile(False)
    out["level_tile_locked"] = draw_level_tile(True)
    out["slider_track"] = draw_slider_track()
    out["slider_knob"] = draw_slider_knob()
    return out


# ---------------------------------------------------------------------------
# The meadow theme
# ---------------------------------------------------------------------------

def draw_sky():
    w, h = 1024, 768
    img = vgradient(w, h, [(0, (58, 128, 214)), (0.55, (130, 190, 240)), (1, (214, 236, 250))])
    # the sun with its glow, upper right
    sx, sy = 800, 150
    glow = radial(420, (255, 250, 210, 150), (255, 240, 200, 0), 0.7)
    img.alpha_composite(glow, (sx - 210, sy - 210))
    sun = Image.new("RGBA", (120 * SS, 120 * SS), (0, 0, 0, 0))
    sd = ImageDraw.Draw(sun)
    sd.ellipse((8 * SS, 8 * SS, 112 * SS, 112 * SS), fill=(255, 240, 150, 255))
    sd.ellipse((16 * SS, 16 * SS, 104 * SS, 104 * SS), fill=(255, 252, 215, 255))
    sun = finish(sun, 120, 120)
    img.alpha_composite(sun, (sx - 60, sy - 60))
    # faint streaks of high cloud
    haze = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    hd = ImageDraw.Draw(haze)
    rng = rng_for("sky")
    for _ in range(6):
        x, y = rng.uniform(0, w), rng.uniform(60, 380)
        lw, lh = rng.uniform(160, 320), rng.uniform(10, 22)
        hd.ellipse((x - lw, y - lh, x + lw, y + lh), fill=(255, 255, 255, 40))
    img = Image.alpha_composite(img, haze.filter(ImageFilter.GaussianBlur(10)))
    return img.convert("RGBA")


def periodic_height(x, width, terms):
    return sum(a * math.sin(2 * math.pi * (k * x / width) + p) for k, a, p in terms)


def draw_hills():
    w, h = 1024, 320
    W, H = w * 2, h * 2  # hills are soft: twice the size is enough
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    layers = [
        (150, [(2, 36, 0.3), (3, 18, 1.7), (5, 8, 0.4)], (120, 172, 150), (150, 195, 170)),
        (215, [(1, 30, 2.0), (3, 22, 0.2), (4, 10, 2.8)], (86, 160, 70), (120, 190, 90)),
    ]
    for base, terms, col, top_col in layers:
        mask = mask_image((W, H))
        pts = [(x, (base - periodic_height(x / 2, w, terms)) * 2) for x in range(0, W + 1, 4)]
        ImageDraw.Draw(mask).polygon(pts + [(W, H), (0, H)], fill=255)
        grad = vgradient(W, H, [(0, top_col), (0.6, col), (1, shade(col, 0.8))])
        layer = with_alpha(grad, mask)
        # a light rim along the crest
        rim = ImageChops.subtract(mask, _shift(mask, 0, 6)).filter(ImageFilter.GaussianBlur(2))
        layer = Image.alpha_composite(layer, fill_mask((W, H), rim.point(lambda v: v * 90 // 255), (255, 255, 230)))
        img = Image.alpha_composite(img, layer)
    # a few tufts of darker shrubs on the near hill
    d = ImageDraw.Draw(img)
    rng = rng_for("hills")
    for _ in range(14):
        x = rng.uniform(0, W)
        y = (215 - periodic_height(x / 2, w, layers[1][1])) * 2 + rng.uniform(20, 120)
        r = rng.uniform(8, 16)
        for dx in (-r, 0, r):
            for ox in (-W, 0, W):  # drawn again past the other edge, so the layer tiles
                d.ellipse((x + ox + dx - r, y - r, x + ox + dx + r, y + r * 0.6), fill=(66, 136, 60, 255))
    return img.resize((w, h), Image.LANCZOS)


def draw_grass():
    w, h = 1024, 96
    W, H = w * 2, h * 2
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    top = 40 * 2
    grad = vgradient(W, H - top, [(0, (92, 170, 50)), (1, (50, 110, 35))])
    mask = mask_image((W, H))
    pts = [(x, top + 6 * math.sin(2 * math.pi * 8 * x / W)) for x in range(0, W + 1, 8)]
    ImageDraw.Draw(mask).polygon(pts + [(W, H), (0, H)], fill=255)
    body = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    body.paste(grad, (0, top))
    body.paste(grad.crop((0, 0, W, 20)), (0, top - 20))
    img = with_alpha(body, mask)
    d = ImageDraw.Draw(img)
    rng = rng_for("grass")
    # blades; those crossing an edge are drawn again on the other side so the strip tiles
    blades = []
    for _ in range(700):
        x = rng.uniform(0, W)
        y0 = top + 12 + rng.uniform(-6, 10)
        hgt = rng.uniform(18, 64)
        lean = rng.uniform(-14, 14)
        col = mix((60, 130, 40), (150, 215, 80), rng.random()) + (255,)
        blades.append((x, y0, hgt, lean, col))
    blades.sort(key=lambda b: b[1])
    for x, y0, hgt, lean, col in blades:
        for ox in (-W, 0, W):
            bx = x + ox
            if bx + 20 < 0 or bx - 20 > W:
                continue
            d.polygon([(bx - 3, y0), (bx + lean, y0 - hgt), (bx + 3, y0)], fill=col)
    # flowers
    for _ in range(22):
        x = rng.uniform(10, W - 10)
        y = top - rng.uniform(0, 24)
        c = rng.choice(((255, 255, 255), (255, 220, 60), (240, 120, 170)))
        for k in range(5):
            a = k * 2 * math.pi / 5
            d.ellipse((x + 5 * math.cos(a) - 4, y + 5 * math.sin(a) - 4, x + 5 * math.cos(a) + 4, y + 5 * math.sin(a) + 4),
                      fill=c + (255,))
        d.ellipse((x - 3, y - 3, x + 3, y + 3), fill=(250, 180, 40, 255))
    return img.resize((w, h), Image.LANCZOS)


def draw_ground():
    n = 128
    S = n * SS
    base = (130, 88, 52)
    img = Image.new("RGBA", (S, S), base + (255,))
    d = ImageDraw.Draw(img)
    rng = rng_for("ground")

    def wrapped_ellipse(x, y, rx, ry, fill):
        for ox in (-S, 0, S):
            for oy in (-S, 0, S):
                d.ellipse((x + ox - rx, y + oy - ry, x + ox + rx, y + oy + ry), fill=fill)

    for _ in range(60):
        # soil patches
        wrapped_ellipse(rng.uniform(0, S), rng.uniform(0, S), rng.uniform(6, 16) * SS, rng.uniform(4, 10) * SS,
                        shade(base, rng.uniform(0.82, 1.12)) + (255,))
    for _ in range(400):
        wrapped_ellipse(rng.uniform(0, S), rng.uniform(0, S), SS * 0.8, SS * 0.8,
                        shade(base, rng.choice((0.6, 1.3))) + (255,))
    for _ in range(16):
        # pebbles with a lit top
        x, y = rng.uniform(0, S), rng.uniform(0, S)
        rx, ry = rng.uniform(3, 6) * SS, rng.uniform(2, 4) * SS
        g = rng.randint(120, 170)
        wrapped_ellipse(x, y + SS, rx, ry, (70, 48, 30, 255))
        wrapped_ellipse(x, y, rx, ry, (g, g - 6, g - 14, 255))
        wrapped_ellipse(x - rx * 0.3, y - ry * 0.4, rx * 0.4, ry * 0.3, (g + 50, g + 46, g + 40, 255))
    return finish(img, n, n)


def draw_tree():
    w, h = 160, 240
    W, H = w * SS, h * SS
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    # trunk
    tmask = mask_image((W, H))
    td = ImageDraw.Draw(tmask)
    td.polygon([(W * 0.42, H), (W * 0.45, H * 0.45), (W * 0.55, H * 0.45), (W * 0.6, H)], fill=255)
    td.line([(W * 0.5, H * 0.62), (W * 0.72, H * 0.42)], fill=255, width=7 * SS)
    td.line([(W * 0.5, H * 0.7), (W * 0.3, H * 0.5)], fill=255, width=6 * SS)
    trunk = with_alpha(wood_texture((W, H), rng_for("tree"), (120, 80, 45), False), tmask)
    trunk = outline(trunk, tmask, SS, (60, 36, 18, 255))
    img = Image.alpha_composite(img, trunk)
    rng = rng_for("treecrown")
    blobs = [(0.5, 0.3, 0.3), (0.3, 0.38, 0.22), (0.7, 0.38, 0.22), (0.38, 0.2, 0.2), (0.62, 0.18, 0.2),
             (0.5, 0.12, 0.18), (0.22, 0.5, 0.16), (0.78, 0.5, 0.16), (0.5, 0.48, 0.2)]
    cmask = mask_image((W, H))
    cd = ImageDraw.Draw(cmask)
    for bx, by, br in blobs:
        r = br * W
        cd.ellipse((bx * W - r, by * H - r, bx * W + r, by * H + r), fill=255)
    crown = vgradient(W, H, [(0, (120, 200, 80)), (0.5, (60, 140, 50)), (1, (40, 100, 40))]).convert("RGB")
    d = ImageDraw.Draw(crown, "RGBA")
    for _ in range(40):
        x, y = rng.uniform(0.1, 0.9) * W, rng.uniform(0.05, 0.55) * H
        r = rng.uniform(6, 14) * SS
        d.arc((x - r, y - r, x + r, y + r), 200, 330, fill=(150, 220, 110, 160), width=2 * SS)
    crown = with_alpha(crown.convert("RGBA"), cmask)
    crown = bevel(crown, cmask, 5 * SS, light=70, dark=70)
    crown = outline(crown, cmask, int(1.3 * SS), (30, 80, 30, 255))
    img = Image.alpha_composite(img, crown)
    return finish(img, w, h)


def draw_bush():
    w, h = 120, 80
    W, H = w * SS, h * SS
    mask = mask_image((W, H))
    d = ImageDraw.Draw(mask)
    for bx, by, br in ((0.3, 0.6, 0.22), (0.55, 0.45, 0.28), (0.78, 0.62, 0.2), (0.5, 0.7, 0.25), (0.18, 0.75, 0.15)):
        r = br * W
        d.ellipse((bx * W - r, by * H - r * 0.9, bx * W + r, min(H - SS, by * H + r * 0.9)), fill=255)
    d.rectangle((0.12 * W, 0.8 * H, 0.88 * W, H - SS), fill=255)
    img = with_alpha(vgradient(W, H, [(0, (110, 190, 70)), (1, (40, 100, 35))]), mask)
    img = bevel(img, mask, 4 * SS, light=80, dark=60)
    bd = ImageDraw.Draw(img)
    rng = rng_for("bush")
    for _ in range(7):
        x, y = rng.uniform(0.2, 0.8) * W, rng.uniform(0.35, 0.8) * H
        bd.ellipse((x - 3 * SS, y - 3 * SS, x + 3 * SS, y + 3 * SS), fill=(220, 40, 50, 255))
        bd.ellipse((x - 1.5 * SS, y - 2 * SS, x, y - 0.5 * SS), fill=(255, 200, 200, 255))
    img = with_alpha(img, mask)
    img = outline(img, mask, int(1.2 * SS), (30, 80, 30, 255))
    return finish(img, w, h)


def draw_cloud():
    w, h = 200, 100
    W, H = w * SS, h * SS
    mask = mask_image((W, H))
    d = ImageDraw.Draw(mask)
    for bx, by, br in ((0.25, 0.62, 0.16), (0.42, 0.45, 0.2), (0.62, 0.42, 0.18), (0.78, 0.6, 0.15), (0.52, 0.66, 0.2)):
        r = br * W
        d.ellipse((bx * W - r, by * H - r, bx * W + r, min(H - 2 * SS, by * H + r)), fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(SS))
    img = with_alpha(vgradient(W, H, [(0, (255, 255, 255, 240)), (0.6, (245, 248, 255, 235)), (1, (200, 212, 232, 230))]), mask)
    return finish(img, w, h)


def draw_rock():
    w, h = 100, 70
    W, H = w * SS, h * SS
    mask = mask_image((W, H))
    ImageDraw.Draw(mask).polygon([(0.05 * W, H - SS), (0.12 * W, 0.45 * H), (0.35 * W, 0.12 * H), (0.62 * W, 0.06 * H),
                                  (0.85 * W, 0.3 * H), (0.96 * W, H - SS)], fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(4 * SS)).point(lambda v: 255 if v > 128 else 0)
    img = with_alpha(stone_texture((W, H), rng_for("rock"), (140, 138, 132)), mask)
    img = bevel(img, mask, 5 * SS, light=110, dark=90)
    img = outline(img, mask, int(1.3 * SS), (60, 60, 64, 255))
    return finish(img, w, h)


def theme_sheet():
    return {
        "bg_sky": draw_sky(), "bg_hills": draw_hills(), "fg_grass": draw_grass(), "ground": draw_ground(),
        "theme_tree": draw_tree(), "theme_bush": draw_bush(), "theme_cloud": draw_cloud(), "theme_rock": draw_rock(),
    }


SHEETS = {"blocks": blocks_sheet, "actors": actors_sheet, "ui": ui_sheet, "theme_meadow": theme_sheet}


# ---------------------------------------------------------------------------
# Packing
# ---------------------------------------------------------------------------

def pack(images, width=1024, padding=2):
    """Places the images on one atlas of the given width; returns
    ({name: (x, y)}, height). Images as wide as the atlas go first, stacked
    at its left edge (the texture clamps at its edges, so they need no
    border there); the rest are shelf-packed below them."""
    wide = sorted((n for n, im in images.items() if im.width > width - 2 * padding), key=lambda n: (-images[n].height, n))
    placed = {}
    y = 0
    for name in wide:
        if images[name].width > width:
            raise ValueError("%s is wider (%d) than the atlas (%d)" % (name, images[name].width, width))
        placed[name] = (0, y)
        y += images[name].height + padding
    rest = {n: im.size for n, im in images.items() if n not in placed}
    if rest:
        spots, _, height = qx4f.pack_rects(rest, width, padding)
        for name, (x, yy) in spots.items():
            placed[name] = (x, y + yy)
        y += height
    return placed, y


def premultiplied(img):
    """img with its colour multiplied by its alpha. The renderers blend
    sprites as premultiplied colour (one, one minus source alpha), as they
    do the font atlases: a straight-alpha pixel would add its whole colour
    however transparent it is (white boxes for glass, light rims round
    every soft edge)."""
    alpha = img.getchannel("A")
    r, g, b = (ImageChops.multiply(c, alpha) for c in img.split()[:3])
    return Image.merge("RGBA", (r, g, b, alpha))


def write_sheet(name, images, out_dir, keep_dir=None):
    width = qx4f.next_pow2(max(im.width for im in images.values()))
    width = max(width, 256)
    placed, height = pack(images, width)
    while height > width and width < 2048:
        # a squarer atlas wastes less of the power-of-two texture
        trial_placed, trial_height = pack(images, width * 2)
        if qx4f.next_pow2(trial_height) * width * 2 >= qx4f.next_pow2(height) * width:
            break
        width, placed, height = width * 2, trial_placed, trial_height
    atlas = Image.new("RGBA", (width, qx4f.next_pow2(height)), (0, 0, 0, 0))
    sprites = []
    for sprite in sorted(images):
        im = images[sprite]
        x, y = placed[sprite]
        atlas.paste(im, (x, y))
        sprites.append((sprite, x, y, im.width, im.height, im.width // 2, im.height // 2))
        if keep_dir:
            im.save(os.path.join(keep_dir, sprite + ".png"))
    atlas = premultiplied(atlas)
    atlas_name = name + ".png"
    tmp_png = os.path.join(out_dir, atlas_name + ".tmp")
    atlas_png.save(atlas, tmp_png)
    os.replace(tmp_png, os.path.join(out_dir, atlas_name))
    qx4f.write_bytes(os.path.join(out_dir, name + ".qx4f.tmp"), qx4f.sprt_file(atlas_name, sprites))
    os.replace(os.path.join(out_dir, name + ".qx4f.tmp"), os.path.join(out_dir, name + ".qx4f"))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--sheet", action="append", choices=sorted(SHEETS), help="only these sheets (default: all)")
    parser.add_argument("--images", help="also keep every sprite as NAME.png in this folder")
    args = parser.parse_args(argv)
    os.makedirs(args.out_dir, exist_ok=True)
    if args.images:
        os.makedirs(args.images, exist_ok=True)
    for name in args.sheet or sorted(SHEETS):
        write_sheet(name, SHEETS[name](), args.out_dir, args.images)
    return 0


if __name__ == "__main__":
    sys.exit(main())
