#!/usr/bin/env bash
# Cost of the analysis list pages (each one also writes the list's CSV file)
# for the demo doctor DRAPENA, who has 5,000 analyses in a laboratory of
# 100,000 analyses and 2,000,000 results, on SQLite and on PostgreSQL, next to
# a trivial CGI program as the floor.
#   bench/lists.sh [BUILDDIR] [N M]     (N analyses with M results each)
# Needs an optimised build (made in BUILDDIR, default build-rel, when missing)
# and, for PostgreSQL, the server binaries that tests/pg/start.sh uses.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-build-rel}"
n=${2:-100000}; m=${3:-20}
command -v hyperfine >/dev/null || install/deps.sh test
if [ ! -x "$build/varuvaro" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
  ninja -C "$build" varuvaro varuvaro-admin
fi
work="$(mktemp -d /tmp/vvbench.XXXXXX)"
pg_root=""
cleanup() {
  [ -z "$pg_root" ] || VV_PG_ROOT="$pg_root" tests/pg/stop.sh >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/floor" bench/floor.c

# Stored key of DRAPENA's demo password, written into the site's database.
set_key() {  # SITE SQL-RUNNER...
  local site=$1; shift
  local key
  key="$("$site/cgi-bin/varuvaro-admin" --site "$site/cgi-bin" clave DRAPENA pena2024 | sed "s/'/''/g")"
  printf "UPDATE WEBUSR SET CLAVE='%s' WHERE CODIGO='DRAPENA';\n" "$key" | "$@"
}

login() {  # SITE -> session identifier
  (cd "$1/cgi-bin" && REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1 \
    QUERY_STRING='ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' ./varuvaro) |
    sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1
}

run_bench() {  # NAME SITE
  local name=$1 site=$2 sid hoy hace1y
  sid=$(login "$site")
  [ -n "$sid" ] || { echo "lists.sh: no se pudo entrar como DRAPENA en $name" >&2; exit 1; }
  hoy=$(date +%Y%m%d); hace1y=$(date -d '-1 year' +%Y%m%d)
  # One warm request fills the caches and shows what each list holds, its
  # peak memory and its page faults.
  for q in "SID=3000" "FECHA=$hace1y&HASTA=$hoy" "DIAS=30&ESTADO=T" "DEMOS=CEX"; do
    (cd "$site/cgi-bin" && REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1 \
      QUERY_STRING="ACCION=LISTA&SESIONID=$sid&$q" /usr/bin/time -o "$work/time" -f "%M KB, %R fallos de pagina" \
      ./varuvaro) >"$work/out.html"
    csv=$(ls -t "$site/cgi-bin/pdf/"*.csv | head -n1)
    printf '   %-28s %6s filas de CSV, %7s bytes de HTML, pico %s\n' "$q" "$(($(wc -l <"$csv") - 1))" \
      "$(wc -c <"$work/out.html")" "$(cat "$work/time")"
  done
  cd "$site/cgi-bin"
  export REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1
  hyperfine -N --warmup 3 --runs "${RUNS:-30}" \
    -n "floor" "$work/floor" \
    -n "$name: un analisis (N)" "env QUERY_STRING=ACCION=LISTA&SESIONID=$sid&SID=3000 ./varuvaro" \
    -n "$name: un ano por fecha (F, 300)" "env QUERY_STRING=ACCION=LISTA&SESIONID=$sid&FECHA=$hace1y&HASTA=$hoy ./varuvaro" \
    -n "$name: ultimos 30 dias (M)" "env QUERY_STRING=ACCION=LISTA&SESIONID=$sid&DIAS=30&ESTADO=T ./varuvaro" \
    -n "$name: por servicio, pag. 1 (D)" "env QUERY_STRING=ACCION=LISTA&SESIONID=$sid&DEMOS=CEX ./varuvaro" \
    --export-markdown "$work/$name.md" --export-json "$work/$name.json" >/dev/null
  cat "$work/$name.md"
  # CPU time of the process itself (user + system): on a busy machine the wall
  # time above also counts the waits for the processor.
  /usr/bin/python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("   %-40s CPU %6.1f ms" % (r["command"][:40] if r["command"].startswith("floor") else r.get("command_name", r["command"])[:40], 1000 * (r["user"] + r["system"])))' "$work/$name.json"
  cd "$root"
}

echo "== SQLite ($n analisis x $m resultados)"
sq="$(install/mksite "$work/sqlite" --build "$build" 2>/dev/null)"
install/mkdb.sh sqlite "$sq/data/lab.db" --volume "$n" "$m" >/dev/null 2>&1
set_key "$sq" sqlite3 -bail "$sq/data/lab.db"
run_bench sqlite "$sq"

if [ -x "${PGBIN:-/usr/lib/postgresql/15/bin}/initdb" ]; then
  echo "== PostgreSQL ($n analisis x $m resultados)"
  eval "$(tests/pg/start.sh)"
  pg_root=$VV_PG_ROOT
  conn="host=127.0.0.1 port=$VV_PG_PORT user=postgres dbname=vvlistas"
  pg="$(install/mksite "$work/pg" --build "$build" --postgres "$conn" --crear-pg 2>/dev/null)"
  psql -X -q "host=127.0.0.1 port=$VV_PG_PORT user=postgres dbname=postgres" -c "DROP DATABASE vvlistas" >/dev/null
  install/mkdb.sh postgresql "$conn" --crear --volume "$n" "$m" >/dev/null 2>&1
  set_key "$pg" env PGCLIENTENCODING=WIN1252 psql -X -q -v ON_ERROR_STOP=1 "$conn"
  run_bench postgresql "$pg"
fi
