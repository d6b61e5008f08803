#!/usr/bin/python3
"""The game's window on a real X display (Xvfb), as a player meets it:

- on a screen smaller than the game (1024 x 600), the first window fits the
  screen, keeps the game's shape, and the screenshot still has the game's
  own size;
- on a 1280 x 800 screen, level 1 opened, the window resized to 800 x 450
  (another shape): the whole picture is shown scaled between black bars
  (compared with the window before the resize), and a click where the
  pause button is drawn pauses the game.

    resize_xvfb_test.py --program FLINDOR --bundle BUNDLE --work DIR

Needs Xvfb, xdotool and ImageMagick's import (scripts/packages.txt).
"""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from PIL import Image, ImageChops, ImageStat

# The sample game lays itself out on its 1024 x 768 picture: the menu's play
# button, the first level tile, the pause button (top left, radius 36).
PICTURE = (1024, 768)
PLAY_BUTTON = (512, 384)
LEVEL_ONE_TILE = (257, 346)
PAUSE_BUTTON = (56, 56)

# How long the test waits for the X server, the game's window, a line of its
# output or a redraw: long enough for a machine busy with other work; each
# wait ends as soon as what it waits for is there.
WAIT_SECONDS = 30


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self, width, height):
        # Other runs may take display numbers meanwhile: a server that cannot have its number tries the next.
        for number in range(91, 160):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + WAIT_SECONDS
            while server.poll() is None and time.monotonic() < deadline and not os.path.exists("/tmp/.X11-unix/X%d" % number):
                time.sleep(0.1)
            if server.poll() is None and os.path.exists("/tmp/.X11-unix/X%d" % number):
                self.name = ":%d" % number
                self.server = server
                return
            if server.poll() is None:
                server.kill()
                server.wait()
        fail("Xvfb could not start on any free display number")

    def run(self, *args):
        return subprocess.run(list(args), env=dict(os.environ, DISPLAY=self.name), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True, timeout=60)

    def close(self):
        self.server.terminate()
        self.server.wait()


class Game:
    """The program on the display, its output read line by line."""

    def __init__(self, display, program, args):
        env = dict(os.environ, DISPLAY=display.name, ALSOFT_DRIVERS="null", LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("SDL_VIDEODRIVER", None)
        self.display = display
        self.process = subprocess.Popen([program] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        universal_newlines=True)
        self.lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, pattern, seconds=2 * WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            if line is None:
                break
            self.output.append(line)
            match = re.search(pattern, line)
            if match:
                return match
        self.stop()
        fail("no line matching %r; the output:\n%s" % (pattern, "\n".join(self.output)))

    def window(self):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = self.display.run("xdotool", "search", "--pid", str(self.process.pid)).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.1)
        fail("the game's window was not found within %d s" % WAIT_SECONDS)

    def capture(self, window, path):
        result = self.display.run("import", "-window", window, path)
        if result.returncode != 0:
            fail("import failed: " + result.stdout)
        return Image.open(path).convert("RGB")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


def mean_difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3.0


def first_window_fits_a_small_screen(program, bundle, work):
    display = Display(1024, 600)
    try:
        shot = os.path.join(work, "small-screen.png")
        game = Game(display, program, ["--data", bundle, "--documents", os.path.join(work, "documents-small"),
                                        "--fixed-step", "--frames", "30", "--screenshot", shot])
        size = game.wait_for(r"Renderer \d: .*, surface (\d+)x(\d+)")
        width, height = int(size.group(1)), int(size.group(2))
        if width > 1024 or height > 600:
            game.stop()
            fail("the first window (%dx%d) does not fit the 1024x600 screen" % (width, height))
        if abs(width * 3 - height * 4) > 4:
            game.stop()
            fail("the first window (%dx%d) lost the game's shape" % (width, height))
        status = game.stop()
        if status != 0:
            fail("exit status %s" % status)
        if Image.open(shot).size != PICTURE:
            fail("the screenshot is %s, not the game's picture size" % (Image.open(shot).size,))
        print("first window %dx%d on a 1024x600 screen" % (width, height))
    finally:
        display.close()


def resized_window_shows_the_whole_picture_and_takes_clicks(program, bundle, work):
    display = Display(1280, 800)
    try:
        script = os.path.join(work, "open-level-one.input")
        with open(script, "w") as f:
            f.write("10 touch 0 down %d %d\n12 touch 0 up %d %d\n" % (PLAY_BUTTON + PLAY_BUTTON))
            f.write("20 touch 0 down %d %d\n22 touch 0 up %d %d\n" % (LEVEL_ONE_TILE + LEVEL_ONE_TILE))
        game = Game(display, program, ["--data", bundle, "--documents", os.path.join(work, "documents-resize"),
                                        "--input", script])
        game.wait_for(r"game: level 1 started")
        window = game.window()
        time.sleep(1.0)
        before = game.capture(window, os.path.join(work, "before.png"))
        if before.size != PICTURE:
            game.stop()
            fail("the window on a 1280x800 screen is %s, not the game's size" % (before.size,))

        # Another shape: bars left and right of a 600 x 450 picture.
        result = display.run("xdotool", "windowsize", window, "800", "450")
        if result.returncode != 0:
            game.stop()
            fail("xdotool windowsize failed: " + result.stdout)
        # Until the window has the new size and the game has drawn its picture there (or the time is up).
        box = (100, 0, 700, 450)
        deadline = time.monotonic() + WAIT_SECONDS
        time.sleep(1.5)
        while True:
            after = game.capture(window, os.path.join(work, "after.png"))
            difference = None
            if after.size == (800, 450):
                shown = after.crop(box)
                expected = before.resize(shown.size, Image.BILINEAR)
                difference = mean_difference(shown, expected)
                if difference <= 20:
                    break
            if time.monotonic() >= deadline:
                break
            time.sleep(0.2)
        if after.size != (800, 450):
            game.stop()
            fail("the window was not resized: %s" % (after.size,))
        print("resized: mean difference from the picture before the resize %.1f" % difference)
        if difference > 20:
            game.stop()
            fail("the resized window does not show the whole picture scaled (difference %.1f)" % difference)
        for bar in ((0, 0, 100, 450), (700, 0, 800, 450)):
            if max(ImageStat.Stat(after.crop(bar)).extrema[c][1] for c in range(3)) > 16:
                game.stop()
                fail("the bar %s is not black" % (bar,))
        # The pause button is drawn where the scaled picture puts it.
        scale = 600.0 / PICTURE[0]
        px, py = 100 + PAUSE_BUTTON[0] * scale, PAUSE_BUTTON[1] * scale
        r = 36 * scale
        button = after.crop((int(px - r), int(py - r), int(px + r), int(py + r)))
        reference = before.crop((PAUSE_BUTTON[0] - 36, PAUSE_BUTTON[1] - 36, PAUSE_BUTTON[0] + 36, PAUSE_BUTTON[1] + 36)).resize(button.size, Image.BILINEAR)
        if mean_difference(button, reference) > 20:
            game.stop()
            fail("the pause button is not drawn at %d,%d of the resized window" % (px, py))

        # A click there pauses the game.
        result = display.run("xdotool", "mousemove", "--window", window, str(int(px)), str(int(py)), "click", "1")
        if result.returncode != 0:
            game.stop()
            fail("xdotool click failed: " + result.stdout)
        game.wait_for(r"game: paused", WAIT_SECONDS)
        status = game.stop()
        if status != 0:
            fail("exit status %s" % status)
        print("the pause button at %d,%d of the 800x450 window paused the game" % (px, py))
    finally:
        display.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            fail("%s is missing (scripts/packages.txt lists its package)" % tool)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    first_window_fits_a_small_screen(args.program, args.bundle, args.work)
    resized_window_shows_the_whole_picture_and_takes_clicks(args.program, args.bundle, args.work)
    print("2 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
