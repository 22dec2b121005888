# The front door over CMake. `make run` and `make test` install what they
# need, configure and build before they run.
BUILD   ?= build
RELEASE := $(BUILD)/release
ASAN    := $(BUILD)/asan
SAMPLE_URL ?= https://coastal-review.example/essays/skerryvore

.PHONY: all deps build run test bench format clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=ON >/dev/null
	@cmake --build $(RELEASE)

# The main job: until the tablet program exists, the page tool on the sample page.
run: build
	$(RELEASE)/tools/pagedump/pagedump --url $(SAMPLE_URL) samples/article.html

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOLVANE_SANITIZE=ON -DTOLVANE_TESTS=ON -DTOLVANE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN)
	ctest --test-dir $(ASAN) --output-on-failure -j $$(nproc)

bench: build
	$(RELEASE)/bench/reduce_bench
	$(RELEASE)/bench/rotate_bench
	$(RELEASE)/bench/display_bench
	$(RELEASE)/bench/layout_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
