# Quick start: `make run` and `make test` install what is missing, build and go.
.PHONY: deps configure build test run clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $$(nproc)

test: build
	ctest --preset default -j $$(nproc)

# Starts the desktop program; on a machine without a display use
# build/onsetra-cli instead (see the README).
run: build
	./build/onsetra

clean:
	rm -rf build build-*
