# Quick start: `make run` and `make test` install what is missing, build and go.
.PHONY: deps configure build test run clean sanitize-test fuzz package format-check lint windows windows-deps windows-test dist dist-test
FUZZ_SECONDS ?= 60

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake --preset default

build: configure
	cmake --build --preset default -j $$(nproc)

test: build
	$(MAKE) format-check lint
	ctest --preset default -j $$(nproc)
	$(MAKE) sanitize-test fuzz FUZZ_SECONDS=60
	$(MAKE) windows-test
	$(MAKE) dist-test

# Fails when any C++ file differs from what clang-format (.clang-format) makes
# of it; the same LLVM version as the linter's clang-tidy.
format-check: deps
	git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' \
	  'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' | xargs clang-format-16 --dry-run -Werror

# clang-tidy (.clang-tidy) over every C++ source of src/, tests/, bench/ and fuzz/.
lint: deps
	bash scripts/lint.sh

# The unit tests once more under ASan and UBSan (no browser or display tests).
sanitize-test: deps
	cmake --preset sanitize && cmake --build --preset sanitize -j 2
	ctest --preset sanitize -j 2 -LE 'ui|desktop' -E page_in_browser

# libFuzzer on the pipeline, the command dispatch and the MCP session,
# FUZZ_SECONDS for all three together; fails on any finding.
fuzz: deps
	bash fuzz/run-fuzzer.sh $(FUZZ_SECONDS)

# The Debian packages: build/onsetra-cli_<version>-<revision>_<arch>.deb (the tool
# and the agent server) and build/onsetra_<version>-<revision>_<arch>.deb (the
# desktop program).
package: build
	cd build && cpack -G DEB

# The Windows tools, cross-built with mingw-w64 (build-windows/), and the
# release archive build-windows/tool/onsetra-<version>-windows-x64.zip.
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

# Starts the desktop program; on a machine without a display use
# build/onsetra-cli instead (see the README).
run: build
	./build/onsetra

clean:
	rm -rf build build-* dist
