# The few commands a newcomer needs. Everything is built with CMake.
#   make              build the program as build/proplex
#   make run          install what building needs, build, run with PROPLEX_DATA
#                     set to $XDG_DATA_HOME/proplex/books (DATA=dir for another folder);
#                     at the end it says how the installed program opens those books
#   make test         install what the tests need, build with sanitizers, run every test,
#                     then list the tests that skipped and why (CI=true: a skip fails,
#                     but for those in tests/allowed_skips.txt)
#   make demo         sample books in demo/ (DEMO=dir for another folder), run there
#   make install      install the program, stripped, and its manual (PREFIX, DESTDIR)
#   make deb          a Debian package in build/
#   make screenshots  the README's pictures, from the program's own screens
#   make bench        optimised build, run the benchmarks
#   make fuzz         build the fuzz targets with clang, run each FUZZ_SECONDS (600)
#                     (FUZZ_TARGETS=keydecode for fewer)

DATA ?=
DEMO ?= demo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= program keydecode records journal
ifeq ($(CI),true)
  WERROR := -DPROPLEX_WERROR=ON
endif

.PHONY: all build deps deps-test deps-bench deps-fuzz run demo install deb screenshots test bench fuzz clean

all: build

deps:
	@bash scripts/deps.sh build
deps-test:
	@bash scripts/deps.sh test
deps-bench:
	@bash scripts/deps.sh bench
deps-fuzz:
	@bash scripts/deps.sh fuzz

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROPLEX_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)

build: build/build.ninja
	cmake --build build -j $(JOBS) --target proplex manual

run: deps build
	@bash scripts/run.sh "$(CURDIR)/build/proplex" "$(DATA)" $(ARGS)

demo: deps build
	"$(CURDIR)/build/proplex" --demo "$(DEMO)" $(ARGS)

install: deps build
	cmake --install build --prefix "$(PREFIX)" --strip

deb: deps build
	@bash scripts/deps.sh package
	cd build && cpack -G DEB

build-test/build.ninja:
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPROPLEX_SANITIZE=ON -DPROPLEX_TESTS=ON $(WERROR) $(CMAKE_FLAGS)

test: deps-test build-test/build.ninja
	cmake --build build-test -j $(JOBS)
	@# Then the tests that did not run and why; under CI=true one that needs no
	@# hardware fails the run.
	cd build-test && status=0; ctest --output-on-failure -j $(JOBS) --timeout 300 --output-junit tests.xml || status=$$?; \
	  python3 ../tests/skips.py tests.xml ../tests/allowed_skips.txt || status=1; exit $$status

screenshots: deps build/build.ninja
	cmake --build build -j $(JOBS) --target screenshots
	build/tools/screenshots docs

build-bench/build.ninja:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPROPLEX_TESTS=OFF -DPROPLEX_BENCH=ON $(CMAKE_FLAGS)

bench: deps-bench build-bench/build.ninja
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench

# The fuzz targets need clang and its libFuzzer, which nothing else needs,
# so they are installed before the build is set up.
fuzz: deps-fuzz
	@[ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPROPLEX_TESTS=OFF -DPROPLEX_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-test build-bench build-fuzz
