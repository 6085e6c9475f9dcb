# Thin wrapper around CMake.
#   make demo   build the program alone (g++ and CMake) and search the Shift-JIS samples
#   make test   build and run every test, plain and under ASan+UBSan, and the tests of the
#               search on several threads under ThreadSanitizer (needs GoogleTest)
#   make install PREFIX=DIR   build the program alone, then install bin/sjgrep and
#               share/man/man1/sjgrep.1 in DIR (no GoogleTest needed)
#   make fuzz   run each libFuzzer target for FUZZ_SECONDS (clang)
#   make windows       cross compile build-win/sjgrep.exe and its tests (mingw-w64, -posix)
#   make test-windows  run every test of that build under wine (installs nothing)
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-asan build-tsan program demo test test-plain test-asan test-tsan install \
  clean check-gtest

all: build

# The builds with tests need GoogleTest: without it, one line says what to install. The probe
# compiles and links a program against it as CMake's build of the tests would.
GTEST_PROBE = printf '\#include <gtest/gtest.h>\nint main() { return 0; }\n' | \
  $(CXX) -x c++ - -o /dev/null -lgtest_main -lgtest -pthread >/dev/null 2>&1 && echo found
check-gtest:
	$(if $(shell $(GTEST_PROBE)),,$(error make test needs GoogleTest: apt-get install libgtest-dev))

build: check-gtest
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSJGREP_TESTS=ON
	cmake --build build -j $(JOBS)

build-asan: check-gtest
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSJGREP_SANITIZE=ON -DSJGREP_TESTS=ON
	cmake --build build-asan -j $(JOBS)

# The program alone, in a folder of its own, so that it builds without GoogleTest: what the demo
# runs and what install puts in place.
program:
	cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DSJGREP_TESTS=OFF
	cmake --build build-demo -j $(JOBS) --target sjgrep

demo: program
	sh samples/demo.sh build-demo/sjgrep

# The Dask front end's tests run under the Python that has Debian's python3-distributed (they
# are skipped, with the reason, where it is missing).
DASK_PYTHON ?= $(if $(wildcard /usr/bin/python3),/usr/bin/python3,python3)

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)
	python3 -m unittest discover -s bench -q
	SJGREP=$(CURDIR)/build/sjgrep $(DASK_PYTHON) -m unittest discover -s scale -q

test-asan: build-asan
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The program and the tests that run threads, built with ThreadSanitizer: a report in the
# program reaches its standard error, which the end-to-end tests compare, and a report in a
# test binary fails it.
TSAN_TESTS = build-tsan/tests/cli/cli_options_tests --gtest_filter='OrderedOutput.*:PartSearch.*' && \
  build-tsan/tests/cli/cli_program_tests --gtest_filter='ParallelSearch.*:Walk.*'
build-tsan: check-gtest
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSJGREP_TSAN=ON -DSJGREP_TESTS=ON
	cmake --build build-tsan -j $(JOBS) --target sjgrep cli_options_tests cli_program_tests

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_TESTS)

test: test-plain test-asan test-tsan

PREFIX ?= /usr/local
install: program
	cmake --install build-demo --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-tsan build-demo build-win

# libFuzzer targets, each run for FUZZ_SECONDS on its seed corpus (a copy, so that the corpus in
# the repository stays small).
FUZZ_SECONDS ?= 60
# A fixed seed makes a pass repeatable: the same corpus and seed try the same inputs in the
# same order, so a short pass in CI covers what a longer local pass has already tried.
FUZZ_SEED ?= 1
FUZZ_TARGETS = compile match literal literal_set scan convert
.PHONY: build-fuzz fuzz
build-fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DSJGREP_FUZZ=ON -DSJGREP_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

fuzz: build-fuzz
	@set -e; for t in $(FUZZ_TARGETS); do \
	  rm -rf build-fuzz/corpus-$$t; mkdir -p build-fuzz/corpus-$$t; \
	  cp tests/fuzz/corpus/$$t/* build-fuzz/corpus-$$t/ 2>/dev/null || true; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  ./build-fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) -max_len=4096 \
	    -timeout=10 -print_final_stats=1 -artifact_prefix=build-fuzz/ build-fuzz/corpus-$$t \
	    2>&1 | tail -n 12; \
	  test $${PIPESTATUS[0]} -eq 0; \
	done

# The Windows build: cross compiled with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix), its
# GoogleTest built from /usr/src/googletest, the tests run through wine (wine, wine64).
.PHONY: windows test-windows check-windows-tools
WIN_TOOLCHAIN = cmake/mingw-w64-x86_64.cmake
check-windows-tools:
	$(if $(shell command -v x86_64-w64-mingw32-g++-posix),,$(error make windows needs the cross compiler: apt-get install g++-mingw-w64-x86-64-posix))
	$(if $(wildcard /usr/src/googletest/CMakeLists.txt),,$(error make windows needs GoogleTest's sources: apt-get install googletest))

windows: check-windows-tools
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=$(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  -DSJGREP_TESTS=ON
	cmake --build build-win -j $(JOBS)

# The tests run with a wine prefix of their own in build-win/wine and a private ja_JP.UTF-8
# locale (compiled into build-win/locale, named by LOCPATH), which gives wine code page 932 for
# ANSI, OEM and the console. wine's services are started first with their output sent away, and
# ended afterwards: otherwise they hold ctest's pipes open. (A server already running for the
# prefix makes `wineserver -p` fail, which changes nothing.)
WIN_ENV = WINEPREFIX=$(CURDIR)/build-win/wine WINEDEBUG=-all LOCPATH=$(CURDIR)/build-win/locale \
  LC_ALL=ja_JP.UTF-8
WIN_LOCALE = build-win/locale/ja_JP.UTF-8

$(WIN_LOCALE):
	$(if $(wildcard /usr/share/i18n/locales/ja_JP),,$(error make test-windows needs the locale sources: apt-get install locales))
	mkdir -p build-win/locale
	localedef -i ja_JP -f UTF-8 $(WIN_LOCALE) || test -e $(WIN_LOCALE)/LC_CTYPE

test-windows: windows $(WIN_LOCALE)
	$(if $(shell command -v wine),,$(error make test-windows needs wine: apt-get install wine wine64))
	@set -e; mkdir -p build-win/wine; \
	  env $(WIN_ENV) wineserver -p || true; env $(WIN_ENV) wine cmd /c exit </dev/null >/dev/null 2>&1; \
	  status=0; (cd build-win && env $(WIN_ENV) ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	  env $(WIN_ENV) wineserver -k || true; exit $$status
