#!/usr/bin/env bash
# Cost of the menu of a logged-in user with 20,000 session files in the
# session folder (a busy portal within the 12 hours a session file is kept),
# next to the floor program, the same menu with an empty folder, and the
# menu when the folder is purged at every request.
# Usage: bench/sessions.sh [BUILDDIR]   (an optimised build; ./run.sh makes build/)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build}"
site="$(install/mksite "$work/site" --build "$build")"
prog="$site/cgi-bin/varuvaro"
export REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 GATEWAY_INTERFACE=CGI/1.1
sesion() {
  QUERY_STRING="ACCION=MENU&USR=drapena&PWD=pena2024" "$prog" | grep -o 'name="SESIONID" value="[^"]*"' | head -n1 | sed 's/.*value="//; s/"$//'
}
id="$(sesion)"
menu="QUERY_STRING='ACCION=MENU&SESIONID=$id' $prog > /dev/null"
hyperfine --warmup 5 --runs "${RUNS:-100}" -n floor "$work/floor" -n "menu, empty folder" "$menu" \
  --export-markdown "$work/vacia.md" >/dev/null
for i in $(seq 1 20000); do printf 'USR=U%d\r\nFECHA=20261215\r\nHORA=080000\r\nTUSR=0\r\n' "$i" > "$site/sesion/20261215080000_U${i}_X.AUTH"; done
hyperfine --warmup 5 --runs "${RUNS:-100}" -n "menu, 20,000 session files" "$menu" \
  --export-markdown "$work/llena.md" >/dev/null
# The same with the purge due at every request (its stamp removed before each
# run): what every request paid when the folder was scanned each time.
hyperfine --warmup 5 --runs "${RUNS:-100}" --prepare "rm -f $site/sesion/.purga" \
  -n "menu, 20,000 session files, purge every request" "$menu" \
  --export-markdown "$work/purga.md" >/dev/null
cat "$work/vacia.md"; tail -n 1 "$work/llena.md"; tail -n 1 "$work/purga.md"
