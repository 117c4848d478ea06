# Everything a fresh Debian machine needs to build, test and demonstrate the launcher.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
WIN_BUILD  ?= build-windows
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Warnings are errors on the path of `make test` (see its target), so the tree stays clean of them.
WERROR     ?= OFF

PACKAGES := cmake ninja-build g++ make pkg-config ca-certificates openssl \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libsodium-dev libbz2-dev zlib1g-dev libcurl4-openssl-dev libasio-dev \
	libtomlplusplus-dev libfmt-dev libre2-dev libcpp-httplib-dev libisal-dev \
	zip unzip p7zip-full libarchive-tools python3 tinyproxy \
	dosfstools fusefat exfatprogs exfat-fuse
# The Windows build's cross toolchain, Wine, and what building its libraries from source needs.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine64 \
	dpkg-dev autoconf automake libtool perl unicode-data nasm

# The Windows build's tests run under Wine with a private prefix inside its build tree.
WINE       := /usr/lib/wine/wine64
WINE_ENV   := WINEPREFIX=$(abspath $(WIN_BUILD))/wine WINEDEBUG=-all
# A wineserver that stays up with Wine's services running, started with no pipes of ours: one
# started by a test would hold the test's output open for seconds after the program ends.
WINE_UP    := $(WINE_ENV) /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1; \
	$(WINE_ENV) $(WINE) wineboot </dev/null >/dev/null 2>&1
WINE_DOWN  := $(WINE_ENV) /usr/lib/wine/wineserver -k

.PHONY: deps windows-deps configure build test unit asan windows windows-fixtures windows-test demo run fuzz fuzz-run \
	clean bench bench-deps

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

# The Windows build's libraries, cross-built from Debian's source packages into $(WIN_BUILD)/deps.
windows-deps: deps
	@missing=$$(for p in $(WINDOWS_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
	bash cmake/windows-deps.sh $(WIN_BUILD) $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DVIROVUDIZED_WINDOWS_BUILD=$(abspath $(WIN_BUILD)) \
	  -DVIROVUDIZED_WERROR=$(WERROR) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests labelled "wine" drive the Windows program from Linux; they run with the Windows tests.
test: WERROR := ON
test: build asan
	ctest --test-dir $(BUILD) -LE wine --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j $(JOBS)
	$(MAKE) windows-test WERROR=$(WERROR)

# Cross-compiled with MinGW-w64; the program lands in $(WIN_BUILD)/src/main/virovudized-cli.exe.
windows: windows-deps
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.toolchain.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVIROVUDIZED_BENCH=OFF -DVIROVUDIZED_WERROR=$(WERROR) $(CMAKE_ARGS)
	$(WINE_UP)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The archive tools do not run under Wine: the native tests that use them leave their archives
# for the Windows tests to take.
ARCHIVE_TESTS := zip/zip_tests download/download_tests update/update_tests

windows-fixtures: build
	rm -rf $(WIN_BUILD)/fixtures
	for t in $(ARCHIVE_TESTS); do \
	  VIROVUDIZED_ARCHIVE_FIXTURES=$(abspath $(WIN_BUILD))/fixtures $(BUILD)/tests/$$t --gtest_brief=1 >/dev/null 2>&1 || exit 1; \
	done

windows-test: windows build windows-fixtures
	$(WINE_UP)
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS); \
	unit=$$?; ctest --test-dir $(BUILD) -L wine --output-on-failure -j $(JOBS); \
	e2e=$$?; $(WINE_DOWN); [ $$unit -eq 0 ] && [ $$e2e -eq 0 ]

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIROVUDIZED_SANITIZE=ON \
	  -DVIROVUDIZED_BENCH=OFF -DVIROVUDIZED_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

unit: build
	ctest --test-dir $(BUILD) -L unit --output-on-failure -j $(JOBS)

# libFuzzer targets need clang; `make test` only replays their kept corpora.
fuzz: deps
	@dpkg -s clang-16 libclang-rt-16-dev >/dev/null 2>&1 || \
	  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-16 libclang-rt-16-dev)
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  -DVIROVUDIZED_FUZZ=ON -DVIROVUDIZED_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# Each fuzz target for SECONDS seconds on its corpus. New inputs go to $(FUZZ_BUILD)/corpus/<target>
# (the kept corpus in tests/fuzz/corpus is only read), crashes to $(FUZZ_BUILD)/findings/<target>/.
SECONDS ?= 60
FUZZ_TARGETS := $(notdir $(wildcard tests/fuzz/corpus/*))
fuzz-run: fuzz
	@for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target; \
	  echo "== $$target"; \
	  $(FUZZ_BUILD)/tests/fuzz/$$target -max_total_time=$(SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ \
	    $(FUZZ_BUILD)/corpus/$$target tests/fuzz/corpus/$$target || exit 1; \
	done

# Speed against curl, unzip and cp on this machine; not part of `make test`. CPUS=N runs the update
# benchmark on processors 0 to N-1 only (taskset), as on a machine with N processors.
CPUS ?=
bench-deps: deps
	@missing=$$(for p in nginx time curl; do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; fi

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target virovudized-cli
	CPUS=$(CPUS) bash tests/bench/update_bench.sh $(BENCH_BUILD)

demo: build
	bash tests/demo/run.sh $(BUILD)

run: build
	$(BUILD)/src/main/virovudized-cli $(ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(WIN_BUILD)
