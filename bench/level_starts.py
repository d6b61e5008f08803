#!/usr/bin/python3
"""Resident memory over a long session: the game restarts a level again and again.

    level_starts.py --program FLINDOR --bundle BUNDLE [--starts 300]
                    [--every 50] [--renderer es1|es2] [--limit-mb 400]
                    [--lua LUA] [--scripts SCRIPTS]

Runs flindor headless with a fixed step and scripted input: the menu's play
button, level 1, then every EVERY frames the pause button and "retry", so the
level starts STARTS times in one run (STARTS x EVERY frames, about 8 minutes
for 300 on llvmpipe). The process's resident size (VmRSS, and its high-water
mark VmHWM) is sampled every second, and its high-water mark once more when
it ends: the kernel's figure for the reaped process, which also covers a run
shorter than a sample and the time since the last one (it counts the size of
this script, which the process shared until its exec, so it never reads below
some 10 MB). The figures are printed at every 50th level start and at the
end. A report rather than a timed test: the exit status is 1 when the level
did not start STARTS times, no memory figure was had at all, or the
high-water mark passed LIMIT_MB (0: no limit), else 0.

Where to tap comes from the sample's own layout functions, run by the float
Lua interpreter of the build (LUA, by default lua_float beside the program's
folder) over the sample's scripts (SCRIPTS, by default data/scripts of this
tree): ui_points.lua prints the points, so a re-laid-out screen moves the taps
with it.

`make bench-memory` runs it once per renderer (es1, then es2).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

# The screen in drawable pixels, which are the game's pixels at this size.
SIZE = (1024, 768)
FIRST_START = 20
HERE = os.path.dirname(os.path.abspath(__file__))
# The points ui_points.lua must name.
POINTS = ("play", "level1", "pause", "retry")
STARTED = re.compile(r"game: level 1 started")


def tap(frame, point):
    return ["%d touch 0 down %d %d" % (frame, point[0], point[1]), "%d touch 0 up %d %d" % (frame + 2, point[0], point[1])]


def ui_points(lua, scripts, size):
    """The sample's buttons on a screen of `size` as its scripts lay them out: name to (x, y)."""
    command = [lua, os.path.join(HERE, "ui_points.lua"), scripts, str(size[0]), str(size[1])]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), result.returncode, result.stderr.strip()))
    points = {}
    for line in result.stdout.splitlines():
        name, x, y = line.split()
        points[name] = (int(x), int(y))
    missing = [name for name in POINTS if name not in points]
    if missing:
        raise RuntimeError("ui_points.lua named no %s" % ", ".join(missing))
    return points


def session_input(starts, every, points):
    """The input of a session of `starts` level starts, and its length in frames."""
    lines = ["# the menu, level 1, then pause and retry every %d frames" % every]
    lines += ["# taps: " + ", ".join("%s %d %d" % ((name,) + points[name]) for name in POINTS)]
    lines += tap(10, points["play"])
    lines += tap(FIRST_START, points["level1"])
    frame = FIRST_START + every
    for _ in range(starts - 1):
        lines += tap(frame, points["pause"])
        lines += tap(frame + 6, points["retry"])
        frame += every
    return "\n".join(lines) + "\n", frame


def status_kb(pid):
    """VmRSS and VmHWM of a live process in kB, or None when it is gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])
    except (OSError, KeyError, ValueError):
        return None


def ended(pid):
    """None while the child pid runs; once it has ended, reaps it and returns its
    exit status (negative: the signal that ended it) and the kernel's high-water
    mark of its resident size in kB (0 when not known)."""
    done, status, usage = os.wait4(pid, os.WNOHANG)
    if done == 0:
        return None
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default="build/release/source/flindor")
    parser.add_argument("--bundle", default="build/release/bundle")
    parser.add_argument("--starts", type=int, default=300)
    parser.add_argument("--every", type=int, default=50, help="frames between level starts (at least 20)")
    parser.add_argument("--renderer", choices=["es1", "es2"], default="es2")
    parser.add_argument("--limit-mb", type=float, default=400.0)
    parser.add_argument("--lua", help="the build's float Lua interpreter (default: lua_float beside the program's folder)")
    parser.add_argument("--scripts", default=os.path.join(os.path.dirname(HERE), "data", "scripts"),
                        help="the sample's script sources, whose layout gives the taps")
    args = parser.parse_args()
    if args.starts < 1 or args.every < 20:
        parser.error("--starts must be at least 1 and --every at least 20")
    lua = args.lua or os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.program))), "lua_float")
    try:
        points = ui_points(lua, args.scripts, SIZE)
    except (OSError, RuntimeError, ValueError) as e:
        print("level-starts: cannot find the buttons: %s" % e)
        return 1

    with tempfile.TemporaryDirectory(prefix="flindor-level-starts-") as work:
        text, frames = session_input(args.starts, args.every, points)
        input_file = os.path.join(work, "session.input")
        with open(input_file, "w") as f:
            f.write(text)
        log_file = os.path.join(work, "flindor.log")
        documents = os.path.join(work, "documents")
        os.mkdir(documents)
        command = [args.program, "--headless", "--fixed-step", "--frames", str(frames + 5), "--renderer", args.renderer,
                   "--size", "%dx%d" % SIZE, "--data", args.bundle, "--documents", documents, "--input", input_file]
        env = dict(os.environ)
        env.setdefault("SDL_VIDEODRIVER", "offscreen")
        env.setdefault("ALSOFT_DRIVERS", "null")
        print("level-starts: %d level starts, %d frames, %s; retry at %d %d" %
              ((args.starts, frames, args.renderer) + points["retry"]), flush=True)
        start = time.time()
        with open(log_file, "w") as log:
            process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)
            last = None
            reported = 0
            while True:
                end = ended(process.pid)
                if end:
                    break
                sample = status_kb(process.pid)
                if sample:
                    last = sample
                with open(log_file, errors="replace") as f:
                    started = len(STARTED.findall(f.read()))
                while last and reported + 50 <= started:
                    reported += 50
                    print("level-starts: %4d starts  %7.1f MB resident  %7.1f MB peak  %5.0f s" %
                          (reported, last[0] / 1024.0, last[1] / 1024.0, time.time() - start), flush=True)
                time.sleep(1.0)
            status, end_peak = end
            process.returncode = status  # reaped above
        with open(log_file, errors="replace") as f:
            output = f.read()
        started = len(STARTED.findall(output))
        # The larger of the last sample's high-water mark and the one at the end; None: no figure at all.
        peak = max(last[1] if last else 0, end_peak) or None
        resident = "%.1f MB resident at the last sample" % (last[0] / 1024.0) if last else "no sample while it ran"
        print("level-starts: end (%s): %d starts, %s, %s, %.0f s, exit %d" %
              (args.renderer, started, resident, "%.1f MB peak" % (peak / 1024.0) if peak else "no peak figure",
               time.time() - start, status), flush=True)
        failed = False
        if peak is None:
            print("level-starts: no memory figure of flindor: neither a sample while it ran nor its high-water mark at the end")
            failed = True
        if status != 0:
            print("level-starts: flindor exited with %d; its last lines:\n%s" % (status, "\n".join(output.splitlines()[-20:])))
            failed = True
        if started < args.starts:
            print("level-starts: the level started %d times, not %d" % (started, args.starts))
            failed = True
        if peak and args.limit_mb > 0 and peak / 1024.0 > args.limit_mb:
            print("level-starts: peak resident size %.1f MB is above %.0f MB" % (peak / 1024.0, args.limit_mb))
            failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
