# Everything a fresh Debian or Ubuntu machine needs: `make run`, `make test`, `make bench`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFYLEX_WERROR=ON
# The second run of the tests, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD_DIR ?= $(BUILD_DIR)-sanitize
# A sanitizer report ends the test that meets it; leaks inside the third-party libraries that the
# window tests load are suppressed (tests/lsan.supp names them).
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
# The fuzz targets, built with clang++ and libFuzzer; `make fuzz` runs each for FUZZ_SECONDS, `make
# test` for FUZZ_TEST_SECONDS.
FUZZ_BUILD_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 300
FUZZ_TEST_SECONDS ?= 20

.PHONY: all deps bench-deps configure build run test test-sanitized fuzz bench install package \
        package-check clean

all: build

deps:
	@scripts/install-deps.sh

bench-deps:
	@scripts/install-deps.sh --bench

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the viewer in samples/, so that File|Open shows the sample listings. Without a display it
# says so and how to run it on a virtual screen.
VIEWER = $(abspath $(BUILD_DIR))/ui/fylex
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2; \
	  echo "Run the viewer on a virtual X screen with:" >&2; \
	  echo "  cd samples && xvfb-run -a -s '-screen 0 1280x1024x24' $(VIEWER)" >&2; \
	  exit 1; \
	fi
	cd samples && $(VIEWER)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitized
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

test-sanitized: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) $(CMAKE_FLAGS) -DFYLEX_SANITIZE=ON -DFYLEX_BENCHMARKS=OFF
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DFYLEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

bench: bench-deps build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target fylex_benchmarks
	$(BUILD_DIR)/bench/fylex_benchmarks
	$(BUILD_DIR)/bench/fylex_list_paint_benchmarks
	bench/compare.sh $(BUILD_DIR)
	bench/responsiveness.sh $(BUILD_DIR)

# Installs the programs, the desktop entry, the icon, the manual pages and the read-me under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The Debian package fylex_<version>_amd64.deb, built by CPack in the build folder and copied here.
package: build
	cd $(BUILD_DIR) && cpack -G DEB
	cp $(BUILD_DIR)/fylex_*_amd64.deb .

# The package built afresh and checked: its files, its computed dependencies and lintian.
package-check: build
	tests/install/install_checks.sh package $(BUILD_DIR) $(BUILD_DIR)/package-check $(CURDIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_BUILD_DIR) $(FUZZ_BUILD_DIR)
