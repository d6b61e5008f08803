#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) in their own clang
# configure, build/fuzz, replays every kept finding (tests/fuzz/regressions/
# <target>/*) through its target, and runs each target for a few seconds.
#
# Usage: tests/fuzz/smoke.sh [SECONDS] [TARGET...]
#   SECONDS    per target (default 3); `make fuzz-long` runs 600
#   TARGET     only these targets (default: all)
# Environment: FUZZ_JOBS targets at once (default 1), each niced when above 1.
#
# Corpora grow in build/fuzz/corpus/<target>; seeds come from
# tests/fuzz/seeds/<target> (and, for the archive target, the archives of
# tests/io/make_archive_fixtures.py), dictionaries from tests/fuzz/dict.
# Inputs that fail are written to build/fuzz/artifacts/; each target's log
# (with libFuzzer's final statistics) is build/fuzz/<target>.log.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-3}"
shift || true
jobs="${FUZZ_JOBS:-1}"
build="$root/build/fuzz"
here="$root/tests/fuzz"

if [ ! -f "$build/build.ninja" ]; then
  san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=alignment -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi

targets=()
if [ $# -gt 0 ]; then
  targets=("$@")
else
  for src in "$here"/fuzz_*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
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

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
mkdir -p "$build/artifacts"

# Every kept finding runs once through its target (a fixed fault stays fixed).
for t in "${targets[@]}"; do
  kept=()
  if [ -d "$here/regressions/$t" ]; then
    while IFS= read -r -d '' f; do kept+=("$f"); done < <(find "$here/regressions/$t" -type f ! -name '*.md' -print0 | sort -z)
  fi
  [ ${#kept[@]} -gt 0 ] || continue
  echo "fuzz: $t replays ${#kept[@]} kept findings"
  "$build/tests/fuzz/$t" -timeout=20 -rss_limit_mb=2048 "${kept[@]}" >"$build/$t.replay.log" 2>&1 || {
    tail -n 60 "$build/$t.replay.log" >&2
    echo "fuzz: $t fails on a kept finding again (log: $build/$t.replay.log)" >&2
    exit 1
  }
done

# run_target NAME: fuzzes one target for $seconds; its log is build/fuzz/NAME.log.
run_target() {
  local t="$1" corpus="$build/corpus/$1" dirs args
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds/$t" ] && dirs+=("$seeds/$t")
  [ -d "$here/seeds/$t" ] && dirs+=("$here/seeds/$t")
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/artifacts/$t-")
  [ -f "$here/dict/$t.dict" ] && args+=(-dict="$here/dict/$t.dict")
  local nice=()
  [ "$jobs" -gt 1 ] && nice=(nice -n 10)
  if "${nice[@]}" "$build/tests/fuzz/$t" "${dirs[@]}" "${args[@]}" >"$build/$t.log" 2>&1; then
    echo "fuzz: $t ran clean: $(grep -h '^stat::number_of_executed_units' "$build/$t.log" | awk '{print $2}') runs in ${seconds}s"
  else
    tail -n 60 "$build/$t.log" >&2
    echo "fuzz: $t found a failure (log: $build/$t.log)" >&2
    return 1
  fi
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$jobs" -le 1 ]; then
    echo "fuzz: $t for ${seconds}s"
    run_target "$t" || exit 1
    continue
  fi
  echo "fuzz: $t for ${seconds}s (in the background)"
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || { echo "fuzz: a target found a failure" >&2; exit 1; }
echo "fuzz: all targets ran clean"
