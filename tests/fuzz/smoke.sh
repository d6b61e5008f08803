#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) in their own clang
# configure, build/fuzz, and runs each for a few seconds.
#
# Usage: tests/fuzz/smoke.sh [SECONDS]     (default 3 seconds per target)
#
# Corpora grow in build/fuzz/corpus/<target>; the archive target is seeded
# with the archives of tests/io/make_archive_fixtures.py. Inputs that crash
# are written to build/fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-3}"
build="$root/build/fuzz"

if [ ! -f "$build/build.ninja" ]; then
  san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=alignment -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi

targets=()
for src in "$root"/tests/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" | grep -v '^\[' || true
for t in "${targets[@]}"; do
  [ -x "$build/tests/fuzz/$t" ] || { echo "fuzz: $t was not built" >&2; exit 1; }
done

seeds="$build/seeds"
if [ ! -f "$seeds/.done" ]; then
  rm -rf "$seeds"
  python3 "$root/tests/io/make_archive_fixtures.py" "$seeds/fixtures"
  mkdir -p "$seeds/fuzz_archive"
  cp "$seeds"/fixtures/*.7z "$seeds"/fixtures/*.zip "$seeds/fuzz_archive/"
  touch "$seeds/.done"
fi

mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds/$t" ] && dirs+=("$seeds/$t")
  [ -d "$root/tests/fuzz/seeds/$t" ] && dirs+=("$root/tests/fuzz/seeds/$t")
  echo "fuzz: $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/$t" "${dirs[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$build/artifacts/$t-" 2>"$build/$t.log" || {
      tail -n 60 "$build/$t.log" >&2
      echo "fuzz: $t found a failure (log: $build/$t.log)" >&2
      exit 1
    }
done
echo "fuzz: all targets ran clean"
