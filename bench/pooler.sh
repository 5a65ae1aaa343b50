#!/usr/bin/env bash
# Cost of three requests of the demo doctor DRAPENA (the login page, the menu
# and the list of one analysis) on SQLite, on PostgreSQL reached directly and
# on PostgreSQL through the site's PgBouncer (install/mksite --pooler), side by
# side: for each request the three run in one hyperfine call, next to the
# floor program, so that they meet the same load on the machine.
# Usage: bench/pooler.sh [BUILDDIR]   (an optimised build; default build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
command -v pgbouncer >/dev/null || [ -x /usr/sbin/pgbouncer ] || install/deps.sh test
prepara_bench "${1:-build-rel}"
pg_root=""
# The pooler's account passes through the work folder to its settings.
chmod o+x "$work"
sitios=()
limpia() {
  for s in "${sitios[@]}"; do [ ! -x "$s/pooler/stop" ] || "$s/pooler/stop"; done
  [ -z "$pg_root" ] || VV_PG_ROOT="$pg_root" tests/pg/stop.sh >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap limpia EXIT

eval "$(tests/pg/start.sh)"
pg_root=$VV_PG_ROOT
servidor="host=127.0.0.1 port=$VV_PG_PORT user=postgres"
sq="$(install/mksite "$work/sqlite" --build "$build" 2>/dev/null)"
pg="$(install/mksite "$work/pg" --build "$build" --postgres "$servidor dbname=vvdirecto" --crear-pg 2>/dev/null)"
sitios+=("$work/pool")
pool="$(install/mksite "$work/pool" --build "$build" --postgres "$servidor dbname=vvpooler" --crear-pg --pooler 2>/dev/null)"
"$pool/pooler/start"

export REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1
entra() {  # SITE -> session identifier of DRAPENA
  QUERY_STRING='ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' "$1/cgi-bin/varuvaro" |
    sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1
}
declare -A sid
for s in sq pg pool; do
  sid[$s]="$(entra "${!s}")"
  [ -n "${sid[$s]}" ] || { echo "pooler.sh: DRAPENA no entra en $s" >&2; exit 1; }
done
# One analysis of the doctor's, the same in the three databases (one demo).
uno="$(sqlite3 "$sq/data/lab.db" "SELECT SID FROM ADATOS WHERE DEMO1='M01' AND BAJA='3000-01-01 00:00:00' ORDER BY SID LIMIT 1")"

compara() {  # NAME QUERY (with @SID@ for the session)
  local nombre=$1 consulta=$2 args=(-n floor "env $work/floor")
  for s in sq pg pool; do
    args+=(-n "$nombre, $s" "env QUERY_STRING=${consulta//@SID@/${sid[$s]}} ${!s}/cgi-bin/varuvaro")
  done
  hyperfine -N --warmup 5 --runs "${RUNS:-60}" "${args[@]}" \
    --export-markdown "$work/$nombre.md" --export-json "$work/$nombre.json" >/dev/null
  tail -n +3 "$work/$nombre.md"
  /usr/bin/python3 -c 'import json,sys
r = {x["command"].split(", ")[-1]: x for x in json.load(open(sys.argv[1]))["results"]}
sq, pg, pool = (r[k]["mean"] for k in ("sq", "pg", "pool"))
print("|   %s: pooler/sqlite %.2fx, pooler/direct %.2fx; CPU ms sq %.1f pg %.1f pool %.1f |" % (sys.argv[2], pool / sq, pool / pg,
      *(1000 * (r[k]["user"] + r[k]["system"]) for k in ("sq", "pg", "pool"))))' "$work/$nombre.json" "$nombre"
}

echo "| Command | Mean [ms] | Min [ms] | Max [ms] | Relative |"
echo "|:---|---:|---:|---:|---:|"
compara login "ACCION="
compara menu "ACCION=MENU&SESIONID=@SID@"
compara lista "ACCION=LISTA&SESIONID=@SID@&SID=$uno"
