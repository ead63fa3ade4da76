# make test   install what is missing, build with AddressSanitizer and UBSan, run every test
# make build  optimised build in build/release
# make bench  optimised build of the programs under bench/

JOBS ?= $(shell nproc)
CMAKE_GENERATOR ?= Ninja

.PHONY: deps test build bench clean

deps:
	@scripts/install-deps

test: deps
	cmake -S . -B build/asan -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUILLOMAR_SANITIZE=address
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 300

build: deps
	cmake -S . -B build/release -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

bench: deps
	cmake -S . -B build/release -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUILLOMAR_BENCH=ON
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build
