# The front door over CMake. `make run` and `make test` install what they
# need, configure and build before they run.
BUILD   ?= build
RELEASE := $(BUILD)/release
ASAN    := $(BUILD)/asan
TABLET  := $(BUILD)/tablet
DESKTOP := $(BUILD)/desktop
FUZZ    := $(BUILD)/fuzz
TSAN    := $(BUILD)/tsan
DIST    := dist/tablet
PACKAGE := $(DIST)/tolvane

.PHONY: all deps deps-run build run test tablet tablet-count renderer tsan fuzz fuzz-build bench format clean

all: build

deps:
	@scripts/install-deps

# What building and running here need, without the tests' tools.
deps-run:
	@scripts/install-deps --run

build: deps-run
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=ON >/dev/null
	@cmake --build $(RELEASE)

# The main job: the reader in the tablet simulator, shown in a browser.
run: build
	@scripts/run-simulated $(RELEASE)

# The tablet's programs: static aarch64 executables in dist/tablet/. libcurl
# and HarfBuzz are built once per machine from Debian's sources
# (scripts/build-tablet-curl, scripts/build-tablet-harfbuzz); when either is
# rebuilt into a new folder, the configuration starts afresh, as its package
# searches are kept in the cache.
tablet: deps
	@curl=$$(scripts/build-tablet-curl) && harfbuzz=$$(scripts/build-tablet-harfbuzz) && \
	  prefix="$$curl;$$harfbuzz" && \
	  cached=$$(sed -n 's/^TOLVANE_TABLET_PREFIX:[A-Z]*=//p' $(TABLET)/CMakeCache.txt 2>/dev/null); \
	  if [ -n "$$cached" ] && [ "$$cached" != "$$prefix" ]; then \
	    rm -f $(TABLET)/CMakeCache.txt; fi; \
	  cmake -S . -B $(TABLET) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake -DTOLVANE_TABLET=ON \
	    "-DTOLVANE_TABLET_PREFIX=$$prefix" >/dev/null
	@cmake --build $(TABLET)
	@mkdir -p $(DIST)
	@for p in pagedump reader; do \
	  aarch64-linux-gnu-strip -o $(DIST)/$$p $$(find $(TABLET) -type f -name $$p -perm -u+x | head -n1); \
	  echo "$(DIST)/$$p: $$(stat -c %s $(DIST)/$$p) bytes"; \
	done
	@# The launcher's folder: the program, its manifest, an icon drawn by our
	@# own drawing code (the host's pagedump), a note for the user, and the
	@# install script, which installs the folder it sits in.
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=ON >/dev/null
	@cmake --build $(RELEASE) --target pagedump
	@rm -rf $(PACKAGE) && mkdir -p $(PACKAGE)
	@cp $(DIST)/reader packaging/tablet/external.manifest.json packaging/tablet/README.txt $(PACKAGE)/
	@cp scripts/deploy $(PACKAGE)/deploy.sh
	@$(RELEASE)/tools/pagedump/pagedump --icon $(PACKAGE)/icon.png
	@# The fallback fonts for other scripts, read at start from fonts/.
	@mkdir -p $(PACKAGE)/fonts
	@fonts=$$($(RELEASE)/tools/pagedump/pagedump --fonts) && cp $$fonts $(PACKAGE)/fonts/
	@echo "$(PACKAGE)/fonts/: $$(du -sb $(PACKAGE)/fonts | cut -f1) bytes"
	@# The hyphenation patterns of the book style, read from hyphen/.
	@mkdir -p $(PACKAGE)/hyphen
	@files=$$($(RELEASE)/tools/pagedump/pagedump --hyphen) && cp $$files $(PACKAGE)/hyphen/
	@echo "$(PACKAGE)/hyphen/: $$(du -sb $(PACKAGE)/hyphen | cut -f1) bytes"
	@echo "$(PACKAGE)/: $$(du -sb $(PACKAGE) | cut -f1) bytes (target: at most 36 MB)"

# Instructions the tablet programs execute for start to first frame, opening
# the sample pages and a page turn, counted under qemu-user (PAGES=... adds
# pages of your own).
tablet-count: tablet build
	@scripts/tablet-count $(RELEASE) $(DIST) $(PAGES)

# The renderer for the user's computer (Linux x86-64): zlib and the C++
# runtime linked in statically, so it needs nothing but the C library.
renderer: deps
	@cmake -S . -B $(DESKTOP) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_RENDERER_ONLY=ON \
	  -DTOLVANE_STATIC_ZLIB=ON -DCMAKE_EXE_LINKER_FLAGS='-static-libstdc++ -static-libgcc' >/dev/null
	@cmake --build $(DESKTOP)
	@mkdir -p dist/desktop
	@strip -o dist/desktop/renderer $(DESKTOP)/src/cmd/renderer/renderer
	@needed=$$(readelf -d dist/desktop/renderer | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' '); \
	  echo "dist/desktop/renderer: $$(stat -c %s dist/desktop/renderer) bytes, needs only $$needed"; \
	  for lib in $$needed; do case $$lib in libc.so.*|libm.so.*|ld-linux*) ;; \
	    *) echo "renderer: $$lib is not part of the C library" >&2; exit 1 ;; esac; done

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the tablet's programs run under emulation in an otherwise empty root.
test: deps tablet renderer
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOLVANE_SANITIZE=ON -DTOLVANE_TESTS=ON -DTOLVANE_BENCH=OFF \
	  -DTOLVANE_TABLET_DIR=$(abspath $(DIST)) -DTOLVANE_DESKTOP_DIR=$(abspath dist/desktop) >/dev/null
	@cmake --build $(ASAN)
	ctest --test-dir $(ASAN) --output-on-failure -j $$(nproc)
	@$(MAKE) --no-print-directory fuzz FUZZ_TIME=20

# The tests of the app and the reader's shell, where the background work
# and the UI thread meet, under ThreadSanitizer.
tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOLVANE_THREAD_SANITIZE=ON -DTOLVANE_TESTS=ON -DTOLVANE_BENCH=OFF >/dev/null
	@cmake --build $(TSAN) --target app_test reader_test
	$(TSAN)/tests/app/app_test --gtest_brief=1
	$(TSAN)/tests/reader/reader_test --gtest_brief=1

# libFuzzer harnesses, built by Debian's Clang with the whole tree
# instrumented. `make fuzz` runs each for FUZZ_TIME seconds (default 600);
# `make test` runs each for 20 seconds. Findings land in build/fuzz/tests/fuzz/.
FUZZ_TIME ?= 600
fuzz-build: deps
	@CC=clang-19 CXX=clang++-19 cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF -DTOLVANE_BENCH=OFF -DTOLVANE_FUZZ_TIME=$(FUZZ_TIME) >/dev/null
	@cmake --build $(FUZZ)

fuzz: fuzz-build
	ctest --test-dir $(FUZZ) --output-on-failure -j $$(nproc)

bench: build
	$(RELEASE)/bench/reduce_bench
	$(RELEASE)/bench/rotate_bench
	$(RELEASE)/bench/display_bench
	$(RELEASE)/bench/layout_bench
	$(RELEASE)/bench/app_bench --benchmark_filter=-'BM_OpenLargePage|BM_PageWith24Pictures|BM_PictureSoak'
	$(RELEASE)/bench/hostile_bench
	$(RELEASE)/bench/feed_bench
	$(RELEASE)/bench/app_bench --benchmark_filter=BM_OpenLargePage
	$(RELEASE)/bench/app_bench --benchmark_filter=BM_PageWith24Pictures
	$(RELEASE)/bench/app_bench --benchmark_filter=BM_PictureSoak

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) dist
