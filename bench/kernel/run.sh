#!/usr/bin/env bash
# Benchmark of the kernel's LeeAnalisis on a database of 100,000 analyses
# with 20 results each (2,000,000 results) plus one analysis of 60 results,
# on SQLite and, when a PostgreSQL server is given, on PostgreSQL.
#   bench/kernel/run.sh [N M] [PGSERVER]
# PGSERVER: libpq connection without dbname ("host=127.0.0.1 port=55432
# user=postgres"); the benchmark database is dropped afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
n=${1:-100000}; m=${2:-20}; pg=${3:-}
BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_TESTS=OFF >/dev/null
nice ninja -C "$BUILD" vvcore >/dev/null
g++ -std=c++20 -O2 -I. bench/kernel/LeeAnalisis_bench.cpp "$BUILD/libvvcore.a" -lodbc -lcrypto -lz \
  -o "$BUILD/LeeAnalisis_bench"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
site() {  # DIR BASE
  mkdir -p "$1"
  printf "base=%s\r\nT3000='3000-01-01 00:00:00'\r\nformato=yyyy-mm-dd hh:nn:ss\r\nglobal=GLOBAL\r\n" "$2" >"$1/nucleus.ini"
}

echo "== SQLite: $n analisis x $m resultados"
install/mkdb.sh sqlite "$tmp/vol.db" --volume "$n" "$m" 2>&1 | grep 'creada' || true
site "$tmp/sqlite" "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=$tmp/vol.db"
"$BUILD/LeeAnalisis_bench" "$tmp/sqlite/" 500 50

if [ -n "$pg" ]; then
  db="vvbench$$"
  echo "== PostgreSQL: $n analisis x $m resultados"
  install/mkdb.sh postgresql "$pg dbname=$db" --crear --volume "$n" "$m" 2>&1 | grep 'creada' || true
  host=$(sed -n 's/.*host=\([^ ]*\).*/\1/p' <<<"$pg"); port=$(sed -n 's/.*port=\([^ ]*\).*/\1/p' <<<"$pg")
  user=$(sed -n 's/.*user=\([^ ]*\).*/\1/p' <<<"$pg")
  site "$tmp/pg" "DRIVER={PostgreSQL ANSI};Server=$host;Port=$port;Database=$db;ConnSettings=SET client_encoding TO 'WIN1252'"
  # The user reaches the kernel through its credentials file.
  nice ninja -C "$BUILD" varuvaro-admin >/dev/null
  printf 'USR=%s\r\nPWD=%s\r\n' "$user" "${PGPASSWORD:-x}" |
    "$BUILD/varuvaro-admin" --site "$tmp/pg/" cifra "$tmp/pg/Tarvo.cft" >/dev/null
  "$BUILD/LeeAnalisis_bench" "$tmp/pg/" 500 50
  psql -X -q "$pg dbname=postgres" -c "DROP DATABASE $db"
fi
