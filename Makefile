# Set-up, build, run and test in one command each; every target bootstraps the dependencies.
.PHONY: all configure build run test bench screenshot rocks clean

DEPS = $$(scripts/bootstrap-deps.sh)

all: build

configure:
	@prefix=$(DEPS) && cmake --preset release -DMINAURA_DEPS="$$prefix" >/dev/null

build: configure
	cmake --build --preset release

# Only the program and its assets, so the first start does not wait for the tests.
run: configure
	cmake --build --preset release --target minaura
	cd build/release && ./minaura

test:
	@prefix=$(DEPS) && cmake --preset asan -DMINAURA_DEPS="$$prefix" >/dev/null && cmake --build --preset asan
	ctest --preset asan

bench: configure
	cmake --build --preset release --target minaura_bench
	build/release/bench/minaura_bench

screenshot: configure
	cmake --build --preset release --target screenshot

rocks: configure
	cmake --build --preset release --target rocks

clean:
	rm -rf build
