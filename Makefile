# The two commands a newcomer needs: `make run` and `make test`. Both set up what is missing.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup ui host build run test test-host test-ui test-service test-e2e fuzz bench clean

all: build

setup:
	@bash scripts/setup.sh

ui: setup
	cd ui && npm run --silent build

host: ui
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

build: host

run: build
	@bash scripts/run.sh $(BUILD_DIR)

test: build
	@bash scripts/test.sh $(BUILD_DIR)

test-host: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-ui: setup
	cd ui && npx tsc -p tsconfig.json --noEmit && npx eslint src && npx vitest run

test-e2e: build
	cd tests/e2e && VELLORAN_BUILD_DIR=$(abspath $(BUILD_DIR)) npm test

# Longer runs of every fuzz target (FUZZ_SECONDS each); `make test` runs each for 30 s.
FUZZ_SECONDS ?= 600
fuzz: setup
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

bench: build
	@bash bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-fuzz ui/dist
