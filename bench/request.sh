#!/usr/bin/env bash
# Whole-request cost (process start to answer) of the login page and of the
# menu of the demo doctor DRAPENA on the demo site (SQLite), in one hyperfine
# run beside two floors: a trivial CGI program, and the ODBC floor that
# connects to the same site's database and runs one query. The last lines
# give each request in ODBC floors.
# Usage: bench/request.sh [BUILDDIR]   (an optimised build; ./run.sh makes build/)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build}"
site="$(install/mksite "$work/site" --build "$build")"
export REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 GATEWAY_INTERFACE=CGI/1.1 QUERY_STRING=
sesion="$(QUERY_STRING='ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' "$site/cgi-bin/varuvaro" |
  sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1)"
[ -n "$sesion" ] || { echo "request.sh: DRAPENA no entra" >&2; exit 1; }
hyperfine -N --warmup 20 --runs "${RUNS:-300}" \
  -n floor "env $work/floor" \
  -n "ODBC floor" "env $work/floor_odbc $(floor_base "$site")" \
  -n "login page" "env QUERY_STRING= $site/cgi-bin/varuvaro" \
  -n "menu" "env QUERY_STRING=ACCION=MENU&SESIONID=$sesion $site/cgi-bin/varuvaro" \
  --export-markdown "$work/result.md" --export-json "$work/result.json" >/dev/null
cat "$work/result.md"
/usr/bin/python3 -c 'import json,sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
for n in ("login page", "menu"):
    print("%s: %.2f ODBC floors" % (n, r[n] / r["ODBC floor"]))' "$work/result.json"
