# make test   install what is missing, build with AddressSanitizer and UBSan, run every test, then
#             make tsan
# make tsan   build the concurrency tests with ThreadSanitizer in build/tsan and run them
# make build  optimised build in build/release
# make run    optimised build of the program, a demo phone in build/demo-phone (written once), and
#             the program on it
# make bench  optimised build of the programs under bench/

JOBS ?= $(shell nproc)
CMAKE_GENERATOR ?= Ninja

.PHONY: deps test tsan build run bench clean

deps:
	@scripts/install-deps

test: deps
	cmake -S . -B build/asan -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUILLOMAR_SANITIZE=address
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 300
	@$(MAKE) --no-print-directory tsan

# Only what the tests labelled "concurrency" need is built. Races inside libraries we do not build
# are suppressed in tests/support/tsan.supp, never ours.
tsan: deps
	cmake -S . -B build/tsan -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DQUILLOMAR_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS) --target concurrency_test_programs
	cd build/tsan && TSAN_OPTIONS=second_deadlock_stack=1:suppressions=$(CURDIR)/tests/support/tsan.supp \
		ctest -L concurrency --output-on-failure -j $(JOBS) --timeout 300

build: deps
	cmake -S . -B build/release -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)

# The demo phone is written into a temporary folder and moved into place only when complete.
run: deps
	cmake -S . -B build/release -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS) --target quillomar quillomar_icons
	@if [ ! -d build/demo-phone ]; then \
		rm -rf build/demo-phone.partial && \
		scripts/make-demo-phone build/demo-phone.partial >/dev/null && \
		mv build/demo-phone.partial build/demo-phone && \
		echo "Demo phone written to build/demo-phone"; \
	fi
	build/release/app/screens/quillomar --fixture build/demo-phone

bench: deps
	cmake -S . -B build/release -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQUILLOMAR_BENCH=ON
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build
