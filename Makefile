# The README's commands: `make run` starts the program on the demo database, `make test` runs
# every test. Both set up what is missing first.
BUILD      ?= build
PREFIX     ?= /usr/local
ASAN_BUILD ?= build-asan
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
JOBS       ?= $(shell nproc)

.PHONY: all deps build build-asan test test-fast run install package fuzz bench format format-check clean

all: build

deps:
	@scripts/deps.sh

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/CMakeCache.txt:
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCUSTMAINT_SANITIZE=ON

build: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j$(JOBS)

build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

# The plain suite, then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build build-asan
	@ASAN_OPTIONS=detect_leaks=1 \
	 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	 scripts/run-tests.sh $(BUILD) $(ASAN_BUILD)

# The plain suite alone, for a quick round while working.
test-fast: build
	@scripts/run-tests.sh $(BUILD)

run: build
	@scripts/run-demo.sh $(CURDIR)/$(BUILD)

# The program, its tool and layouts, menu entry and icon under PREFIX (DESTDIR stages it).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/package/.
package: build
	@cpack --config $(BUILD)/CPackConfig.cmake -G DEB -B $(BUILD)/package

# The fuzz targets, built with clang in a folder of their own, each run for FUZZ_SECONDS.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 300

fuzz: deps
	@cmake -S fuzz -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@fuzz/run.sh $(FUZZ_BUILD)/bin $(FUZZ_BUILD)/work $(FUZZ_SECONDS)

# Benchmarks beside their peers (docs/performance.md); not part of `make test`. BENCH_ARGS
# passes options to the runner, e.g. BENCH_ARGS="--runs 3" or BENCH_ARGS="--only startup,fetch".
BENCH_ARGS ?=

# Configured again first: packages that `make deps` just installed are found.
bench: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build $(BUILD) --target benchmarks -j$(JOBS)
	@python3 bench/run-bench.py $(BUILD) $(BENCH_ARGS)

# The sources in the house style of .clang-format. Not part of `make test`: a layout the
# formatter would write otherwise is no fault of the program.
CLANG_FORMAT ?= clang-format-19
FORMAT_FILES  = $(shell find src tools tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

format: format-tool
	@$(CLANG_FORMAT) -i $(FORMAT_FILES)

# Changes nothing; names each file and line the formatter would change and fails when there is one.
format-check: format-tool
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_FILES)

.PHONY: format-tool
# Another major version lays out the same options differently, so only 19 will do.
format-tool:
	@$(CLANG_FORMAT) --version 2>/dev/null | grep -q 'version 19\.' || { \
	  echo "make format needs clang-format 19 ($(CLANG_FORMAT) is missing or another version);" \
	       "as root run: apt-get install --no-install-recommends clang-format-19" >&2; \
	  exit 1; }

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
