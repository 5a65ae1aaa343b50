#!/usr/bin/env bash
# What the shared folders cost as they fill: the menu of a logged-in user
# with N live session files in the session folder (the purge not due, and due
# at every request), one request that finds N expired session files to
# delete, and a list (which writes its CSV) with N generated files in the
# generated-files folder. A busy portal keeps every session of the last 12
# hours and every generated file of the last 3 minutes.
# Usage: bench/carpetas.sh [BUILDDIR] [N...]   (default N: 20000 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build-rel}"
[ $# -eq 0 ] || shift
tamanos=("$@")
[ ${#tamanos[@]} -gt 0 ] || tamanos=(20000 100000)
site="$(install/mksite "$work/site" --build "$build" 2>/dev/null)"
prog="$site/cgi-bin/varuvaro"
ses="$site/sesion"; gen="$site/cgi-bin/pdf"
export REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 GATEWAY_INTERFACE=CGI/1.1
id="$(QUERY_STRING="ACCION=ACCESO&USR=drapena&PWD=pena2024" "$prog" |
  sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1)"
uno="$(sqlite3 "$site/data/lab.db" "SELECT SID FROM ADATOS WHERE DEMO1='M01' ORDER BY SID LIMIT 1")"
menu="env QUERY_STRING=ACCION=MENU&SESIONID=$id $prog"
lista="env QUERY_STRING=ACCION=LISTA&SESIONID=$id&SID=$uno $prog"

# N files named like the program's own, written by one process.
llena() {  # FOLDER N PREFIX SUFFIX
  /usr/bin/python3 -c 'import sys, os
d, n, p, s = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
for i in range(n):
    with open(os.path.join(d, "%s%d%s" % (p, i, s)), "w") as f: f.write("USR=U%d\r\nFECHA=20261215\r\nHORA=080000\r\nTUSR=0\r\n" % i)' "$@"
}

hyperfine -N --warmup 5 --runs "${RUNS:-60}" -n floor "$work/floor" -n "menu, 0 sessions" "$menu" \
  -n "list, 0 generated" "$lista" --export-markdown "$work/0.md" >/dev/null
tail -n +1 "$work/0.md"
for n in "${tamanos[@]}"; do
  rm -f "$ses"/*_U*_X.AUTH; find "$gen" -name 'G*.csv' -delete
  llena "$ses" "$n" 20261215080000_U _X.AUTH
  llena "$gen" "$n" G .csv
  hyperfine -N --warmup 5 --runs "${RUNS:-60}" -n "menu, $n sessions" "$menu" \
    -n "list, $n generated" "$lista" \
    --export-markdown "$work/a.md" >/dev/null
  hyperfine --warmup 2 --runs "${RUNS_PURGA:-20}" --prepare "rm -f $ses/.purga $gen/.purga" \
    -n "menu, $n sessions + $n generated, purge due" "$menu" --export-markdown "$work/b.md" >/dev/null
  tail -n +3 "$work/a.md"; tail -n +3 "$work/b.md"
  # Every session file expired at once: the one request that deletes them.
  touch -d '13 hours ago' "$ses"/*_U*_X.AUTH 2>/dev/null || find "$ses" -name '*_U*_X.AUTH' -exec touch -d '13 hours ago' {} +
  rm -f "$ses/.purga"
  t0=$(date +%s%N); $menu >/dev/null; t1=$(date +%s%N)
  printf '| menu deleting %d expired sessions (one request) | %.1f | | | |\n' "$n" "$(( (t1 - t0) / 1000 ))e-3"
done
