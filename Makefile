# Thin wrapper around CMake.
#   make demo   build sjgrep and search the Shift-JIS samples
#   make test   build and run every test, plain and under ASan+UBSan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-asan demo test test-plain test-asan clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSJGREP_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

demo: build
	./build/sjgrep -?

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd build-asan && ctest --output-on-failure -j $(JOBS)

test: test-plain test-asan

clean:
	rm -rf build build-asan
