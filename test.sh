#!/usr/bin/env bash
# Builds the program and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, the end-to-end ones included.
set -euo pipefail
cd "$(dirname "$0")"
install/deps.sh test

BUILD=build-test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVV_SANITIZE=ON -DVV_TESTS=ON >/dev/null
ninja -C "$BUILD"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir "$BUILD" --output-on-failure -j2 || status=$?
exit $status
