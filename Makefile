# The few commands a newcomer needs. Everything is built with CMake.
#   make        build the program as build/proplex
#   make run    install what is missing, build, run in data/ (DATA=dir for another)
#   make test   install what is missing, build with sanitizers, run every test
#   make bench  optimised build, run the benchmarks

DATA ?= data
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  WERROR := -DPROPLEX_WERROR=ON
endif

.PHONY: all build deps run test bench clean

all: build

deps:
	@bash scripts/deps.sh

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROPLEX_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)

build: build/build.ninja
	cmake --build build -j $(JOBS) --target proplex

run: deps build
	@mkdir -p "$(DATA)"
	cd "$(DATA)" && "$(CURDIR)/build/proplex" $(ARGS)

build-test/build.ninja:
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPROPLEX_SANITIZE=ON -DPROPLEX_TESTS=ON $(WERROR) $(CMAKE_FLAGS)

test: deps build-test/build.ninja
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS) --timeout 300

build-bench/build.ninja:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROPLEX_TESTS=OFF -DPROPLEX_BENCH=ON $(CMAKE_FLAGS)

bench: deps build-bench/build.ninja
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench

clean:
	rm -rf build build-test build-bench
