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
	zip unzip python3 tinyproxy

.PHONY: deps configure build test unit asan demo run fuzz clean bench bench-deps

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

# libFuzzer targets need clang; they are not part of `make test`.
fuzz: deps
	@dpkg -s clang-16 libclang-rt-16-dev >/dev/null 2>&1 || \
	  (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-16 libclang-rt-16-dev)
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  -DVIROVUDIZED_FUZZ=ON -DVIROVUDIZED_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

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
