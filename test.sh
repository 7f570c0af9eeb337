#!/bin/bash
# Installs what is missing, builds Kolwerra with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-test/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLWERRA_SANITIZE=ON
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
ctest --output-on-failure -j "$(nproc)"
# Each fuzz target over its seeds and the kept crashers, then ten seconds of fuzzing (build-fuzz/).
cd .. && ./scripts/fuzz.sh --check
