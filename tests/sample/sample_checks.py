#!/usr/bin/python3
"""The sample game's sound, pictures, back key and saves, end to end.

    sample_checks.py CASE --program FLINDOR --bundle BUNDLE --work DIR [--renderer es1|es2]

CASE is one of:

  sound       the sound captured by OpenAL Soft's wave writer: a start is
              heard within its first 4 s (the menu's music), a tap on the
              switch that turns the sound off leaves the effects silent, and
              without that tap the same taps are heard
  headroom    the demo (data/demo/level-one.input: two throws that break
              blocks and win level 1) at the default volume, captured by the
              wave writer: loud, yet never flat on the output's ceiling for
              3 samples or more
  over-the-music
              the pull, the throw and the menu's taps, each captured on its
              own by the wave writer, peak at least 6 dB over the music's
              median level (captured in the menu before it)
  loudest     level 4's explosive crate blown up by the heavy projectile
              beside the big target and the stone ball, captured by the wave
              writer at the default volume: the loudest moment stays 3 dB
              under the output's ceiling
  glass       level 1 on the screen: its glass blocks show the sky through
              them (the sheets hold premultiplied colour, as the renderers
              blend it)
  wide        level 1 and the menu on a 16:9 screen: the sky keeps its
              aspect (the sun stays round) and the level's cloud is whole
  back-key    the back key (Escape) leaves the level select for the menu,
              and in the menu ends the game with status 0
  read-only   a documents folder where nothing can be saved: level 1 is won
              once, its score stays, the sound switch still switches, each
              failed save is one error line naming its file, and the game
              notes each failed save of a change
  not-writable
              a documents folder that cannot be written at all (a read-only
              mount, else another user's folder): the game starts with one
              warning naming --documents, level 1 is won once, the failed
              save is noted, and the folder is left as it was
  not-creatable
              a documents folder that is missing and cannot be made (its
              parent cannot be written): played like one that cannot be
              written, and nothing is made
"""

import argparse
import math
import os
import re
import resource
import shutil
import signal
import statistics
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO_INPUT = os.path.join(HERE, "..", "..", "data", "demo", "level-one.input")
sys.path.insert(0, HERE)
from play_level_one import (LEVEL_TILES, PERSIST, PLAY_BUTTON, check, Failure, level_one_input, png_pixels, tap,  # noqa: E402
                            touch)

# Points of the 1024 x 768 screen (drawable pixels): the menu's switches,
# the level select's back button, the level tiles.
SOUND_SWITCH = (442, 552)
MUSIC_SWITCH = (582, 552)
LEVEL_BACK = (70, 70)
LEVEL_ONE_TILE = (257, 346)


def flindor(args, name, documents, options, input_lines=None, env=None, preexec=None, timeout=120):
    """Runs the program; returns (exit status, log text)."""
    os.makedirs(documents, exist_ok=True)
    command = [args.program, "--headless", "--renderer", args.renderer, "--data", args.bundle, "--documents", documents]
    command += options
    if input_lines is not None:
        path = os.path.join(args.work, name + ".input")
        with open(path, "w") as f:
            f.write("\n".join(input_lines) + "\n")
        command += ["--input", path]
    run_env = dict(os.environ)
    run_env.setdefault("SDL_VIDEODRIVER", "offscreen")
    run_env.setdefault("ALSOFT_DRIVERS", "null")
    run_env.update(env or {})
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=run_env, timeout=timeout,
                                preexec_fn=preexec)
    except subprocess.TimeoutExpired as e:
        raise Failure("%s: still running after %d s\n%s" % (name, timeout, (e.stdout or b"").decode("utf-8", "replace")[-3000:]))
    output = result.stdout.decode("utf-8", "replace")
    with open(os.path.join(args.work, name + ".log"), "w") as f:
        f.write(output)
    return result.returncode, output


def game_lines(output):
    return [line[line.index("game: "):] for line in output.splitlines() if "game: " in line]


def error_lines(output):
    return [line for line in output.splitlines() if "[ERROR]" in line]


def expect_clean(name, status, output):
    check(status == 0, "%s: exit status %d\n%s" % (name, status, output[-3000:]))
    check(not error_lines(output), "%s: errors in the log:\n%s" % (name, "\n".join(error_lines(output))))


# Sound ------------------------------------------------------------------------

def wave_samples(path):
    """The 16-bit samples of a WAV file (all channels interleaved) and its rate and channel count."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", "%s is no WAV file" % path)
    pos, rate, channels, bits, samples = 12, 0, 0, 0, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            channels, rate = struct.unpack("<HI", body[2:8])
            bits = struct.unpack("<H", body[14:16])[0]
        elif kind == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    check(bits == 16 and samples is not None, "%s: no 16-bit sound data" % path)
    count = len(samples) // 2
    return struct.unpack("<%dh" % count, samples[:count * 2]), rate, channels


def peak(samples, start, end):
    return max((abs(s) for s in samples[max(0, start):max(0, end)]), default=0)


CAPTURE_RATE = 44100


def captured_run(args, name, input_lines, frames, options=()):
    """A run whose sound OpenAL Soft writes to a WAV file; paced (real time)
    unless options ask for --fixed-step."""
    capture = os.path.join(args.work, name + ".wav")
    conf = os.path.join(args.work, name + "-alsoft.conf")
    with open(conf, "w") as f:
        f.write("[general]\ndrivers=wave\nsample-type=int16\ndither=false\nchannels=stereo\nfrequency=%d\n"
                "[wave]\nfile=%s\n" % (CAPTURE_RATE, capture))
    documents = os.path.join(args.work, "documents-" + name)
    status, output = flindor(args, name, documents, ["--frames", str(frames), "--size", "1024x768"] + list(options),
                             input_lines, env={"ALSOFT_DRIVERS": "wave", "ALSOFT_CONF": conf})
    expect_clean(name, status, output)
    check(os.path.exists(capture), "%s: the wave writer wrote nothing (no sound output was opened)" % name)
    samples, rate, channels = wave_samples(capture)
    return samples, rate * channels, game_lines(output)


def after_the_music(samples, per_second):
    """Where the capture is first silent for half a second after it was first
    heard: past the menu's music, switched off, and its switch's click."""
    heard = next((i for i, s in enumerate(samples) if s != 0), None)
    check(heard is not None, "nothing was heard at all")
    quiet, run = per_second // 2, 0
    for i in range(heard, len(samples)):
        run = run + 1 if samples[i] == 0 else 0
        if run >= quiet:
            return i
    raise Failure("the capture is never silent after the music: the music switch did not stop it")


def taps_between(first, last, every):
    """Taps that each play the interface's click: the play button, then the
    level select's back button, and again."""
    lines, at_menu = [], True
    for frame in range(first, last, every):
        lines += tap(frame, PLAY_BUTTON if at_menu else LEVEL_BACK)
        at_menu = not at_menu
    return lines


def case_sound(args):
    # The music first (switched off after a second), then, seconds later,
    # taps that click. The capture runs in real time and the frames are
    # paced, so what follows the music's end in the capture is the taps.
    frames = 420
    clicks = taps_between(300, frames - 4, 24)

    heard = tap(60, MUSIC_SWITCH) + clicks
    samples, per_second, lines = captured_run(args, "sound-on", heard, frames)
    start = peak(samples, 0, 4 * per_second)
    check(start > 1000, "the first 4 s of the start are silent (peak %d)" % start)
    check("game: music off" in lines, "the music switch was not tapped: %s" % lines)
    later = peak(samples, after_the_music(samples, per_second), len(samples))
    check(later > 1000, "with the sound on, the taps after the music were not heard (peak %d)" % later)

    silenced = tap(60, MUSIC_SWITCH) + tap(120, SOUND_SWITCH) + clicks
    samples, per_second, lines = captured_run(args, "sound-off", silenced, frames)
    check("game: sound off" in lines and "game: music off" in lines, "the switches were not tapped: %s" % lines)
    start = peak(samples, 0, 4 * per_second)
    check(start > 1000, "the first 4 s of the start are silent (peak %d)" % start)
    later = peak(samples, after_the_music(samples, per_second), len(samples))
    check(later == 0, "with the sound switched off, the taps after the music were heard (peak %d)" % later)
    print("a start is heard at once; the sound switch silences the effects")


# The game's master volume on a fresh documents folder (progress.lua). The
# mixer saturates the sum of its tracks at full scale and the output applies
# the master volume as its gain, so saturated sound comes out flat at
# +-round(32767 * volume), give or take the output's rounding.
DEFAULT_VOLUME = 0.8


def ceiling_runs(samples, channels, ceiling):
    """(samples at the ceiling, the longest run of them in one channel)."""
    at, longest = 0, 0
    for c in range(channels):
        run = 0
        for s in samples[c::channels]:
            if abs(s) >= ceiling:
                at, run = at + 1, run + 1
                longest = max(longest, run)
            else:
                run = 0
    return at, longest


def rms_dbfs(samples):
    total = sum(s * s for s in samples)
    return 10 * math.log10(max(total / max(1, len(samples)), 1) / 32768.0 ** 2)


def case_headroom(args):
    with open(DEMO_INPUT) as f:
        demo = [line.rstrip("\n") for line in f]
    samples, per_second, lines = captured_run(args, "demo", demo, 600, ["--fixed-step"])
    check(any(l.startswith("game: level 1 won ") for l in lines), "the demo did not win level 1: %s" % lines)
    check(any(l.startswith("game: block broken ") for l in lines), "the demo broke no block: %s" % lines)
    full = int(32767 * DEFAULT_VOLUME + 0.5)
    ceiling = full - 1  # the output rounds a saturated +32767 to either
    loudest = max(abs(s) for s in samples)
    at, longest = ceiling_runs(samples, per_second // CAPTURE_RATE, ceiling)
    figures = "peak %.2f dBFS, %d samples at the ceiling %d, longest run %d, loudness %.2f dBFS" % (
        20 * math.log10(max(loudest, 1) / 32768.0), at, full, longest, rms_dbfs(samples))
    print(figures)
    check(longest < 3, "the sound is flat on the ceiling for %d samples in a row: %s" % (longest, figures))
    # and still loud: the breaks and the win come within 9 dB of the ceiling.
    # The world sounds keep room for level 4's explosion chains ("loudest"),
    # so how near the demo comes depends on which of them start together:
    # -4.5 to -7.9 dBFS, the ceiling being -1.94. That the pull, the throw
    # and the taps stand over the music is checked on its own.
    check(loudest > full * 10 ** (-9 / 20.0), "the demo is too quiet: %s" % figures)


def db(level):
    """A sample level in dB of full scale."""
    return 20 * math.log10(max(level, 1) / 32768.0)


def window_peaks(samples, start, end, per_second, seconds=0.05):
    """The peak of each window of the given length (all channels) in samples[start:end]."""
    size = int(per_second * seconds)
    return [peak(samples, i, i + size) for i in range(start, end - size + 1, size)]


def bursts(samples, start, per_second, gap=0.15):
    """(first, end) of each stretch of sound after start, stretches apart by
    at least gap seconds of silence."""
    found, quiet, first, last = [], int(per_second * gap), None, None
    for i in range(start, len(samples)):
        if samples[i] != 0:
            if first is not None and i - last > quiet:
                found.append((first, last + 1))
                first = None
            if first is None:
                first = i
            last = i
    if first is not None:
        found.append((first, last + 1))
    return found


def pull_and_throw(frame, band, pull, hold):
    """A press on the band, dragged to pull over 8 frames, held hold frames, released."""
    lines = [touch(frame, "down", *band)]
    for k in range(1, 9):
        lines.append(touch(frame + k, "move", band[0] + (pull[0] - band[0]) * k // 8, band[1] + (pull[1] - band[1]) * k // 8))
    lines.append(touch(frame + 8 + hold, "up", *pull))
    return lines


# The least margin of the pull, the throw and a tap over the music: twice the
# music's typical short-term peak (its median 50 ms peak), which also puts
# them some 4 dB over the loudest moments of the tune itself.
OVER_THE_MUSIC_DB = 6.0


def case_over_the_music(args):
    # Paced, so the sounds come at their own time: 5 s of the menu's music,
    # the music switched off, then (each alone) a tap on play and on level 1,
    # a press on the band (the pull) held for a second, and the throw.
    lines = tap(300, MUSIC_SWITCH) + tap(360, PLAY_BUTTON) + tap(420, LEVEL_ONE_TILE)
    lines += pull_and_throw(480, (184, 579), (102, 610), 60)
    samples, per_second, seen = captured_run(args, "over-the-music", lines, 640)
    check("game: music off" in seen and "game: level 1 started" in seen and "game: launch" in seen,
          "the taps, the pull or the throw did not happen: %s" % seen)
    heard = next(i for i, s in enumerate(samples) if s != 0)
    check(after_the_music(samples, per_second) - heard > 4 * per_second, "the music played for less than 4 s")
    music = db(statistics.median(window_peaks(samples, heard, heard + 4 * per_second, per_second)))
    found = bursts(samples, after_the_music(samples, per_second), per_second)
    check(len(found) >= 4, "not four sounds after the music (the taps, the pull, the throw): %d" % len(found))
    figures, short = ["music's median level %.2f dBFS" % music], []
    for name, (first, end) in zip(("tap on play", "tap on level 1", "pull", "throw"), found):
        # a sound's own peak: its first 0.3 s (the throw's flight hits later)
        level = db(peak(samples, first, min(end, first + int(0.3 * per_second))))
        figures.append("%s %.2f dBFS (%+.2f dB)" % (name, level, level - music))
        if level - music < OVER_THE_MUSIC_DB:
            short.append(name)
    print("; ".join(figures))
    check(not short, "%s not %.0f dB over the music: %s" % (", ".join(short), OVER_THE_MUSIC_DB, "; ".join(figures)))


# Level 4's explosive crate blown up by its heavy projectile, lobbed onto it:
# the blast, the hit, the big target's end and the stone ball thrown off come
# within a few frames, over the music. Points on the 1024 x 768 screen: the
# band of level 4's slingshot and where the pull is released.
LEVEL_FOUR_BAND = (154, 600)
LOB_ONTO_THE_CRATE = (128, 675)
# The margin the loudest moment keeps under the ceiling. The output starts
# what was queued between two of its refills at one sample, so which sounds
# start together, and where the music stands then, change from run to run:
# the same throw has peaked 2 dB apart in two captures.
LOUDEST_MARGIN_DB = 3.0


def unlocked_documents(args, folder):
    """A documents folder where every level is open."""
    os.makedirs(folder)
    subprocess.run([PERSIST, "encode", "--settings", os.path.join(args.bundle, "flindor-settings.json"), "-",
                    os.path.join(folder, "highscores.lua")], input=b"unlocked = 4\n", check=True)


def case_loudest(args):
    # Paced, so the sounds come at their own time, as in play. The world
    # stands still until the throw, so the throw flies the same on any pace.
    unlocked_documents(args, os.path.join(args.work, "documents-chain"))
    lines = tap(10, PLAY_BUTTON) + tap(20, LEVEL_TILES[4]) + pull_and_throw(49, LEVEL_FOUR_BAND, LOB_ONTO_THE_CRATE, 2)
    samples, per_second, seen = captured_run(args, "chain", lines, 360)
    for expected in ("game: level 4 started", "game: block broken crate1", "game: target destroyed target4"):
        check(expected in seen, "missing %r: %s" % (expected, seen))
    full = int(32767 * DEFAULT_VOLUME + 0.5)
    loudest = max(abs(s) for s in samples)
    at, longest = ceiling_runs(samples, per_second // CAPTURE_RATE, full - 1)
    figures = "peak %.2f dBFS, %d samples at the ceiling %d (%.2f dBFS), longest run %d" % (
        db(loudest), at, full, db(full), longest)
    print(figures)
    check(db(loudest) <= db(full) - LOUDEST_MARGIN_DB, "the loudest moment comes within %.0f dB of the ceiling: %s" % (
        LOUDEST_MARGIN_DB, figures))


# Pictures ---------------------------------------------------------------------

def screenshot(args, name, size, frames, input_lines):
    png = os.path.join(args.work, name + ".png")
    status, output = flindor(args, name, os.path.join(args.work, "documents-" + name),
                             ["--fixed-step", "--frames", str(frames), "--size", size, "--screenshot", png], input_lines)
    expect_clean(name, status, output)
    width, height, channels, rows = png_pixels(png)

    def pixel(x, y):
        return tuple(rows[y][x * channels:x * channels + 3])
    return width, height, pixel, game_lines(output)


def open_level_one(tile=LEVEL_ONE_TILE, play=PLAY_BUTTON):
    return tap(10, play) + tap(20, tile)


def case_glass(args):
    # Level 1 at rest: its two glass squares (3.2 units) centred 6 units
    # above the ground at x 31 and 37, on a 1024 x 768 screen.
    _, _, pixel, lines = screenshot(args, "glass-" + args.renderer, "1024x768", 40, open_level_one())
    check("game: level 1 started" in lines, "level 1 did not start: %s" % lines)
    for x in (676, 799):
        inside = pixel(x, 585)
        sky = pixel(x, 540)  # above the block
        difference = max(abs(a - b) for a, b in zip(inside, sky))
        check(min(sky) < 200, "no sky above the glass at x %d: %s" % (x, sky))
        check(difference <= 60, "the glass at x %d hides the sky: %s inside, %s above it" % (x, inside, sky))
    print("the glass shows the sky on %s" % args.renderer)


def sun_box(pixel, width, height):
    """The box of the sun's yellow rim, in the upper right of the screen (right of the menu's logo)."""
    xs, ys = [], []
    for y in range(0, height // 2):
        for x in range(width * 7 // 10, width):
            r, g, b = pixel(x, y)
            if r >= 245 and g >= 220 and b <= 190:
                xs.append(x)
                ys.append(y)
    check(xs, "no sun on the screen")
    return min(xs), min(ys), max(xs), max(ys)


def case_wide(args):
    size = (1280, 720)
    # The level select's first tile and the play button on this screen.
    tile = (size[0] // 2 - 255, int(size[1] * 0.45))
    play = (size[0] // 2, size[1] // 2)
    for name, frames, lines in (("wide-menu", 20, None), ("wide-level", 40, open_level_one(tile, play))):
        width, height, pixel, seen = screenshot(args, name, "%dx%d" % size, frames, lines)
        if lines:
            check("game: level 1 started" in seen, "level 1 did not start: %s" % seen)
            # The cloud is whole: nothing white touches the top row.
            white = [x for x in range(width) if min(pixel(x, 0)) >= 225]
            check(not white, "%s: the cloud is cut off at the top of the screen (x %s)" % (name, white[:1] + white[-1:]))
        left, top, right, bottom = sun_box(pixel, width, height)
        w, h = right - left + 1, bottom - top + 1
        check(abs(w - h) <= max(3, w // 20), "%s: the sun is %d x %d pixels, not round" % (name, w, h))
    print("the sky keeps its aspect and the cloud is whole at 1280 x 720")


# The back key -------------------------------------------------------------------

def key(frame, name):
    return ["%d key %s down" % (frame, name), "%d key %s up" % (frame + 1, name)]


def case_back_key(args):
    # No frame limit: the run ends only when the game ends it.
    lines = tap(10, PLAY_BUTTON) + key(30, "Escape") + key(50, "Escape")
    status, output = flindor(args, "back-key", os.path.join(args.work, "documents-back-key"), ["--fixed-step", "--size", "1024x768"],
                             lines, timeout=60)
    expect_clean("back-key", status, output)
    seen = [l for l in game_lines(output) if l in ("game: menu", "game: level select", "game: quit")]
    check(seen == ["game: menu", "game: level select", "game: menu", "game: quit"], "unexpected screens: %s" % seen)
    print("the back key leaves the level select, then ends the game")


# Saves that fail ------------------------------------------------------------------

SAVED = ("highscores.lua", "settings.lua")


def unwritable_documents(folder):
    """A documents folder where no save can be made, also by root (whom
    permissions do not stop): read-only, the saves' temporary names taken
    by folders, and (set in the child) no byte may be written to any file."""
    os.makedirs(folder)
    for name in SAVED:
        os.makedirs(os.path.join(folder, name + ".tmp", "kept"))
    os.chmod(folder, 0o555)


def no_file_writes():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))


def case_read_only(args):
    documents = os.path.join(args.work, "documents-read-only")
    if os.path.exists(documents):
        os.chmod(documents, 0o755)
        shutil.rmtree(documents)
    unwritable_documents(documents)
    # The sound switch first (a settings save), then level 1 as the demo plays it.
    lines = tap(2, SOUND_SWITCH) + level_one_input().strip().splitlines()[1:]
    try:
        status, output = flindor(args, "read-only", documents, ["--fixed-step", "--frames", "700", "--size", "1024x768"],
                                 lines, preexec=no_file_writes)
    finally:
        os.chmod(documents, 0o755)
    check(status == 0, "exit status %d\n%s" % (status, output[-3000:]))
    seen = game_lines(output)
    finished = [l for l in seen if re.match(r"game: level 1 (won|lost)", l)]
    check(finished == ["game: level 1 won score 21740 stars 2"], "level 1 did not end once, won with 21740: %s" % finished)
    scores = [int(m.group(1)) for m in (re.match(r"game: score (\d+)$", l) for l in seen) if m]
    check(scores and scores[-1] == 21740 and max(scores) == 21740, "the score did not stay at 21740: %s" % scores[-5:])
    check(seen.count("game: sound off") == 1, "the sound switch did not switch once: %s" % seen[:5])
    # The game noted each failed save of a change (the result panel says the progress was not kept).
    check(seen.count("game: highscores.lua not saved") == 1 and seen.count("game: settings.lua not saved") == 1,
          "the failed saves were not noted once each: %s" % [l for l in seen if "not saved" in l])
    # Each failed save is one line naming its file: highscores.lua once (the
    # win), settings.lua twice (the switch, and the save on the way out). The
    # file writer's own note that it kept the old file is not counted.
    for name, saves in (("highscores.lua", 1), ("settings.lua", 2)):
        about = [l for l in error_lines(output) if name in l and "not committed" not in l]
        check(len(about) == saves, "%d error lines about %s, not %d:\n%s" % (len(about), name, saves, "\n".join(about[:10])))
    print("with nothing saved, level 1 ends once with its score and each failed save is one line")


def read_only_prefix(folder):
    """A command prefix that runs a program with folder read-only for it: a
    read-only bind mount in a mount namespace of its own, or, where none can
    be made, as the user nobody (the folder being root's and not writable
    for others). Also the errno's text that the program meets."""
    mount = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0" && exec "$@"', folder]
    if subprocess.run(mount + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        return mount, "Read-only file system"
    if os.geteuid() == 0:
        os.chmod(folder, 0o755)
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"], "Permission denied"
    os.chmod(folder, 0o555)
    return [], "Permission denied"


def files_in(folder):
    """The files of folder by name, with their bytes."""
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))
            if os.path.isfile(os.path.join(folder, name))}


def play_unwritable(args, name, documents, read_only):
    """Plays level 1 on documents with read_only made read-only for the
    game: it starts with one warning naming the documents folder, the reason
    and --documents, wins level 1 once, notes the failed save of the win,
    says nothing more about saves, and leaves read_only as it was."""
    before = files_in(read_only)
    prefix, reason = read_only_prefix(read_only)
    command = prefix + [args.program, "--headless", "--renderer", args.renderer, "--data", args.bundle, "--documents", documents,
                        "--fixed-step", "--frames", "700", "--size", "1024x768", "--input", os.path.join(args.work, "level.input")]
    with open(os.path.join(args.work, "level.input"), "w") as f:
        f.write(level_one_input())
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS=os.environ.get("ALSOFT_DRIVERS", "null"))
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=120)
    finally:
        os.chmod(read_only, 0o700)
    output = result.stdout.decode("utf-8", "replace")
    with open(os.path.join(args.work, name + ".log"), "w") as f:
        f.write(output)
    check(result.returncode == 0, "exit status %d (%s)\n%s" % (result.returncode, " ".join(prefix[:1]), output[-3000:]))
    warnings = [l for l in output.splitlines() if "[WARNING]" in l and "cannot be written" in l]
    check(len(warnings) == 1 and reason in warnings[0] and "--documents DIR" in warnings[0] and documents in warnings[0],
          "not one warning naming the folder, %s and --documents DIR:\n%s" % (reason, "\n".join(warnings)))
    seen = game_lines(output)
    finished = [l for l in seen if re.match(r"game: level 1 (won|lost)", l)]
    check(finished == ["game: level 1 won score 21740 stars 2"], "level 1 did not end once, won with 21740: %s" % finished)
    check(seen.count("game: highscores.lua not saved") == 1, "the failed save of the win was not noted once: %s" % seen[-8:])
    after = files_in(read_only)
    check(after == before, "the folder changed: %s, was %s" % (sorted(after), sorted(before)))
    # The saves that run by themselves (user defaults, analytics, the exit saves)
    # stay quiet: the one warning said it. Only the script's own saves fail aloud.
    noise = [l for l in output.splitlines() if ("[ERROR]" in l or "[WARNING]" in l) and "cannot be written" not in l
             and "Throwable" not in l and "highscores.lua" not in l]
    check(not noise, "saves failed aloud after the warning:\n%s" % "\n".join(noise))
    return reason


def case_folder_not_writable(args):
    documents = os.path.join(args.work, "documents-not-writable")
    # An earlier run left its saves and its lock file.
    status, output = flindor(args, "earlier", documents, ["--fixed-step", "--frames", "5"])
    expect_clean("earlier run", status, output)
    before = files_in(documents)
    check(".lock" in before and "settings.lua" in before, "the earlier run left %s" % sorted(before))
    reason = play_unwritable(args, "not-writable", documents, documents)
    print("a documents folder that cannot be written: one warning, level 1 won once, nothing changed (%s)" % reason)


def case_folder_not_creatable(args):
    # The documents folder is missing and its parent cannot be written.
    parent = os.path.join(args.work, "read-only-parent")
    documents = os.path.join(parent, "documents")
    os.makedirs(parent)
    with open(os.path.join(parent, "kept.txt"), "w") as f:
        f.write("kept\n")
    reason = play_unwritable(args, "not-creatable", documents, parent)
    check(not os.path.exists(documents), "the documents folder was made")
    print("a documents folder that cannot be made: one warning, level 1 won once, nothing made (%s)" % reason)


CASES = {"sound": case_sound, "headroom": case_headroom, "over-the-music": case_over_the_music, "loudest": case_loudest,
         "glass": case_glass, "wide": case_wide, "back-key": case_back_key, "read-only": case_read_only,
         "not-writable": case_folder_not_writable, "not-creatable": case_folder_not_creatable}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--renderer", default="es2")
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    if os.path.exists(args.work):
        for root, dirs, _ in os.walk(args.work):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    CASES[args.case](args)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
