# Everything a fresh Debian machine needs to build, test and demonstrate the launcher.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

PACKAGES := cmake ninja-build g++ make pkg-config ca-certificates openssl \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libsodium-dev libbz2-dev zlib1g-dev libcurl4-openssl-dev libasio-dev \
	libtomlplusplus-dev libfmt-dev libre2-dev libcpp-httplib-dev \
	zip unzip p7zip-full libarchive-tools python3 tinyproxy

.PHONY: deps configure build test unit asan demo run fuzz fuzz-run clean bench bench-deps

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIROVUDIZED_SANITIZE=ON \
	  -DVIROVUDIZED_BENCH=OFF $(CMAKE_ARGS)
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

# Speed against curl, unzip and cp on this machine; not part of `make test`.
bench-deps: deps
	@missing=$$(for p in nginx time curl; do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; fi

bench: bench-deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target virovudized-cli
	bash tests/bench/update_bench.sh $(BENCH_BUILD)

demo: build
	bash tests/demo/run.sh $(BUILD)

run: build
	$(BUILD)/src/main/virovudized-cli $(ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
