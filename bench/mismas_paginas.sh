#!/usr/bin/env bash
# Proves that a faster program writes the very same list pages: a table of
# list and monitor requests is answered by a reference program (the
# one before the change) and by the program of BUILDDIR in the same site,
# same session and same day, on the demo database and on the benchmark
# volume; the answers (head and body) and the list's CSV must match byte
# for byte.
#   bench/mismas_paginas.sh REFERENCIA [BUILDDIR] [N M]
# REFERENCIA is a `varuvaro` program built from the earlier source. Where the
# PostgreSQL server binaries are installed (those tests/pg/start.sh uses),
# the volume is also compared on a PostgreSQL database (N/5 analyses; none
# with SOLO_SQLITE=1).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
ref="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="${2:-build-rel}"
n=${3:-100000}; m=${4:-20}
[ -x "$ref" ] || { echo "mismas_paginas.sh: no existe el programa de referencia $ref" >&2; exit 2; }
[ -x "$build/varuvaro" ] || { echo "mismas_paginas.sh: compile $build primero" >&2; exit 2; }
work="$(mktemp -d /tmp/vvmismas.XXXXXX)"
pg_root=""
cleanup() {
  [ -z "$pg_root" ] || VV_PG_ROOT="$pg_root" tests/pg/stop.sh >/dev/null 2>&1 || true
  # VV_GUARDA=1 keeps the answers for a look.
  [ -n "${VV_GUARDA:-}" ] && echo "respuestas en $work" || rm -rf "$work"
}
trap cleanup EXIT
fallos=0

pide() {  # SITE QUERY -> answer on stdout
  (cd "$1/cgi-bin" && REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1 \
    QUERY_STRING="$2" ./varuvaro)
}

entra() {  # SITE USER PASSWORD -> session identifier
  pide "$1" "ACCION=ACCESO&USR=$2&PWD=$3" | sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1
}

# The requests of one user: every list mode, paging, the monitor and
# the patient's report list (the menu shows the hour: left out).
peticiones() {
  local hoy hace1y hace90
  hoy=$(date +%Y%m%d); hace1y=$(date -d '-1 year' +%Y%m%d); hace90=$(date -d '-90 days' +%Y%m%d)
  cat <<EOF
ACCION=LISTA&SID=3000
ACCION=LISTA&SID=3000&FECHA=$hoy
ACCION=LISTA&FECHA=$hace1y&HASTA=$hoy
ACCION=LISTA&FECHA=$hace90&HASTA=$hoy&ESTADO=T
ACCION=LISTA&DIAS=30&ESTADO=T
ACCION=LISTA&DIAS=7
ACCION=LISTA&DIAS=3650&ESTADO=T
ACCION=LISTA
ACCION=LISTA&DEMOS=CEX
ACCION=LISTA&DEMOS=CEX&DESDE=20
ACCION=LISTA&DEMOS=CEX&DESDE=35
ACCION=LISTA&DEMOS=CEX&DESDE=100000
ACCION=LISTA&DEMOS=URG
ACCION=LISTA&DEMOS=NADA
ACCION=LISTA&PID=100006
ACCION=LISTA&PID=100007&MAXANALISIS=3
ACCION=LISTA&PID=100008
ACCION=LISTA&NOMBRE=GARCIA
ACCION=LISTA&NOMBRE=MARTINEZ%20L
ACCION=LISTANOMBRE&NOMBRE=PEREZ
ACCION=MONITOR
ACCION=ESTADO&PID=100006
EOF
}

# Answers every request of USER with the program now in SITE into DIR.
responde() {  # SITE SID DIR
  mkdir -p "$3"
  local i=0 q csv
  while read -r q; do
    i=$((i + 1))
    pide "$1" "$q&SESIONID=$2" >"$3/$i.html" || true
    printf '%s\n' "$q" >"$3/$i.peticion"
    csv=$(ls -t "$1/cgi-bin/pdf/"*.csv 2>/dev/null | head -n1 || true)
    if [ -n "$csv" ]; then cp "$csv" "$3/$i.csv"; rm -f "$1"/cgi-bin/pdf/*.csv; fi
  done < <(peticiones)
}

compara() {  # NAME SITE USER PASSWORD...
  local name=$1 site=$2; shift 2
  while [ $# -ge 2 ]; do
    local usr=$1 pwd=$2 sid
    shift 2
    install -m 0755 "$ref" "$site/cgi-bin/varuvaro"
    sid=$(entra "$site" "$usr" "$pwd")
    [ -n "$sid" ] || { echo "mismas_paginas.sh: $usr no entra en $name" >&2; exit 2; }
    responde "$site" "$sid" "$work/$name-$usr-antes"
    install -m 0755 "$build/varuvaro" "$site/cgi-bin/varuvaro"
    responde "$site" "$sid" "$work/$name-$usr-ahora"
    local f total=0 iguales=0
    for f in "$work/$name-$usr-antes"/*.html "$work/$name-$usr-antes"/*.csv; do
      [ -e "$f" ] || continue
      total=$((total + 1))
      local g="$work/$name-$usr-ahora/$(basename "$f")"
      if cmp -s "$f" "$g"; then
        iguales=$((iguales + 1))
      else
        fallos=$((fallos + 1))
        echo "DISTINTO $name $usr $(cat "${f%.*}.peticion") ($(basename "$f"): $(wc -c <"$f") / $(wc -c <"$g" 2>/dev/null || echo 0) bytes)"
        diff -a "$f" "$g" | head -n 4 | cut -c1-300 || true
      fi
    done
    echo "   $name $usr: $iguales de $total respuestas iguales"
  done
}

echo "== demo"
demo="$(install/mksite "$work/demo" --build "$build" --rondas-demo 1000 2>/dev/null)"
compara demo "$demo" DRAPENA pena2024 DRLOPEZ lopez2024 DRIBANEZ ibanez2024 C01USR centro2024 ADMIN demo-admin

echo "== volumen ($n analisis x $m resultados)"
vol="$(install/mksite "$work/vol" --build "$build" --rondas-demo 1000 2>/dev/null)"
install/mkdb.sh sqlite "$vol/data/lab.db" --volume "$n" "$m" >/dev/null 2>&1
for par in "DRAPENA pena2024" "DRLOPEZ lopez2024"; do
  set -- $par
  key="$("$vol/cgi-bin/varuvaro-admin" --site "$vol/cgi-bin" clave "$1" "$2" --rondas 1000 | sed "s/'/''/g")"
  printf "UPDATE WEBUSR SET CLAVE='%s' WHERE CODIGO='%s';\n" "$key" "$1" | sqlite3 -bail "$vol/data/lab.db"
done
compara volumen "$vol" DRAPENA pena2024 DRLOPEZ lopez2024

if [ -x "${PGBIN:-/usr/lib/postgresql/15/bin}/initdb" ] && [ -z "${SOLO_SQLITE:-}" ]; then
  echo "== postgresql ($((n / 5)) analisis x $m resultados)"
  sitio_pg_volumen "$work/pg" vvmismas "$build" "$((n / 5))" "$m" --rondas-demo 1000
  for par in "DRAPENA pena2024" "DRLOPEZ lopez2024"; do
    set -- $par
    key="$("$pg/cgi-bin/varuvaro-admin" --site "$pg/cgi-bin" clave "$1" "$2" --rondas 1000 | sed "s/'/''/g")"
    printf "UPDATE WEBUSR SET CLAVE='%s' WHERE CODIGO='%s';\n" "$key" "$1" |
      PGCLIENTENCODING=WIN1252 psql -X -q -v ON_ERROR_STOP=1 "$pg_conn"
  done
  compara postgresql "$pg" DRAPENA pena2024 DRLOPEZ lopez2024
fi

[ "$fallos" -eq 0 ] && echo "todas las respuestas son iguales" || { echo "$fallos respuestas distintas"; exit 1; }
