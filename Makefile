# Two commands for a new machine: `make run` and `make test`.
BUILD ?= build/release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The benchmarks build in a folder of their own, so the release build keeps its cache.
BENCH_BUILD ?= build/bench
# The sample game's bundle the start-up comparison loads (make bench).
BUNDLE ?= $(BENCH_BUILD)/bundle

.PHONY: all setup configure build run test fuzz-smoke fuzz-long robust-long bench bench-memory clean

all: build

setup:
	@scripts/setup

# Configures once; CMAKE_FLAGS given on the command line configure again with them.
configure: setup
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(strip $(CMAKE_FLAGS))" ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Running needs the program and the sample game's bundle, not the tests.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target flindor bundle
	scripts/run-game $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@tests/fuzz/smoke.sh

# The libFuzzer targets, a few seconds each (their own clang build in build/fuzz).
fuzz-smoke: setup
	@tests/fuzz/smoke.sh

# The long robustness runs (saves killed 1000 times, the script fuzzer and the
# hostile HTTP server under the sanitizers, in build/asan): about half an hour.
ROBUST_ASAN ?= build/asan
robust-long: build
	@tests/robust/long.sh $(BUILD) $(ROBUST_ASAN) $(JOBS)

# Every libFuzzer target for 10 minutes, FUZZ_JOBS at once (niced).
FUZZ_JOBS ?= 3
fuzz-long: setup
	@FUZZ_JOBS=$(FUZZ_JOBS) tests/fuzz/smoke.sh 600

bench: setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCH=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	-bench/compare/run.py --build $(BENCH_BUILD) --bundle $(BUNDLE)

# Resident memory over a long session: 300 level starts in one headless run
# per renderer (about 10 minutes each), on the bundle the build made; fails
# above 400 MB. Both renderers run even when the first fails.
LEVEL_STARTS ?= 300
MEMORY_RENDERERS ?= es1 es2
bench-memory: build
	@status=0; for r in $(MEMORY_RENDERERS); do \
	  bench/level_starts.py --program $(BUILD)/source/flindor --lua $(BUILD)/lua_float --bundle $(BUILD)/bundle \
	    --starts $(LEVEL_STARTS) --renderer $$r || status=1; \
	done; exit $$status

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
