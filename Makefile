# Set-up, build, run and test in one command each; every target bootstraps the dependencies.
.PHONY: all configure build run test bench fuzz fuzz-build screenshot rocks icons install uninstall deb fresh-check clean
.PHONY: linux-test asan-build asan-ctest fuzz-smoke windows windows-configure windows-test

DEPS = $$(scripts/bootstrap-deps.sh)
WINDOWS_DEPS = $$(scripts/bootstrap-windows-deps.sh)
PREFIX ?= /usr/local
# As many compilers as cores: more took a sixth more CPU time to build SDL. Where the Linux and the
# Windows suite build side by side (make -j2 linux-test windows-test), the Linux builds also take
# fewer while the machine is busy (a load limit one above the cores, which one build alone does not
# reach).
JOBS := $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
LOAD_LIMIT = -- -l $(shell echo $$(( $(JOBS) + 1 )))
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 3

all: build

configure:
	@prefix=$(DEPS) && cmake --preset release -DMINAURA_DEPS="$$prefix" >/dev/null

build: configure
	cmake --build --preset release

# Only the program and its assets, so the first start does not wait for the tests.
run: configure
	cmake --build --preset release --target minaura
	cd build/release && ./minaura

# The sanitized build and its tests, the fuzz targets' short runs, then the Windows suite, one after
# another: on a machine of two cores, the Linux tests beside the Windows set-up and build took more
# CPU time (672 and 807 CPU-s from a fresh clone, against 630) and saved 12 s of six minutes.
test:
	@$(MAKE) --no-print-directory linux-test
	@$(MAKE) --no-print-directory windows-test

# The tests, and a few seconds of every fuzz target from its seed corpus; the sanitized build makes
# the fuzz targets too.
linux-test: asan-ctest fuzz-smoke

# A tree configured before the sanitized build moved to clang is made anew: CMake would drop the
# dependency prefix while it resets the compiler.
asan-build:
	@grep -qs '^CMAKE_CXX_COMPILER:.*clang++$$' build/asan/CMakeCache.txt || rm -rf build/asan
	@prefix=$(DEPS) && cmake --preset asan -DMINAURA_DEPS="$$prefix" >/dev/null && cmake --build --preset asan $(LOAD_LIMIT)

asan-ctest: asan-build
	ctest --preset asan

fuzz-smoke: asan-build
	fuzz/run.sh build/asan $(FUZZ_SMOKE_SECONDS)

windows-configure:
	@prefix=$(WINDOWS_DEPS) && cmake --preset windows -DMINAURA_DEPS="$$prefix" >/dev/null

# build/windows/Minaura-<version>-win64.zip and .msi, cross-built with mingw-w64.
windows: windows-configure
	cmake --build --preset windows --target windows_zip windows_msi

# The Windows build keeps all its jobs; a Linux build run beside it (make -j2 linux-test
# windows-test) gives way, by its load limit.
windows-test: windows-configure
	cmake --build --preset windows
	ctest --preset windows

# Minaura against its floors, interleaved; ROUNDS=n for more or fewer rounds.
bench: configure
	cmake --build --preset release --target minaura_bench
	build/release/minaura_bench $(ROUNDS)

# Every fuzz target for FUZZ_SECONDS each; new inputs collect in build/fuzz-corpus.
fuzz: fuzz-build
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS) build/fuzz-corpus

fuzz-build:
	@prefix=$(DEPS) && cmake --preset fuzz -DMINAURA_DEPS="$$prefix" >/dev/null && cmake --build --preset fuzz $(LOAD_LIMIT)

screenshot: configure
	cmake --build --preset release --target screenshot

rocks: configure
	cmake --build --preset release --target rocks

icons: configure
	cmake --build --preset release --target icons

# Only what the install holds is built; the files written are listed for `make uninstall`.
install: configure
	cmake --build --preset release --target minaura assets
	cmake --install build/release --prefix "$(PREFIX)"

uninstall:
	scripts/uninstall.sh build/release

# build/minaura_<version>_amd64.deb, holding what `make install` installs under /usr.
deb: configure
	cmake --build --preset release --target minaura assets
	packaging/debian/make-deb.sh build/release build

# The README's set-up in a minimal Debian made with debootstrap, then the .deb installed into another
# one and started: what a new user's machine meets. Not part of `make test` (as long as a cold build).
fresh-check:
	scripts/fresh-check.sh

clean:
	rm -rf build
