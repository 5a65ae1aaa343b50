#!/usr/bin/env bash
# Typesetting benchmark: a 1-page and a 30-page report document through
# `varuvaro-admin html2pdf` (release build), next to the same HTML through
# weasyprint, wkhtmltopdf and headless chromium. Prints hyperfine's tables
# and the time of each tool as a multiple of ours.
# Usage: bench/typeset.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-10}
install/deps.sh bench

BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
ninja -C "$BUILD" >/dev/null  # varuvaro-admin and the reduced report fonts beside it

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
ADMIN="$PWD/$BUILD/varuvaro-admin --site $W"
CHROME_FLAGS="--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
--disable-component-update --disable-sync --user-data-dir=$W/perfil"

for n in 1 30; do
  python3 bench/informe.py "$n" "$W/informe$n.html"
  $ADMIN html2pdf "$W/informe$n.html" "$W/v$n.pdf" >/dev/null
  echo "== informe de $n pagina(s): varuvaro $(pdfinfo "$W/v$n.pdf" | awk '/^Pages/{print $2}') paginas, $(stat -c %s "$W/v$n.pdf") bytes"
  hyperfine -N -w 2 -r "$RUNS" --export-json "$W/r$n.json" \
    -n varuvaro "$ADMIN html2pdf $W/informe$n.html $W/v$n.pdf" \
    -n weasyprint "weasyprint -q $W/informe$n.html $W/w$n.pdf" \
    -n wkhtmltopdf "wkhtmltopdf -q $W/informe$n.html $W/k$n.pdf" \
    --prepare "rm -rf $W/perfil" \
    -n chromium "chromium $CHROME_FLAGS --print-to-pdf=$W/c$n.pdf file://$W/informe$n.html"
  python3 - "$W/r$n.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
base = next(x for x in r if x["command"] == "varuvaro")["mean"]
for x in r:
    print("  %-12s %9.1f ms  x%.1f" % (x["command"], x["mean"] * 1000, x["mean"] / base))
PY
done
