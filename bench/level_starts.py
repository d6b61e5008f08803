#!/usr/bin/python3
"""Resident memory over a long session: the game restarts a level again and again.

    level_starts.py --program FLINDOR --bundle BUNDLE [--starts 300]
                    [--every 50] [--renderer es2] [--limit-mb 400]

Runs flindor headless with a fixed step and scripted input: the menu's play
button, level 1, then every EVERY frames the pause button and "retry", so the
level starts STARTS times in one run (STARTS x EVERY frames, about 8 minutes
for 300 on llvmpipe). The process's resident size (VmRSS, and its high-water
mark VmHWM) is sampled every second; the figures are printed at every 50th
level start and at the end. A report rather than a timed test: the exit
status is 1 when the level did not start STARTS times or the high-water mark
passed LIMIT_MB (0: no limit), else 0.

Also run by `make bench-memory`.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

# Drawable pixels of a 1024 x 768 screen: the menu's play button, the first
# level tile, the pause button and the pause window's "retry".
SIZE = (1024, 768)
PLAY_BUTTON = (512, 384)
LEVEL_ONE_TILE = (257, 346)
PAUSE_BUTTON = (56, 56)
RETRY_BUTTON = (512, 504)
FIRST_START = 20
STARTED = re.compile(r"game: level 1 started")


def tap(frame, point):
    return ["%d touch 0 down %d %d" % (frame, point[0], point[1]), "%d touch 0 up %d %d" % (frame + 2, point[0], point[1])]


def session_input(starts, every):
    """The input of a session of `starts` level starts, and its length in frames."""
    lines = ["# the menu, level 1, then pause and retry every %d frames" % every]
    lines += tap(10, PLAY_BUTTON)
    lines += tap(FIRST_START, LEVEL_ONE_TILE)
    frame = FIRST_START + every
    for _ in range(starts - 1):
        lines += tap(frame, PAUSE_BUTTON)
        lines += tap(frame + 6, RETRY_BUTTON)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default="build/release/source/flindor")
    parser.add_argument("--bundle", default="build/release/bundle")
    parser.add_argument("--starts", type=int, default=300)
    parser.add_argument("--every", type=int, default=50, help="frames between level starts (at least 20)")
    parser.add_argument("--renderer", choices=["es1", "es2"], default="es2")
    parser.add_argument("--limit-mb", type=float, default=400.0)
    args = parser.parse_args()
    if args.starts < 1 or args.every < 20:
        parser.error("--starts must be at least 1 and --every at least 20")

    with tempfile.TemporaryDirectory(prefix="flindor-level-starts-") as work:
        text, frames = session_input(args.starts, args.every)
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
        print("level-starts: %d level starts, %d frames, %s" % (args.starts, frames, args.renderer), flush=True)
        start = time.time()
        with open(log_file, "w") as log:
            process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env)
            last = (0, 0)
            reported = 0
            while process.poll() is None:
                sample = status_kb(process.pid)
                if sample:
                    last = sample
                with open(log_file, errors="replace") as f:
                    started = len(STARTED.findall(f.read()))
                while reported + 50 <= started:
                    reported += 50
                    print("level-starts: %4d starts  %7.1f MB resident  %7.1f MB peak  %5.0f s" %
                          (reported, last[0] / 1024.0, last[1] / 1024.0, time.time() - start), flush=True)
                time.sleep(1.0)
            status = process.wait()
        with open(log_file, errors="replace") as f:
            output = f.read()
        started = len(STARTED.findall(output))
        print("level-starts: end: %d starts, %.1f MB resident at the last sample, %.1f MB peak, %.0f s, exit %d" %
              (started, last[0] / 1024.0, last[1] / 1024.0, time.time() - start, status), flush=True)
        failed = False
        if status != 0:
            print("level-starts: flindor exited with %d; its last lines:\n%s" % (status, "\n".join(output.splitlines()[-20:])))
            failed = True
        if started < args.starts:
            print("level-starts: the level started %d times, not %d" % (started, args.starts))
            failed = True
        if args.limit_mb > 0 and last[1] / 1024.0 > args.limit_mb:
            print("level-starts: peak resident size %.1f MB is above %.0f MB" % (last[1] / 1024.0, args.limit_mb))
            failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
