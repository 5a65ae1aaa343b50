#!/usr/bin/env bash
# Whole-request cost of the login page on the demo site (process start to
# answer), next to a trivial CGI program as the floor.
# Usage: bench/request.sh [BUILDDIR]   (an optimised build; ./run.sh makes build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
command -v hyperfine >/dev/null || install/deps.sh test
if [ ! -x "$build/varuvaro" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
  ninja -C "$build" varuvaro varuvaro-admin
fi
work="$(mktemp -d /tmp/vvbench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" bench/floor.c
site="$(install/mksite "$work/site" --build "$build")"
export REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 GATEWAY_INTERFACE=CGI/1.1 QUERY_STRING=
hyperfine -N --warmup 20 --runs "${RUNS:-300}" \
  -n floor "$work/floor" \
  -n "login page" "$site/cgi-bin/varuvaro" \
  --export-markdown "$work/result.md" >/dev/null
cat "$work/result.md"
