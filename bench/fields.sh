#!/usr/bin/env bash
# Cost of a request whose body is a flood of tiny fields, next to the floor
# program and the plain login page: a 10 MB body of empty fields (refused at
# the field cap), a body of 9,999 fields named IP with a login (just under the
# cap, copied into the request's field list), and 80,000 IP fields.
# Usage: bench/fields.sh [BUILDDIR]   (an optimised build; ./run.sh makes build/)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build}"
site="$(install/mksite "$work/site" --build "$build")"
python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
open(w + "/vacios", "w").write("a=&" * (10 * 1024 * 1024 // 3))
open(w + "/ip9999", "w").write("IP=6.6.6.6&" * 9996 + "ACCION=MENU&USR=drapena&PWD=pena2024")
open(w + "/ip80000", "w").write("IP=6.6.6.6&" * 80000 + "ACCION=MENU")
PY
prog="$site/cgi-bin/varuvaro"
export REMOTE_ADDR=127.0.0.1 GATEWAY_INTERFACE=CGI/1.1 QUERY_STRING= CONTENT_TYPE=application/x-www-form-urlencoded
post() { echo "REQUEST_METHOD=POST CONTENT_LENGTH=$(stat -c %s "$work/$1") $prog < $work/$1 > /dev/null"; }
hyperfine --warmup 3 --runs "${RUNS:-30}" \
  -n floor "$work/floor" \
  -n "login page" "REQUEST_METHOD=GET $prog > /dev/null" \
  -n "10 MB of empty fields" "$(post vacios)" \
  -n "9,999 IP fields and a login" "$(post ip9999)" \
  -n "80,000 IP fields" "$(post ip80000)" \
  --export-markdown "$work/result.md" >/dev/null
cat "$work/result.md"
