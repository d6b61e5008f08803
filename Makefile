# Two commands for a new machine: `make run` and `make test`.
BUILD ?= build/release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sample game's bundle the start-up comparison loads (make bench).
BUNDLE ?= $(BUILD)/bundle

.PHONY: all setup configure build run test fuzz-smoke fuzz-long robust-long bench bench-memory clean

all: build

setup:
	@scripts/setup

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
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
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	-bench/compare/run.py --build $(BUILD) --bundle $(BUNDLE)

# Resident memory over a long session: 300 level starts in one headless run
# (about 10 minutes); fails above 400 MB.
LEVEL_STARTS ?= 300
bench-memory: build
	bench/level_starts.py --program $(BUILD)/source/flindor --bundle $(BUNDLE) --starts $(LEVEL_STARTS)

clean:
	rm -rf $(BUILD)
