#!/usr/bin/python3
"""Makes the sample game's sounds with sox and its tune with lame.

    sounds.py SOUNDS_DIR MUSIC_DIR

SOUNDS_DIR gets the effects as 16-bit mono WAV at 44100 Hz; MUSIC_DIR gets
theme.mp3. Every sound is a recipe below: sox's synth generators (sine,
square, noise, pluck, ...) shaped by its filters and envelopes, layered with
its mixer. The rolling sounds are loops: each is made a little longer than
the loop, and the surplus is cross-faded into its start, so the end runs
into the start without a click. sox runs in repeatable mode, so a build
makes the same noise every time.
"""

import array
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 44100
FORMAT = ["-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer"]


class Maker:
    def __init__(self, work):
        self.work = work
        self.count = 0

    def tmp(self):
        self.count += 1
        return os.path.join(self.work, "t%04d.wav" % self.count)

    def sox(self, *args):
        subprocess.run(["sox", "-R", "-V1"] + [str(a) for a in args], check=True)

    def synth(self, seconds, spec, effects=(), out=None):
        """A sound from sox's generators: spec is the text after "synth LEN"."""
        out = out or self.tmp()
        self.sox("-n", *FORMAT, out, "synth", seconds, *spec.split(), *effects)
        return out

    def silence(self, seconds):
        out = self.tmp()
        self.sox("-n", *FORMAT, out, "trim", 0, seconds)
        return out

    def later(self, path, seconds):
        """path delayed by seconds of silence."""
        if seconds <= 0:
            return path
        out = self.tmp()
        self.sox(path, out, "pad", "%.4f" % seconds)
        return out

    def mix(self, parts, effects=(), out=None):
        """parts: [(path, volume, delay)] mixed into one; effects after."""
        out = out or self.tmp()
        inputs = []
        for path, volume, delay in parts:
            inputs += ["-v", volume, self.later(path, delay)]
        if len(parts) == 1:
            self.sox(*inputs, *FORMAT, out, *effects)
        else:
            self.sox("-m", *inputs, *FORMAT, out, *effects)
        return out

    def concat(self, paths, effects=(), out=None):
        out = out or self.tmp()
        self.sox(*paths, *FORMAT, out, *effects)
        return out


def read_samples(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        data = array.array("h")
        data.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    return data


def write_samples(path, data):
    out = array.array("h", data)
    if sys.byteorder == "big":
        out.byteswap()
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(out.tobytes())
    os.replace(tmp, path)


def make_loop(source, seconds, fade_seconds, path):
    """Writes the first `seconds` of source as a loop: the following
    fade_seconds fade out over its start while the start fades in, so the
    last sample runs on into the first as in the source."""
    x = read_samples(source)
    n = int(round(seconds * RATE))
    f = int(round(fade_seconds * RATE))
    if len(x) < n + f:
        raise ValueError("%s: %d samples, a loop of %d needs %d" % (source, len(x), n, n + f))
    out = list(x[:n])
    for i in range(f):
        t = i / f
        out[i] = int(round(x[i] * t + x[n + i] * (1 - t)))
    write_samples(path, out)


# ---------------------------------------------------------------------------
# Effects
# ---------------------------------------------------------------------------

# The mixer adds up everything that plays and saturates the sum at full scale,
# so every effect leaves headroom: when a throw breaks several blocks, up to
# three effects start together (the game lets no more start within a tenth of
# a second) and more sound on, over the tune and the rolling loops. Each
# recipe gives its sound's peak relative to the effects' top level (0 dB);
# HEADROOM_DB puts that top level below full scale. The player's own sounds
# (the pull, the throw, a tap) stand at the top level, to be heard over the
# tune; the world's (impacts, breaks, the blast, the rolling loops) a few dB
# under it, since they come several at a time. The blast is dense all through
# its first second, so it sounds the biggest at a lower peak.
HEADROOM_DB = 10


def peak(db):
    """Effects that normalise a sound to peak at db relative to the effects' top level."""
    return ["gain", "-n", db - HEADROOM_DB]


def fade(length, attack=0.002):
    return ["fade", "q", attack, length, max(0.001, length - attack)]


def rolling_sounds(m, out):
    # Tremolo rates give whole cycles over each loop, so the rhythm runs on across the seam.
    rumble = m.synth(1.8, "brownnoise", ["lowpass", 380, "tremolo", 6, 70])
    knock = m.synth(1.8, "pinknoise", ["bandpass", 900, 400, "tremolo", 12, 95, "gain", -6])
    hollow = m.synth(1.8, "sine 150", ["tremolo", 6, 90, "gain", -14])
    make_loop(m.mix([(rumble, 1, 0), (knock, 0.7, 0), (hollow, 0.6, 0)], peak(-7)), 1.5, 0.25,
              os.path.join(out, "roll_wood.wav"))

    grind = m.synth(1.8, "brownnoise", ["lowpass", 200, "tremolo", 4, 60])
    grit = m.synth(1.8, "brownnoise", ["bandpass", 500, 300, "tremolo", 8, 80, "gain", -4])
    make_loop(m.mix([(grind, 1, 0), (grit, 0.8, 0)], ["overdrive", 6, *peak(-7)]), 1.5, 0.25,
              os.path.join(out, "roll_stone.wav"))

    hiss = m.synth(1.5, "pinknoise", ["highpass", 2500, "lowpass", 7000, "tremolo", 10, 80])
    ring = m.synth(1.5, "sine 3200 sine mix 4800", ["tremolo", 10, 90, "gain", -18])
    make_loop(m.mix([(hiss, 1, 0), (ring, 0.8, 0)], peak(-9)), 1.2, 0.2,
              os.path.join(out, "roll_glass.wav"))


def impact_sounds(m, out):
    body = m.synth(0.2, "sine 420-200", fade(0.2))
    overtone = m.synth(0.12, "sine 1260-900", fade(0.12) + ["gain", -10])
    tap = m.synth(0.05, "pinknoise", ["bandpass", 1500, 800] + fade(0.05, 0.001))
    m.mix([(body, 1, 0), (overtone, 0.8, 0), (tap, 0.7, 0)], peak(-3), os.path.join(out, "impact_wood.wav"))

    thud = m.synth(0.35, "sine 110-50", fade(0.35))
    dirt = m.synth(0.16, "brownnoise", ["lowpass", 700] + fade(0.16, 0.001))
    m.mix([(thud, 1, 0), (dirt, 1, 0)], peak(-3), os.path.join(out, "impact_stone.wav"))

    clink = m.synth(0.4, "sine 2900 sine mix 4350", ["fade", "q", 0.001, 0.4, 0.39])
    tick = m.synth(0.02, "whitenoise", ["highpass", 4000] + fade(0.02, 0.001))
    m.mix([(clink, 1, 0), (tick, 0.6, 0)], peak(-5), os.path.join(out, "impact_glass.wav"))


def bursts(m, rng, count, spread, make):
    return [(make(rng), rng.uniform(0.5, 1.0), rng.uniform(0, spread)) for _ in range(count)]


def break_sounds(m, out):
    rng = random.Random(7)
    crack = m.synth(0.04, "whitenoise", ["lowpass", 4000] + fade(0.04, 0.001))
    knock = m.synth(0.25, "sine 300-140", fade(0.25))
    splinters = bursts(m, rng, 7, 0.4, lambda r: m.synth(
        round(r.uniform(0.05, 0.12), 3), "pinknoise", ["bandpass", int(r.uniform(1000, 2600)), 700, "fade", "q", 0.002,
                                                       0.12, 0.1]))
    m.mix([(crack, 1, 0), (knock, 0.9, 0.01)] + splinters, peak(-3), os.path.join(out, "break_wood.wav"))

    rubble = m.synth(0.9, "brownnoise", ["lowpass", 700, "fade", "q", 0.005, 0.9, 0.85])
    thud = m.synth(0.4, "sine 80-40", fade(0.4))
    crunch = bursts(m, rng, 6, 0.5, lambda r: m.synth(
        round(r.uniform(0.06, 0.15), 3), "brownnoise", ["bandpass", int(r.uniform(400, 1200)), 400, "fade", "q", 0.003,
                                                        0.15, 0.12]))
    m.mix([(rubble, 1, 0), (thud, 1, 0)] + crunch, peak(-3), os.path.join(out, "break_stone.wav"))

    shatter = m.synth(0.7, "whitenoise", ["highpass", 3000, "fade", "q", 0.001, 0.7, 0.69, "gain", -3])
    tinkles = bursts(m, rng, 12, 0.6, lambda r: m.synth(
        round(r.uniform(0.08, 0.2), 3), "sine %d" % int(r.uniform(2500, 6500)), ["fade", "q", 0.001, 0.2, 0.19]))
    m.mix([(shatter, 1, 0)] + tinkles, peak(-4), os.path.join(out, "break_glass.wav"))


def other_sounds(m, out):
    boom = m.synth(1.6, "brownnoise", ["lowpass", 300, "fade", "q", 0.005, 1.6, 1.5])
    blast = m.synth(0.3, "whitenoise", ["lowpass", 2500, "fade", "q", 0.001, 0.3, 0.29])
    sub = m.synth(0.7, "sine 60-28", fade(0.7))
    m.mix([(boom, 1, 0), (blast, 0.8, 0), (sub, 1, 0)], ["overdrive", 12, "pad", 0, 0.4, "reverb", 30, *peak(-5)],
          os.path.join(out, "explosion.wav"))

    twang = m.synth(0.45, "pluck 110", ["fade", "q", 0.001, 0.45, 0.4])
    whoosh = m.synth(0.45, "pinknoise", ["bandpass", 1200, 900, "fade", "h", 0.15, 0.45, 0.25])
    m.mix([(twang, 1, 0), (whoosh, 0.9, 0.03)], peak(0), os.path.join(out, "launch.wav"))

    m.synth(0.5, "sawtooth 80-130", ["lowpass", 900, "tremolo", 25, 40, "fade", "q", 0.05, 0.5, 0.1, *peak(0)],
            os.path.join(out, "stretch.wav"))

    oof = m.synth(0.22, "square 520-300", ["lowpass", 1800, "tremolo", 30, 30] + fade(0.22, 0.005))
    m.mix([(oof, 1, 0)], peak(-5), os.path.join(out, "target_hit.wav"))

    pop = m.synth(0.03, "whitenoise", ["bandpass", 900, 500] + fade(0.03, 0.001))
    fall = m.synth(0.45, "sine 900-150", ["tremolo", 18, 50] + fade(0.45, 0.005))
    m.mix([(pop, 1, 0), (fall, 0.9, 0.01)], peak(-3), os.path.join(out, "target_destroyed.wav"))

    click = m.synth(0.035, "sine 1800", fade(0.035, 0.001))
    tick = m.synth(0.006, "whitenoise", ["highpass", 3000])
    m.mix([(click, 1, 0), (tick, 0.4, 0)], peak(0), os.path.join(out, "ui_click.wav"))

    def note(name, seconds, kind="triangle", extra=()):
        return m.synth(seconds, "%s %s" % (kind, name), ["fade", "q", 0.005, seconds, seconds * 0.6] + list(extra))

    won = [(note(n, 0.6 if i == 3 else 0.3), 1, 0.12 * i) for i, n in enumerate(("C5", "E5", "G5", "C6"))]
    won += [(note(n, 0.6 if i == 3 else 0.3, "square", ["lowpass", 2500, "gain", -14]), 1, 0.12 * i)
            for i, n in enumerate(("G4", "C5", "E5", "G5"))]
    m.mix(won, ["pad", 0, 0.5, "reverb", 40, *peak(-3)], os.path.join(out, "level_won.wav"))

    lost = [(note(n, 0.9 if i == 3 else 0.32, "sawtooth", ["lowpass", 1100, "tremolo", 5 if i == 3 else 1, 40]), 1,
             0.34 * i) for i, n in enumerate(("G3", "F#3", "F3", "E3"))]
    m.mix(lost, ["pad", 0, 0.5, "reverb", 30, *peak(-4)], os.path.join(out, "level_lost.wav"))

    chime = [(m.synth(0.4, "sine %s" % n, ["fade", "q", 0.002, 0.4, 0.38]), 1, 0.06 * i)
             for i, n in enumerate(("E6", "G6", "B6", "E7"))]
    m.mix(chime, ["pad", 0, 0.6, "reverb", 50, *peak(-4)], os.path.join(out, "star.wav"))


# ---------------------------------------------------------------------------
# The tune: 12 bars at 120 beats a minute (24 s), in C major
# ---------------------------------------------------------------------------

EIGHTH = 0.25
CHORDS = ["C", "G", "Am", "F", "C", "G", "F", "G", "Am", "F", "G", "C"]
CHORD_NOTES = {"C": ("C3", "E3", "G3"), "G": ("G2", "B2", "D3"), "Am": ("A2", "C3", "E3"), "F": ("F2", "A2", "C3")}
# eighths per bar: a note, "-" holds the one before, "." rests
MELODY = """
E5 . G5 . C6 - B5 G5 | D5 - G5 . B5 - A5 G5 | A5 . C6 . E6 - D6 C6 | A5 - F5 . C6 - A5 .
G5 . E5 G5 C6 - D6 E6 | D6 - B5 . G5 - A5 B5 | C6 . A5 . F5 - G5 A5 | B5 - D6 - G5 . . .
E5 . A5 . C6 - B5 A5 | F5 . A5 . C6 - D6 C6 | B5 . D6 . G6 - F6 D6 | C6 - - - G5 - E5 .
"""


def melody_events():
    """[(note or None, eighths)] from MELODY."""
    events = []
    for token in MELODY.replace("|", " ").split():
        if token == "-":
            events[-1] = (events[-1][0], events[-1][1] + 1)
        elif token == ".":
            events.append((None, 1))
        else:
            events.append((token, 1))
    return events


def tune(m, out):
    cache = {}

    def cached(key, make):
        if key not in cache:
            cache[key] = make()
        return cache[key]

    def lead(name, eighths):
        seconds = eighths * EIGHTH
        if name is None:
            return cached(("rest", eighths), lambda: m.silence(seconds))
        return cached((name, eighths), lambda: m.synth(
            seconds, "square %s square mix %s" % (name, name.replace("5", "4").replace("6", "5")),
            ["lowpass", 2800, "fade", "q", 0.01, seconds, min(seconds * 0.7, 0.3), "gain", -6]))

    melody = m.concat([lead(n, e) for n, e in melody_events()])

    def bass_note(name):
        return cached(("bass", name), lambda: m.synth(
            2 * EIGHTH, "triangle %s" % name, ["lowpass", 900, "fade", "q", 0.01, 2 * EIGHTH, 0.3]))

    bass_notes = []
    for chord in CHORDS:
        root, _, fifth = CHORD_NOTES[chord]
        bass_notes += [bass_note(root), bass_note(root), bass_note(fifth), bass_note(root)]
    bass = m.concat(bass_notes)

    def pad_bar(chord):
        a, b, c = (n.replace("3", "4").replace("2", "3") for n in CHORD_NOTES[chord])
        return cached(("pad", chord), lambda: m.synth(
            8 * EIGHTH, "sine %s sine mix %s sine mix %s" % (a, b, c), ["fade", "t", 0.3, 8 * EIGHTH, 0.5, "gain", -12]))

    pad = m.concat([pad_bar(c) for c in CHORDS])

    kick = m.synth(0.15, "sine 150-45", fade(0.15))
    snare = m.synth(0.12, "whitenoise", ["bandpass", 1800, 1200] + fade(0.12, 0.001))
    hat = m.synth(0.03, "whitenoise", ["highpass", 7000] + fade(0.03, 0.001))
    bar = [(kick, 1, 0), (kick, 1, 4 * EIGHTH), (snare, 0.7, 2 * EIGHTH), (snare, 0.7, 6 * EIGHTH)]
    bar += [(hat, 0.35, i * EIGHTH) for i in range(8)]
    one_bar = m.mix(bar, ["pad", 0, 8 * EIGHTH, "trim", 0, 8 * EIGHTH])
    drums = m.concat([one_bar], ["repeat", len(CHORDS) - 1])

    total = len(CHORDS) * 8 * EIGHTH
    master = m.mix([(melody, 0.9, 0), (bass, 0.9, 0), (pad, 0.8, 0), (drums, 0.7, 0)],
                   ["reverb", 20, "trim", 0, total, "gain", "-n", -2])
    target = os.path.join(out, "theme.mp3")
    subprocess.run(["lame", "--quiet", "-m", "m", "-b", "112", "--resample", "44.1", master, target + ".tmp"], check=True)
    os.replace(target + ".tmp", target)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    sounds, music = argv
    os.makedirs(sounds, exist_ok=True)
    os.makedirs(music, exist_ok=True)
    work = tempfile.mkdtemp(prefix="flindor-sounds-")
    try:
        m = Maker(work)
        rolling_sounds(m, sounds)
        impact_sounds(m, sounds)
        break_sounds(m, sounds)
        other_sounds(m, sounds)
        tune(m, music)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
