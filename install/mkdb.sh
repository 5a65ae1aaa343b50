#!/usr/bin/env bash
# Creates a VaruvAro laboratory database: the schema of install/schema and the
# demo data of install/demo (optionally with benchmark volume).
#
#   install/mkdb.sh sqlite FILE [--volume N M] [--hoy YYYYMMDD]
#   install/mkdb.sh postgresql "CONNINFO" [--crear] [--volume N M] [--hoy YYYYMMDD]
#   install/mkdb.sh sqlite|postgresql FILE|CONNINFO --indices
#
# --indices brings the secondary indexes of an existing database (its rows
# untouched) to those of install/schema: each is dropped and built again
# from its current definition, then the planner's statistics are renewed.
#
# SQLite: FILE is replaced by a new database (built beside it, then moved).
# PostgreSQL: CONNINFO is a libpq key=value string naming the database
# (for example "host=127.0.0.1 port=55432 user=postgres dbname=lab").  With
# --crear the database is created first, in Windows-1252 with the C collation;
# without it the database must exist, be empty and be WIN1252.
#
# Web passwords are not set here: every CLAVE holds the placeholder SINCLAVE.
# The site creation fills them from install/demo/claves.txt with
#   varuvaro-admin clave CODE PASSWORD
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3

usage() { sed -n '5,7p' "$0" | sed 's/^# *//' >&2; exit 2; }
[ $# -ge 2 ] || usage
db=$1; target=$2; shift 2
crear=0; gen_args=(); indices=0
while [ $# -gt 0 ]; do
  case "$1" in
    --indices) indices=1; shift ;;
    --volume|--volumen) [ $# -ge 3 ] || usage; gen_args+=(--volumen "$2" "$3"); shift 3 ;;
    --hoy) [ $# -ge 2 ] || usage; gen_args+=(--hoy "$2"); shift 2 ;;
    --crear|--create) crear=1; shift ;;
    *) usage ;;
  esac
done

# Secondary indexes are built after the rows are in: loading is much faster.
schema_tables() { grep -v '^CREATE INDEX' "$1"; }
schema_indexes() { grep '^CREATE INDEX' "$1"; }

# DROP and CREATE of every index of the schema, for --indices.
rebuild_indexes() {
  schema_indexes "$1" | sed -n 's/^CREATE INDEX \([A-Za-z0-9_]*\) .*/DROP INDEX IF EXISTS \1;/p'
  schema_indexes "$1"
  echo "ANALYZE;"
}

t0=$(date +%s%N)
if [ "$indices" = 1 ]; then
  case "$db" in
    sqlite) [ -f "$target" ] || { echo "mkdb: no existe $target" >&2; exit 1; }
            rebuild_indexes "$here/schema/sqlite.sql" | sqlite3 -bail "$target" ;;
    postgresql) rebuild_indexes "$here/schema/postgresql.sql" | psql -X -q -v ON_ERROR_STOP=1 "$target" ;;
    *) usage ;;
  esac
  echo "mkdb: indices de $target al dia" >&2
  exit 0
fi
case "$db" in
  sqlite)
    command -v sqlite3 >/dev/null || { echo "mkdb: falta sqlite3" >&2; exit 1; }
    tmp="$target.tmp.$$"
    rm -f "$tmp"
    trap 'rm -f "$tmp"' EXIT
    schema_tables "$here/schema/sqlite.sql" | sqlite3 -bail "$tmp"
    "$PY" "$here/demo/gendemo.py" --db sqlite --base "$tmp" "${gen_args[@]}"
    { schema_indexes "$here/schema/sqlite.sql"; echo "ANALYZE;"; } | sqlite3 -bail "$tmp"
    mv -f "$tmp" "$target"
    trap - EXIT
    ;;
  postgresql)
    command -v psql >/dev/null || { echo "mkdb: falta psql" >&2; exit 1; }
    psql_() { psql -X -q -v ON_ERROR_STOP=1 "$@"; }
    if [ "$crear" = 1 ]; then
      name=$(printf '%s\n' "$target" | sed -n "s/.*dbname=\([^ ]*\).*/\1/p")
      [ -n "$name" ] || { echo "mkdb: --crear necesita dbname=... en la conexion" >&2; exit 2; }
      case "$name" in *[!A-Za-z0-9_]*) echo "mkdb: nombre de base no valido: $name" >&2; exit 2 ;; esac
      psql_ "$target dbname=postgres" -c \
        "CREATE DATABASE $name ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"
    fi
    enc=$(psql -X -tAc "SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname=current_database()" "$target")
    if [ "$enc" != WIN1252 ]; then
      echo "mkdb: la base debe estar en WIN1252 (esta en $enc); use --crear" >&2; exit 1
    fi
    name=$(psql -X -tAc "SELECT current_database()" "$target")
    # Date literals of the default SQL format (mm/dd/yyyy) read month first.
    psql_ "$target" -c "ALTER DATABASE \"$name\" SET DateStyle TO 'ISO, MDY'"
    {
      schema_tables "$here/schema/postgresql.sql"
      "$PY" "$here/demo/gendemo.py" --db postgresql "${gen_args[@]}"
      schema_indexes "$here/schema/postgresql.sql"
      echo "ANALYZE;"
    } | PGCLIENTENCODING=WIN1252 psql_ "$target"
    ;;
  *) usage ;;
esac
ms=$(( ($(date +%s%N) - t0) / 1000000 ))
printf 'mkdb: %s creada en %d.%03d s\n' "$target" $((ms / 1000)) $((ms % 1000)) >&2
cat >&2 <<'MSG'
mkdb: PASO PENDIENTE - las claves web (CLAVE) valen SINCLAVE; rellenarlas con
      varuvaro-admin clave CODIGO CLAVE  para cada linea de install/demo/claves.txt
MSG
