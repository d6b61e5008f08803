#!/bin/sh
# The long robustness runs: 1000 saves killed at random moments (200 per kind of
# file, in the release build), the script fuzzer for ROBUST_FUZZ_SECONDS per seed
# over five seeds and every hostile HTTP answer (both under AddressSanitizer and
# UndefinedBehaviorSanitizer, in their own build tree).
#   tests/robust/long.sh RELEASE_BUILD_DIR ASAN_BUILD_DIR JOBS
set -eu
release=${1:-build/release}
asan=${2:-build/asan}
jobs=${3:-3}
seconds=${ROBUST_FUZZ_SECONDS:-120}

cmake --build "$release" -j "$jobs" --target test_robust robust_save_driver
if [ ! -f "$asan/build.ninja" ]; then
	cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
fi
cmake --build "$asan" -j "$jobs" --target test_robust robust_script_fuzz robust_save_driver

export ALSOFT_DRIVERS=null SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1
echo "== saves killed: 200 per kind"
ROBUST_KILLS=200 "$release/tests/test_robust" --gtest_filter='Kinds/SaveKill.*'

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for seed in 11 22 33 44 55; do
	echo "== script fuzzer, seed $seed, $seconds s"
	"$asan/tests/robust_script_fuzz" --seed "$seed" --seconds "$seconds"
done
echo "== hostile HTTP server"
"$asan/tests/test_robust" --gtest_filter='Paths/HostileHttp.*'
