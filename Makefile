# The two commands of the README, and the separate slow targets.
JOBS      ?= $(shell nproc)
BUILD     ?= build
CMAKE_GEN := -G Ninja

.PHONY: all run test try screenshots build configure bench fuzz check-asan check-tsan bootstrap clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFL_BENCH=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The wizard and what it links, nothing else: tests and benchmarks are left to `make test`.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ferrylift
	$(BUILD)/app/ferrylift

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The wizard against three simulated gateways in a namespace of its own (scripts/try-wizard);
# MODE=restore starts them as upgraded gateways with their backup packages. Built here, with
# the job count `make run` uses; --built tells the script not to build again.
try: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ferrylift gwsim
	@scripts/try-wizard --built $(BUILD) $(or $(MODE),upgrade)

# Every page of both roads and the manual page as PNG files in docs/screenshots/.
screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target app_screenshots
	@rm -f docs/screenshots/*.png
	@scripts/screenshots $(BUILD)/tests/app/app_screenshots docs/screenshots

bench: bootstrap
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFL_TESTS=OFF -DFL_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@scripts/run-benchmarks build-bench

# FUZZ_SECONDS per target (default 60); FUZZ_TARGET=name runs one.
fuzz:
	@scripts/bootstrap --fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFL_TESTS=OFF -DFL_FUZZ=ON -DFL_SANITIZE=address,undefined >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzzers build-fuzz $(or $(FUZZ_SECONDS),60) $(FUZZ_TARGET)

check-asan:
	@scripts/bootstrap --fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFL_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Calls made inside Qt are left unchecked (scripts/tsan.supp). The program starts its child
# processes with posix_spawn: clang 14's runtime stops in a child QProcess clones.
check-tsan:
	@scripts/bootstrap --fuzz
	@CC=clang CXX=clang++ cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFL_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/scripts/tsan.supp ctest --test-dir build-tsan --output-on-failure -j $(JOBS) $(CTEST_ARGS)

clean:
	rm -rf build build-bench build-fuzz build-asan build-tsan
