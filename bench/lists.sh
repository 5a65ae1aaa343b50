#!/usr/bin/env bash
# Cost of the analysis list pages (each one also writes the list's CSV file)
# for the demo doctor DRAPENA, who has 5,000 analyses in a laboratory of
# 100,000 analyses and 2,000,000 results, on SQLite and on PostgreSQL, beside
# the ODBC floor (a process that connects through the same driver and runs
# one query): every list is given as its ratio to that floor, in wall time
# and in CPU time (user + system), from paired runs in one hyperfine call.
#   bench/lists.sh [BUILDDIR] [N M]     (N analyses with M results each)
# Needs an optimised build (made in BUILDDIR, default build-rel, when missing)
# and, for PostgreSQL, the server binaries that tests/pg/start.sh uses.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. bench/comun.sh
prepara_bench "${1:-build-rel}"
n=${2:-100000}; m=${3:-20}
pg_root=""
cleanup() {
  [ -z "$pg_root" ] || VV_PG_ROOT="$pg_root" tests/pg/stop.sh >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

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

# The list requests measured: name, then the query after the session.
listas() {
  local hoy hace1y
  hoy=$(date +%Y%m%d); hace1y=$(date -d '-1 year' +%Y%m%d)
  cat <<LISTAS
un analisis (N)|SID=3000
un ano por fecha (F, 300)|FECHA=$hace1y&HASTA=$hoy
ultimos 30 dias (M, T)|DIAS=30&ESTADO=T
por servicio, pag. 1 (D, 20)|DEMOS=CEX
por servicio, pag. 3 (D, 20)|DEMOS=CEX&DESDE=40
LISTAS
}

run_bench() {  # NAME SITE CONNSTRING
  local name=$1 site=$2 conn=$3 sid etiqueta q
  sid=$(login "$site")
  [ -n "$sid" ] || { echo "lists.sh: no se pudo entrar como DRAPENA en $name" >&2; exit 1; }
  "$work/floor_odbc" "$conn" >/dev/null || { echo "lists.sh: el suelo ODBC no conecta en $name" >&2; exit 1; }
  /usr/bin/time -o "$work/time" -f "%M" "$work/floor_odbc" "$conn" >/dev/null
  local suelo_kb; suelo_kb=$(cat "$work/time")
  printf '   %-30s pico %6s KB\n' "suelo ODBC" "$suelo_kb"
  # One warm request fills the caches and shows what each list holds, its
  # peak memory, the peak above the floor's less the page's own size (the
  # goal keeps it under 8 MB) and its page faults.
  local args=(-n "floor ODBC" "env $work/floor_odbc '$conn'")
  while IFS='|' read -r etiqueta q; do
    rm -f "$site/cgi-bin/pdf/"*.csv
    (cd "$site/cgi-bin" && REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1 \
      QUERY_STRING="ACCION=LISTA&SESIONID=$sid&$q" /usr/bin/time -o "$work/time" -f "%M %R" \
      ./varuvaro) >"$work/out.html"
    local csv filas bytes kb fallos
    csv=$(ls -t "$site/cgi-bin/pdf/"*.csv | head -n1)
    filas=$(($(wc -l <"$csv") - 1)); bytes=$(wc -c <"$work/out.html")
    read -r kb fallos <"$work/time"
    printf '   %-30s %5s filas, %8s bytes, pico %6s KB (%+6d KB sobre suelo+pagina), %s fallos\n' \
      "$etiqueta" "$filas" "$bytes" "$kb" "$((kb - suelo_kb - bytes / 1024))" "$fallos"
    args+=(-n "$name: $etiqueta" "env QUERY_STRING=ACCION=LISTA&SESIONID=$sid&$q ./varuvaro")
  done < <(listas)
  cd "$site/cgi-bin"
  export REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1
  hyperfine -N --warmup 3 --runs "${RUNS:-30}" "${args[@]}" \
    --export-markdown "$work/$name.md" --export-json "$work/$name.json" >/dev/null
  cat "$work/$name.md"
  # Ratios to the floor: the wall time of a busy machine also counts the
  # waits for the processor, so the CPU time of the process is given too.
  /usr/bin/python3 -c 'import json,sys
r = json.load(open(sys.argv[1]))["results"]
cpu = lambda x: 1000 * (x["user"] + x["system"])
f = r[0]
print("   %-42s %8s %8s %8s %8s" % ("", "ms", "x suelo", "CPU ms", "x suelo"))
for x in r:
    print("   %-42s %8.1f %8.2f %8.1f %8.2f" % (x["command"][:42], 1000 * x["mean"], x["mean"] / f["mean"], cpu(x), cpu(x) / cpu(f)))' "$work/$name.json"
  cd "$root"
}

echo "== SQLite ($n analisis x $m resultados)"
sq="$(install/mksite "$work/sqlite" --build "$build" 2>/dev/null)"
install/mkdb.sh sqlite "$sq/data/lab.db" --volume "$n" "$m" >/dev/null 2>&1
set_key "$sq" sqlite3 -bail "$sq/data/lab.db"
run_bench sqlite "$sq" "$(floor_base "$sq")"

if [ -x "${PGBIN:-/usr/lib/postgresql/15/bin}/initdb" ] && [ -z "${SOLO_SQLITE:-}" ]; then
  echo "== PostgreSQL ($n analisis x $m resultados)"
  sitio_pg_volumen "$work/pg" vvlistas "$build" "$n" "$m"
  set_key "$pg" env PGCLIENTENCODING=WIN1252 psql -X -q -v ON_ERROR_STOP=1 "$pg_conn"
  # The site keeps its database account in Tarvo.cft; the floor is given it
  # (the test server trusts the account postgres without a password).
  run_bench postgresql "$pg" "$(floor_base "$pg");UID=postgres;PWD="
fi
