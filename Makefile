# Set-up, build, run and test in one command each; every target bootstraps the dependencies.
.PHONY: all deps build run test bench screenshot rocks clean

DEPS = $$(scripts/bootstrap-deps.sh)

all: build

build:
	@prefix=$(DEPS) && cmake --preset release -DMINAURA_DEPS="$$prefix" >/dev/null && cmake --build --preset release

run: build
	cd build/release && ./minaura

test:
	@prefix=$(DEPS) && cmake --preset asan -DMINAURA_DEPS="$$prefix" >/dev/null && cmake --build --preset asan
	ctest --preset asan

bench: build
	build/release/bench/minaura_bench

screenshot: build
	cmake --build --preset release --target screenshot

rocks: build
	cmake --build --preset release --target rocks

clean:
	rm -rf build
