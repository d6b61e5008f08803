#!/usr/bin/python3
"""The root Makefile and scripts/run-game, on a copy of the Makefile with a
recording `cmake` and recording scripts in place of the real ones:

- `make run` builds the program and the bundle only, not the tests;
- `make configure` configures once, and again when CMAKE_FLAGS is given;
- `make bench` configures and builds in a folder of its own, never in the
  release build;
- `make bench-memory` runs the memory bench on each renderer, on the
  release build's program and bundle;
- the headless demo of scripts/run-game plays on a temporary documents
  folder, removed afterwards, never on the player's.

With --build BUILD (a configured build folder) it also asks ninja what the
targets of `make run` would build there: no test program.

    make_targets_test.py [--build BUILD]
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = None

RECORDER = """#!/bin/sh
# Records its arguments, one call a line.
echo "$0 $*" >> "%(log)s"
%(extra)s
"""

# The fake cmake makes a configured folder when it configures.
CMAKE_EXTRA = """
prev=""
for a in "$@"; do
  if [ "$prev" = "-B" ]; then mkdir -p "$a" && touch "$a/build.ninja"; fi
  prev="$a"
done
"""


def makefile_variables(makefile):
    """The variables the Makefile gives a default with `?=`: a value of the
    caller's environment would take its place."""
    with open(makefile) as f:
        return re.findall(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\?=", f.read(), re.M)


def write_script(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class MakefileTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="flindor-make-")
        self.repo = os.path.join(self.work, "repo")
        self.bin = os.path.join(self.work, "bin")
        self.log = os.path.join(self.work, "calls.log")
        os.makedirs(self.repo)
        shutil.copy(os.path.join(ROOT, "Makefile"), self.repo)
        write_script(os.path.join(self.bin, "cmake"), RECORDER % {"log": self.log, "extra": CMAKE_EXTRA})
        for script in ("scripts/setup", "scripts/run-game", "bench/compare/run.py"):
            write_script(os.path.join(self.repo, script), RECORDER % {"log": self.log, "extra": ""})

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def make(self, *args, caller_env=None):
        caller_env = os.environ if caller_env is None else caller_env
        env = dict(caller_env, PATH=self.bin + os.pathsep + caller_env.get("PATH", ""))
        # The Makefile's own defaults hold, whatever the caller's shell sets (BUILD, JOBS, BENCH_BUILD, ...).
        env.pop("MAKEFLAGS", None)
        for name in makefile_variables(os.path.join(self.repo, "Makefile")):
            env.pop(name, None)
        if os.path.exists(self.log):
            os.remove(self.log)
        result = subprocess.run(["make", "-s", "JOBS=2"] + list(args), cwd=self.repo, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        self.assertEqual(0, result.returncode, result.stdout)
        if not os.path.exists(self.log):
            return []
        calls = []
        with open(self.log) as f:
            for line in f.read().splitlines():
                words = line.split()
                # The recording cmake drops its own name; the scripts keep theirs as make called them.
                calls.append(words[1:] if words[0] == os.path.join(self.bin, "cmake") else words)
        return calls

    def cmake_calls(self, calls):
        return [c for c in calls if c and c[0] in ("-S", "--build")]

    def test_run_builds_the_program_and_the_bundle_only(self):
        calls = self.cmake_calls(self.make("run"))
        builds = [c for c in calls if c[0] == "--build"]
        self.assertEqual(1, len(builds), calls)
        build = builds[0]
        self.assertEqual("build/release", build[1], build)
        self.assertIn("--target", build, "make run builds every target (the test suite too): %s" % build)
        targets = build[build.index("--target") + 1:]
        self.assertEqual(["flindor", "bundle"], targets, build)

    def test_configure_runs_once_and_again_with_cmake_flags(self):
        first = self.cmake_calls(self.make("configure"))
        self.assertEqual(1, len(first), first)
        self.assertEqual([], self.cmake_calls(self.make("configure")), "configured twice without new flags")
        again = self.cmake_calls(self.make("configure", "CMAKE_FLAGS=-DSANITIZE=ON"))
        self.assertEqual(1, len(again), "CMAKE_FLAGS given to a configured build were ignored")
        self.assertIn("-DSANITIZE=ON", again[0])
        self.assertIn("build/release", again[0])

    def test_bench_builds_in_its_own_folder(self):
        self.make("configure")
        calls = self.make("bench")
        configures = [c for c in calls if c and c[0] == "-S"]
        self.assertEqual(1, len(configures), calls)
        self.assertIn("-DBUILD_BENCH=ON", configures[0])
        self.assertIn("build/bench", configures[0], "make bench configures the release build: %s" % configures[0])
        self.assertNotIn("build/release", configures[0])
        for c in calls:
            self.assertNotIn("build/release", c, "make bench touches the release build: %s" % c)
        compare = [c for c in calls if c and c[0] == "bench/compare/run.py"]
        self.assertEqual(1, len(compare), calls)
        self.assertEqual("build/bench", compare[0][compare[0].index("--build") + 1])
        self.assertEqual("build/bench/bundle", compare[0][compare[0].index("--bundle") + 1])

    def test_the_callers_environment_leaves_the_defaults_alone(self):
        names = makefile_variables(os.path.join(self.repo, "Makefile"))
        self.assertTrue({"BUILD", "BENCH_BUILD", "BUNDLE", "CMAKE_FLAGS"} <= set(names), names)
        shell = dict(os.environ, **{name: "/nonexistent/" + name for name in names})
        configure = self.cmake_calls(self.make("configure", caller_env=shell))
        self.assertEqual(1, len(configure), configure)
        self.assertEqual("build/release", configure[0][configure[0].index("-B") + 1], configure[0])
        bench = self.make("bench", caller_env=shell)
        configures = [c for c in bench if c and c[0] == "-S"]
        self.assertEqual(["build/bench"], [c[c.index("-B") + 1] for c in configures], bench)
        compare = [c for c in bench if c and c[0] == "bench/compare/run.py"]
        self.assertEqual(["bench/compare/run.py", "--build", "build/bench", "--bundle", "build/bench/bundle"], compare[0])

    def test_bench_memory_runs_both_renderers_on_the_builds_bundle(self):
        write_script(os.path.join(self.repo, "bench/level_starts.py"), RECORDER % {"log": self.log, "extra": ""})
        calls = self.make("bench-memory")
        runs = [c for c in calls if c and c[0] == "bench/level_starts.py"]
        self.assertEqual(["es1", "es2"], [r[r.index("--renderer") + 1] for r in runs], calls)
        for r in runs:
            self.assertEqual("build/release/source/flindor", r[r.index("--program") + 1], r)
            self.assertEqual("build/release/bundle", r[r.index("--bundle") + 1], r)
            self.assertEqual("build/release/lua_float", r[r.index("--lua") + 1], r)

    @unittest.skipUnless(BUILD or "--build" in sys.argv, "no build folder given")
    def test_make_run_targets_need_no_test_program(self):
        result = subprocess.run(["ninja", "-C", BUILD, "-t", "commands", "flindor", "bundle"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        self.assertEqual(0, result.returncode, result.stdout)
        commands = result.stdout.splitlines()
        self.assertTrue(any("-o source/flindor" in c for c in commands), "the program is not built")
        tests = [c for c in commands if " tests/" in c or "gtest" in c]
        self.assertEqual([], tests[:3])


class RunGameTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="flindor-run-game-")
        self.build = os.path.join(self.work, "build")
        self.tmp = os.path.join(self.work, "tmp")
        self.home = os.path.join(self.work, "home")
        self.args = os.path.join(self.work, "args")
        os.makedirs(self.tmp)
        os.makedirs(self.home)
        # The program records its arguments and saves into the documents folder it is given.
        write_script(os.path.join(self.build, "source", "flindor"), """#!/bin/sh
printf '%%s\\n' "$@" > "%s"
docs=""
prev=""
for a in "$@"; do
  if [ "$prev" = "--documents" ]; then docs="$a"; fi
  prev="$a"
done
[ -n "$docs" ] || docs="${XDG_DATA_HOME:-$HOME/.local/share}/flindor"
mkdir -p "$docs" && echo saved > "$docs/highscores.lua"
exit "${FAKE_STATUS:-0}"
""" % self.args)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_game(self, status=0):
        env = dict(os.environ, TMPDIR=self.tmp, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   FAKE_STATUS=str(status))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([os.path.join(ROOT, "scripts", "run-game"), self.build], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        with open(self.args) as f:
            args = f.read().splitlines()
        return result, args

    def test_headless_demo_plays_on_a_temporary_documents_folder(self):
        for status in (0, 3):
            result, args = self.run_game(status)
            self.assertEqual(status, result.returncode, result.stdout)
            self.assertIn("--headless", args)
            self.assertIn("--screenshot", args)
            self.assertEqual(os.path.join(self.build, "flindor-run.png"), args[args.index("--screenshot") + 1])
            self.assertIn("--documents", args, "the demo plays in the player's documents folder")
            documents = args[args.index("--documents") + 1]
            self.assertTrue(documents.startswith(self.tmp + os.sep), documents)
            self.assertFalse(os.path.exists(documents), "the demo's documents folder is left behind")
            self.assertEqual([], os.listdir(self.tmp))
            self.assertFalse(os.path.exists(os.path.join(self.home, "data", "flindor")), "the player's documents were written")
            self.assertFalse(os.path.exists(os.path.join(self.home, ".local")), "the player's documents were written")


if __name__ == "__main__":
    if "--build" in sys.argv:
        i = sys.argv.index("--build")
        BUILD = sys.argv[i + 1]
        del sys.argv[i:i + 2]
    unittest.main(verbosity=2)
