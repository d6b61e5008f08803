#!/usr/bin/python3
"""The sample game end to end: headless, with scripted input.

    play_level_one.py --program FLINDOR --bundle BUNDLE --renderer es1|es2 --work DIR

Starts the game, opens level 1 from the menu, throws projectiles and
checks from the game's log that the score rises, blocks break, targets go
and the level is won; that "highscores.lua" is written in the documents
folder and deciphers to a table holding that score; that the last frame is
not blank and differs from the menu's; that a restart on the same documents
shows the saved score in the level select; that the other levels load and
stand still until a throw; and that a second run of the same input gives the
same score.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PERSIST = os.path.join(HERE, "..", "..", "tools", "bundle", "persist.py")

# The screen is 1024 x 768: the menu's play button, the first level tile,
# then the slingshot's band and two pulls (drawable pixels).
PLAY_BUTTON = (512, 384)
LEVEL_ONE_TILE = (257, 346)
LEVEL_TILES = {2: (427, 346), 3: (597, 346), 4: (767, 346)}
BAND = (184, 579)
PULLS = [(49, (102, 610)), (419, (92, 590))]


def touch(frame, phase, x, y):
    return "%d touch 0 %s %d %d" % (frame, phase, x, y)


def tap(frame, point):
    return [touch(frame, "down", *point), touch(frame + 2, "up", *point)]


def level_one_input():
    lines = ["# open level 1 and throw twice"]
    lines += tap(10, PLAY_BUTTON)
    lines += tap(20, LEVEL_ONE_TILE)
    for frame, pull in PULLS:
        lines.append(touch(frame, "down", *BAND))
        for k in range(1, 9):
            x = BAND[0] + (pull[0] - BAND[0]) * k // 8
            y = BAND[1] + (pull[1] - BAND[1]) * k // 8
            lines.append(touch(frame + k, "move", x, y))
        lines.append(touch(frame + 10, "up", *pull))
    return "\n".join(lines) + "\n"


def level_select_input():
    return "\n".join(tap(10, PLAY_BUTTON)) + "\n"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, documents, frames, screenshot, input_text=None, name="run"):
    command = [args.program, "--headless", "--fixed-step", "--frames", str(frames), "--renderer", args.renderer,
               "--data", args.bundle, "--documents", documents, "--screenshot", screenshot]
    if input_text is not None:
        input_file = os.path.join(args.work, name + ".input")
        with open(input_file, "w") as f:
            f.write(input_text)
        command += ["--input", input_file]
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("ALSOFT_DRIVERS", "null")
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=120)
    output = result.stdout.decode("utf-8", "replace")
    with open(os.path.join(args.work, name + ".log"), "w") as f:
        f.write(output)
    check(result.returncode == 0, "%s: exit status %d\n%s" % (name, result.returncode, output[-3000:]))
    check("[ERROR]" not in output, "%s: an error in the log\n%s" % (name, output[-3000:]))
    check("): level: " not in output, "%s: a level did not build\n%s" % (name, output[-3000:]))
    return [line[line.index("game: "):] for line in output.splitlines() if "game: " in line]


def png_pixels(path):
    """The RGB(A) rows of a PNG file as bytes (8-bit colour types 2 and 6)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG file" % path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            check(body[8] == 8 and body[9] in (2, 6), "%s: unexpected PNG colour type" % path)
            channels = 3 if body[9] == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upleft = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else upleft)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def colours(rows, channels):
    """How often each colour occurs in a sample of the pixels."""
    seen = {}
    for row in rows[::4]:
        for i in range(0, len(row), channels * 4):
            c = row[i:i + 3]
            seen[c] = seen.get(c, 0) + 1
    return seen


def scores(lines):
    return [int(m.group(1)) for m in (re.match(r"game: score (\d+)$", l) for l in lines) if m]


def won(lines):
    for line in lines:
        m = re.match(r"game: level 1 won score (\d+) stars (\d+)$", line)
        if m:
            return int(m.group(1)), int(m.group(2))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--renderer", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    settings = os.path.join(args.bundle, "flindor-settings.json")

    # The menu on its own.
    menu_png = os.path.join(args.work, "menu.png")
    lines = run(args, os.path.join(args.work, "documents-menu"), 8, menu_png, name="menu")
    check("game: menu" in lines, "the menu did not open: %s" % lines)

    # Level 1 played.
    documents = os.path.join(args.work, "documents")
    level_png = os.path.join(args.work, "level.png")
    lines = run(args, documents, 600, level_png, level_one_input(), name="play")
    for expected in ("game: level 1 started", "game: launch"):
        check(expected in lines, "missing %r in %s" % (expected, lines))
    check(any(l.startswith("game: block broken ") for l in lines), "no block broke: %s" % lines)
    check(any(l.startswith("game: target destroyed ") for l in lines), "no target was destroyed: %s" % lines)
    rising = scores(lines)
    check(rising and rising[-1] > 0 and rising == sorted(rising), "the score did not rise: %s" % rising)
    result = won(lines)
    check(result is not None, "level 1 was not won: %s" % lines)
    score, stars = result
    check(score == rising[-1], "the final score %d is not the last shown %d" % (score, rising[-1]))

    # The saved best score, deciphered.
    highscores = os.path.join(documents, "highscores.lua")
    check(os.path.exists(highscores), "highscores.lua was not written")
    decoded = subprocess.run([PERSIST, "decode", "--settings", settings, highscores, "-"], stdout=subprocess.PIPE, check=True).stdout.decode()
    m = re.search(r"level1\s*=\s*\{[^}]*score\s*=\s*(\d+)", decoded)
    check(m is not None and int(m.group(1)) == score, "highscores.lua holds no score %d:\n%s" % (score, decoded))

    # The screenshots.
    _, _, channels, level_rows = png_pixels(level_png)
    _, _, menu_channels, menu_rows = png_pixels(menu_png)
    level_colours = colours(level_rows, channels)
    check(len(level_colours) >= 6 and max(level_colours.values()) < 0.9 * sum(level_colours.values()),
          "the level's screenshot is nearly blank")
    differing = sum(1 for a, b in zip(level_rows, menu_rows) if a != b)
    check(differing > len(level_rows) // 2, "the level's screenshot looks like the menu's")

    # A restart shows the saved score in the level select.
    lines = run(args, documents, 30, os.path.join(args.work, "select.png"), level_select_input(), name="restart")
    expected = "game: level select best 1 %d" % score
    check(expected in lines, "missing %r after a restart: %s" % (expected, lines))

    # Every other level loads, and its structures stand until something is thrown.
    for n, tile in sorted(LEVEL_TILES.items()):
        unlocked = os.path.join(args.work, "documents-level%d" % n)
        os.makedirs(unlocked)
        subprocess.run([PERSIST, "encode", "--settings", settings, "-", os.path.join(unlocked, "highscores.lua")],
                       input=b"unlocked = 4\n", check=True)
        lines = run(args, unlocked, 150, os.path.join(args.work, "level%d.png" % n),
                    "\n".join(tap(10, PLAY_BUTTON) + tap(20, tile)) + "\n", name="level%d" % n)
        check("game: level %d started" % n in lines, "level %d did not start: %s" % (n, lines))
        settled = [l for l in lines if l.startswith(("game: block broken", "game: target destroyed", "game: score "))]
        check(settled == ["game: score 0"], "level %d does not stand still: %s" % (n, settled))

    # The same input again gives the same game.
    lines = run(args, os.path.join(args.work, "documents-again"), 600, os.path.join(args.work, "again.png"), level_one_input(), name="again")
    check(won(lines) == result, "a second run ended with %s, the first with %s" % (won(lines), result))
    print("level 1 won with score %d and %d stars on %s" % (score, stars, args.renderer))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
