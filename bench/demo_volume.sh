#!/usr/bin/env bash
# Load time of the benchmark volume (N analyses with M results each) into
# SQLite and, when a PostgreSQL server is given, into PostgreSQL.
#   bench/demo_volume.sh [N M] [PGSERVER]
# PGSERVER is a libpq connection without dbname, e.g.
# "host=127.0.0.1 port=55432 user=postgres"; the database is dropped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-100000}; m=${2:-20}; pg=${3:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "== generador ($n analisis x $m resultados)"
/usr/bin/time -f "   %e s, CPU %U+%S s" /usr/bin/python3 install/demo/gendemo.py --db sqlite \
  --volumen "$n" "$m" --salida /dev/null

echo "== SQLite"
/usr/bin/time -f "   %e s, CPU %U+%S s" install/mkdb.sh sqlite "$tmp/vol.db" --volume "$n" "$m" 2>&1 | grep -v PASO | grep -v varuvaro-admin
ls -l "$tmp/vol.db" | awk '{printf "   %.0f MB\n", $5/1048576}'

if [ -n "$pg" ]; then
  db="vvbench$$"
  echo "== PostgreSQL"
  /usr/bin/time -f "   %e s, CPU %U+%S s" install/mkdb.sh postgresql "$pg dbname=$db" --crear --volume "$n" "$m" 2>&1 | grep -v PASO | grep -v varuvaro-admin
  psql -X -q "$pg dbname=postgres" -c "DROP DATABASE $db"
fi
