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

run: build
	./build/onsetra-cli examples/new-increment.xml

clean:
	rm -rf build build-*
