# Everything a fresh Debian or Ubuntu machine needs: `make run`, `make test`, `make bench`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFYLEX_WERROR=ON

.PHONY: all deps bench-deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps.sh

bench-deps:
	@scripts/install-deps.sh --bench

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Until the viewer lands: index, search and show the sample listing with zvx.
run: build
	cd samples && ../$(BUILD_DIR)/tools/zvx/zvx index --force sample-files.bbs
	cd samples && ../$(BUILD_DIR)/tools/zvx/zvx check sample-files.bbs
	cd samples && ../$(BUILD_DIR)/tools/zvx/zvx search sample-files.bbs modem
	cd samples && ../$(BUILD_DIR)/tools/zvx/zvx show sample-files.bbs 0

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: bench-deps build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target fylex_benchmarks
	$(BUILD_DIR)/bench/fylex_benchmarks
	bench/compare.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
