# Quick start: `make run` and `make test` install what is missing, build and go;
# `make check` is everything CI runs.
.PHONY: deps deps-run deps-check configure build test check run clean sanitize-test fuzz package \
        package-test format-check lint windows windows-deps windows-test dist dist-test
FUZZ_SECONDS ?= 60

deps-run:
	bash scripts/install-deps.sh --run

deps:
	bash scripts/install-deps.sh

deps-check:
	bash scripts/install-deps.sh --check

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $$(nproc)

# What a person runs after a change: every unit, process, page, desktop and
# agent-client test of the default build.
test: build
	ctest --preset default -j $$(nproc) -LE package

# `make test` plus the format check, the lint, the Debian packages' tests, the
# sanitizer run, the fuzzers, the Windows tests and the release artifacts.
check: deps-check
	$(MAKE) test
	$(MAKE) format-check lint
	ctest --preset default -j $$(nproc) -L package
	$(MAKE) sanitize-test fuzz FUZZ_SECONDS=60
	$(MAKE) windows-test
	$(MAKE) dist-test

# Fails when any C++ file differs from what clang-format (.clang-format) makes
# of it; the same LLVM version as the linter's clang-tidy.
format-check: deps-check
	git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' \
	  'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | xargs clang-format-16 --dry-run -Werror

# clang-tidy (.clang-tidy) over every C++ source of src/, tests/, bench/ and fuzz/.
lint: deps-check
	bash scripts/lint.sh

# The unit tests once more under ASan and UBSan (no browser or display tests).
sanitize-test: deps-check
	cmake --preset sanitize && cmake --build --preset sanitize -j 2
	ctest --preset sanitize -j 2 -LE 'ui|desktop|package|agents' -E page_in_browser

# libFuzzer on the pipeline, the command dispatch and the MCP session,
# FUZZ_SECONDS for all of them together; fails on any finding.
fuzz: deps-check
	bash fuzz/run-fuzzer.sh $(FUZZ_SECONDS)

# The Debian packages: build/onsetra-cli_<version>-<revision>_<arch>.deb (the tool
# and the agent server) and build/onsetra_<version>-<revision>_<arch>.deb (the
# desktop program).
package: deps-check build
	cd build && cpack -G DEB

# Their tests: lintian, an install into a minimal Debian root.
package-test: deps-check build
	ctest --preset default -j $$(nproc) -L package

# The Windows tools and desktop program, cross-built with mingw-w64
# (build-windows/), and the release archive build-windows/tool/onsetra-<version>-windows-x64.zip.
windows-deps:
	bash scripts/install-deps.sh --windows
	bash scripts/windows/build-deps.sh build-windows/deps

windows: windows-deps
	cmake --preset windows-x64
	cmake --build --preset windows-x64 -j 2

# Their tests under Wine, with the comparison against the Linux tool.
windows-test: windows build
	ctest --preset windows-x64 -j 2

# The release in dist/: the two Debian packages, the Windows archive, and from
# the fully static build (build-static/) the portable Linux archive
# onsetra-<version>-linux-x64.tar.gz and the MCP Bundle onsetra-<version>.mcpb,
# which carries the Linux and the Windows agent server.
dist: package windows
	cmake --preset static
	cmake --build --preset static -j 2
	cmake --build --preset static --target dist

# Their tests: the Linux archive, the bundle's two entries started as a host
# starts them (the Windows one under Wine), the static programs in a Debian 11
# root against the default build.
dist-test: dist
	ctest --preset static -j 2

# Installs only what running needs, builds the program without its tests and
# starts it; on a machine without a display use build/onsetra-cli instead (see
# the README).
run: deps-run
	cmake --preset run
	cmake --build build --target onsetra onsetra-cli onsetra-mcp -j $$(nproc)
	./build/onsetra

clean:
	rm -rf build build-* dist
