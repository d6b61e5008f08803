#!/usr/bin/python3
"""Side-by-side comparison of this engine with LÖVE 11.4 and bare Box2D.

Runs the same scenes on three sides, interleaved, for a number of rounds:

  ours    compare_scenes SCENE ours (the game's physics world, frame step,
          contact handler and res.drawSprite), and flindor itself for the
          start-up scenes
  LÖVE    `love bench/compare/love SCENE` headless (SDL's offscreen driver);
          LÖVE 11.4 simulates with its own Box2D 2.3
  raw     compare_scenes SCENE raw: the project's patched Box2D 2.4.1 and the
          bare Lua C API, nothing of ours in between

Every ratio is taken within one round (both sides under the same machine
load); the table shows the median of the rounds' figures and of their
ratios. A report, never a gate: the exit status is 0 unless a side could not
run at all.

    run.py --build build/bench --bundle build/bench/bundle [--rounds 3]
           [--results bench/RESULTS.md] [--scenes pyramids500,circles,...]
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave
import struct
import math

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LOVE_DIR = os.path.join(HERE, "love")
STARTUP_DIR = os.path.join(HERE, "startup")

SCENES = ["pyramids500", "pyramids2000", "circles", "sprites4", "sprites32", "startup-sample", "startup-assets"]

# (scene, metric key, label, unit) in table order.
ROWS = [
    ("pyramids500", "physics_ms_per_step", "500 boxes, 1 pyramid: physics", "ms/step"),
    ("pyramids500", "publish_ms_per_step", "500 boxes, 1 pyramid: physics + publish", "ms/step"),
    ("pyramids2000", "physics_ms_per_step", "2000 boxes, 4 pyramids: physics", "ms/step"),
    ("pyramids2000", "publish_ms_per_step", "2000 boxes, 4 pyramids: physics + publish", "ms/step"),
    ("circles", "ms_per_step", "2000 circles in a bin, script handler", "ms/step"),
    ("circles", "us_per_callback", "2000 circles: script collision callback", "us/call"),
    ("circles", "callbacks", "2000 circles: callbacks in 90 steps", "calls"),
    ("sprites4", "script_ms", "10,000 4-px sprites: script loop", "ms"),
    ("sprites4", "frame_ms", "10,000 4-px sprites: frame + 1-px read-back", "ms"),
    ("sprites4", "draw_calls", "10,000 4-px sprites: draw calls", "calls"),
    ("sprites32", "script_ms", "10,000 32-px sprites: script loop", "ms"),
    ("sprites32", "frame_ms", "10,000 32-px sprites: frame + 1-px read-back", "ms"),
    ("sprites32", "draw_calls", "10,000 32-px sprites: draw calls", "calls"),
    ("startup-sample", "first_frame_ms", "start to first frame: sample game data", "ms"),
    ("startup-assets", "first_frame_ms", "start to first frame: 50 PNG, 20 WAV, 2 MP3, script bundle", "ms"),
]

RAW_SCENES = {"pyramids500", "pyramids2000", "circles"}
TIMEOUT = 180


def log(message):
    print(message, file=sys.stderr, flush=True)


def ensure_love():
    """LÖVE from Debian (love 11.4), installed when missing; False when it cannot be."""
    if shutil.which("love"):
        return True
    log("compare: installing LÖVE (apt-get install love)")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    install = sudo + ["apt-get", "install", "-y", "--no-install-recommends", "love"]
    if subprocess.run(install, env=env).returncode != 0:
        # A fresh machine may not know the package yet.
        subprocess.run(sudo + ["apt-get", "update"], env=env)
        subprocess.run(install, env=env)
    if shutil.which("love"):
        return True
    log("compare: LÖVE could not be installed; its column stays empty")
    return False


def base_env():
    env = dict(os.environ)
    env.update({
        "SDL_VIDEODRIVER": "offscreen",
        "SDL_AUDIODRIVER": "dummy",
        "ALSOFT_DRIVERS": "null",
        "LIBGL_ALWAYS_SOFTWARE": "1",
    })
    return env


def parse(output):
    values = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                values[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return values


def run_scene(command, env, cwd=None):
    result = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=TIMEOUT)
    values = parse(result.stdout)
    # A callback cost taken as a difference of two runs can drown in the noise.
    if values.get("us_per_callback", 1) <= 0:
        del values["us_per_callback"]
    if result.returncode != 0 or not values:
        log("compare: %s failed (%d): %s" % (" ".join(command), result.returncode, result.stderr.strip()[-400:]))
    return values


def time_to_exit(command, env, cwd=None):
    """Wall milliseconds from the start of the process to its exit (after its first frame)."""
    start = time.monotonic()
    result = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=TIMEOUT)
    elapsed = (time.monotonic() - start) * 1000.0
    if result.returncode != 0:
        log("compare: %s failed (%d): %s" % (" ".join(command), result.returncode,
                                            (result.stdout + result.stderr).strip()[-600:]))
        return {}
    return {"first_frame_ms": elapsed}


class Sides:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.scenes = os.path.join(args.build, "bench", "compare", "compare_scenes")
        self.flindor = os.path.join(args.build, "source", "flindor")
        self.env = base_env()
        self.startup = {}

    def prepare_startup(self):
        """The start-up scenes' data folders (generated once, in the temporary folder)."""
        sys.path.insert(0, STARTUP_DIR)
        import make_data
        if "startup-sample" in self.args.scenes:
            love_dir = os.path.join(self.work, "sample-love")
            make_data.sample_love(self.args.bundle, love_dir)
            self.startup["startup-sample"] = (os.path.abspath(self.args.bundle), love_dir)
        if "startup-assets" in self.args.scenes:
            bundle = os.path.join(self.work, "assets-bundle")
            love_dir = os.path.join(self.work, "assets-love")
            make_data.assets(self.args.bundle, bundle, love_dir)
            self.startup["startup-assets"] = (bundle, love_dir)

    def ours(self, scene):
        if scene.startswith("startup-"):
            bundle = self.startup[scene][0]
            documents = tempfile.mkdtemp(prefix="docs-", dir=self.work)
            # Frame 1 starts the game up, frame 2 is the first one drawn.
            command = [self.flindor, "--headless", "--data", bundle, "--documents", documents, "--frames", "2",
                       "--size", "512x512"]
            values = time_to_exit(command, self.env)
            shutil.rmtree(documents, ignore_errors=True)
            return values
        return run_scene([self.scenes, scene, "ours"], self.env)

    def love(self, scene):
        if scene.startswith("startup-"):
            return time_to_exit(["love", self.startup[scene][1]], self.env)
        return run_scene(["love", LOVE_DIR, scene], self.env)

    def raw(self, scene):
        if scene not in RAW_SCENES:
            return {}
        return run_scene([self.scenes, scene, "raw"], self.env)


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit=""):
    if value is None:
        return "—"
    if unit == "calls":
        return "%d" % round(value)
    if abs(value) >= 100:
        return "%.0f" % value
    if abs(value) >= 10:
        return "%.1f" % value
    return "%.3g" % value


def fmt_ratio(value):
    return "—" if value is None else "%.2f" % value


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()
    return "%s, %d cores, Linux %s; load average %.1f / %.1f / %.1f at the end of the run" % (
        model, os.cpu_count() or 0, platform.release(), load[0], load[1], load[2])


def table(rounds, count):
    lines = [
        "| scene | unit | this engine | LÖVE 11.4 | raw Box2D 2.4.1 | ours/LÖVE | ours/raw |",
        "|---|---|---:|---:|---:|---:|---:|",
    ]
    for scene, key, label, unit in ROWS:
        if not any(scene in r for r in rounds):
            continue
        ours = [r.get(scene, {}).get("ours", {}).get(key) for r in rounds]
        love = [r.get(scene, {}).get("love", {}).get(key) for r in rounds]
        raw = [r.get(scene, {}).get("raw", {}).get(key) for r in rounds]
        vs_love = [ratio(o, l) for o, l in zip(ours, love)]
        vs_raw = [ratio(o, w) for o, w in zip(ours, raw)]
        lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            label, unit, fmt(median(ours), unit), fmt(median(love), unit), fmt(median(raw), unit),
            fmt_ratio(median(vs_love)), fmt_ratio(median(vs_raw))))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--bundle", default=None, help="the sample game's bundle folder (default: BUILD/bundle)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--scenes", default=",".join(SCENES))
    parser.add_argument("--results", default=os.path.join(HERE, "..", "RESULTS.md"),
                        help="where the last table is kept ('' for nowhere)")
    args = parser.parse_args()
    args.bundle = args.bundle or os.path.join(args.build, "bundle")
    args.scenes = [s for s in args.scenes.split(",") if s]
    for s in args.scenes:
        if s not in SCENES:
            parser.error("unknown scene %s" % s)

    have_love = ensure_love()
    work = tempfile.mkdtemp(prefix="flindor-compare-")
    try:
        sides = Sides(args, work)
        for needed in (sides.scenes, sides.flindor):
            if not os.access(needed, os.X_OK):
                log("compare: %s is missing (build with -DBUILD_BENCH=ON)" % needed)
                return 1
        sides.prepare_startup()
        order = [("ours", sides.ours), ("love", sides.love), ("raw", sides.raw)]
        if not have_love:
            order = [o for o in order if o[0] != "love"]
        rounds = []
        started = time.monotonic()
        for r in range(args.rounds):
            results = {}
            for i, scene in enumerate(args.scenes):
                results[scene] = {}
                # The order of the sides turns from scene to scene and round to round.
                shift = (r + i) % len(order)
                for name, side in order[shift:] + order[:shift]:
                    log("compare: round %d/%d %s %s" % (r + 1, args.rounds, scene, name))
                    results[scene][name] = side(scene)
            rounds.append(results)
        elapsed = time.monotonic() - started
    finally:
        shutil.rmtree(work, ignore_errors=True)

    text = table(rounds, args.rounds)
    notes = [
        "Medians of %d interleaved rounds (%.0f s in all); each ratio is taken within a round, then the median of the rounds." % (
            args.rounds, elapsed),
        "Machine: %s." % machine(),
    ]
    print()
    print(text)
    print()
    for n in notes:
        print(n)
    if args.results:
        write_results(args.results, text, notes)
    return 0


def write_results(path, text, notes):
    with open(os.path.join(HERE, "RESULTS-notes.md")) as f:
        explanation = f.read()
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("# Benchmarks: this engine, LÖVE 11.4 and raw Box2D\n\n")
        f.write("The last table of `make bench` (bench/compare/run.py).\n\n")
        f.write(text + "\n\n")
        for n in notes:
            f.write(n + "\n\n")
        f.write(explanation)
    os.replace(tmp, path)


if __name__ == "__main__":
    sys.exit(main())
