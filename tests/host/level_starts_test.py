#!/usr/bin/python3
"""bench/level_starts.py on a stand-in for flindor that starts the level as
often as asked, holds HELD_MB and exits at once, well within the bench's
one-second sampling step, and a stand-in for the Lua interpreter that names
the buttons. The bench runs in this process, so that the sampling of the
running program can be taken away: a run shorter than a sample is still
measured (its high-water mark when it ends) and held to the limit, and a run
of which no figure at all is had fails instead of reporting a zero.

    level_starts_test.py
"""

import contextlib
import importlib.util
import io
import os
import re
import stat
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
HELD_MB = 64
STARTS = 3

PROGRAM = """#!%(python)s
held = b"x" * (%(mb)d << 20)
print("game: level 1 started\\n" * %(starts)d, end="")
"""

LUA = """#!/bin/sh
printf 'play 10 10\\nlevel1 20 20\\npause 30 30\\nretry 40 40\\n'
"""

PEAK = re.compile(r"end \(.*, ([0-9.]+) MB peak,")


def load_bench():
    spec = importlib.util.spec_from_file_location("level_starts", os.path.join(ROOT, "bench", "level_starts.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class ShortRun(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="level-starts-test-")
        self.program = os.path.join(self.work.name, "flindor")
        self.lua = os.path.join(self.work.name, "lua")
        write_script(self.program, PROGRAM % {"python": sys.executable, "mb": HELD_MB, "starts": STARTS})
        write_script(self.lua, LUA)

    def tearDown(self):
        self.work.cleanup()

    def run_bench(self, sampled, end_figure, limit_mb):
        """Runs the bench; returns its exit status and its output."""
        bench = load_bench()
        if not sampled:
            bench.status_kb = lambda pid: None
        if not end_figure:
            ended = bench.ended

            def without_figure(pid):
                end = ended(pid)
                return end and (end[0], 0)

            bench.ended = without_figure
        argv = ["level_starts.py", "--program", self.program, "--lua", self.lua, "--bundle", self.work.name,
                "--scripts", self.work.name, "--starts", str(STARTS), "--every", "20", "--limit-mb", str(limit_mb)]
        out = io.StringIO()
        saved = sys.argv
        sys.argv = argv
        try:
            with contextlib.redirect_stdout(out):
                status = bench.main()
        finally:
            sys.argv = saved
        return status, out.getvalue()

    def test_a_run_shorter_than_a_sample(self):
        cases = [
            # sampled while it ran, figure at the end, limit in MB, exit status, words in the output
            (False, True, 0, 0, "MB peak"),
            (False, True, HELD_MB // 2, 1, "is above %d MB" % (HELD_MB // 2)),
            (True, True, 0, 0, "MB peak"),
            (False, False, 0, 1, "no memory figure"),
        ]
        for sampled, end_figure, limit_mb, expected, words in cases:
            with self.subTest(sampled=sampled, end_figure=end_figure, limit_mb=limit_mb):
                status, output = self.run_bench(sampled, end_figure, limit_mb)
                self.assertEqual(expected, status, output)
                self.assertIn(words, output)
                self.assertNotIn("0.0 MB peak", output)
                self.assertIn("%d starts" % STARTS, output)
                if not sampled:
                    self.assertIn("no sample while it ran", output)
                peak = PEAK.search(output)
                if end_figure:
                    self.assertIsNotNone(peak, output)
                    self.assertGreaterEqual(float(peak.group(1)), HELD_MB, output)
                else:
                    self.assertIsNone(peak, output)


if __name__ == "__main__":
    unittest.main()
