#!/usr/bin/env bash
# Builds the program and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, the end-to-end ones
# included, against real peers on loopback (PostgreSQL, slapd), then the
# fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")"
install/deps.sh test
# axe-core for the accessibility test of the portal's pages.
if [ ! -f tests/axe/node_modules/axe-core/axe.min.js ]; then
  (cd tests/axe && npm install --no-audit --no-fund)
fi

BUILD=build-test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVV_SANITIZE=ON -DVV_TESTS=ON >/dev/null
ninja -C "$BUILD"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp

# Throw-away servers for the tests; each start script prints the environment
# the tests read, and every server is stopped on the way out, pass or fail.
stops=()
# Sites of the end-to-end tests are made once per kind here and copied for
# each test (tests/e2e/Site.cpp); the folder goes with the run.
export VV_SITIOS=$(mktemp -d /tmp/vvsitios.XXXXXX)
cleanup() {
  for s in "${stops[@]}"; do "$s" || true; done
  rm -rf "$VV_SITIOS"
}
trap cleanup EXIT
for svc in pg ldap; do
  if [ -x "tests/$svc/start.sh" ]; then
    eval "$("tests/$svc/start.sh")"
    stops+=("tests/$svc/stop.sh")
  fi
done

status=0
ctest --test-dir "$BUILD" --output-on-failure -j2 || status=$?

if [ -x tests/fuzz/run.sh ] && [ "${VV_NO_FUZZ:-}" != 1 ]; then
  tests/fuzz/run.sh || status=1
fi
exit $status
