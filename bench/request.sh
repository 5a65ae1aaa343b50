#!/usr/bin/env bash
# Whole-request cost of the login page on the demo site (process start to
# answer), next to a trivial CGI program as the floor.
# Usage: bench/request.sh [BUILDDIR]   (an optimised build; ./run.sh makes build/)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build}"
site="$(install/mksite "$work/site" --build "$build")"
export REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 GATEWAY_INTERFACE=CGI/1.1 QUERY_STRING=
hyperfine -N --warmup 20 --runs "${RUNS:-300}" \
  -n floor "$work/floor" \
  -n "login page" "$site/cgi-bin/varuvaro" \
  --export-markdown "$work/result.md" >/dev/null
cat "$work/result.md"
