#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server on 127.0.0.1 for the database tests:
# a new cluster in a temporary directory, a free port, and one WIN1252
# database (so that every Windows-1252 byte round-trips). Prints the shell
# lines that export its ODBC connection string, to be used as
#   eval "$(tests/pg/start.sh)"   ...   tests/pg/stop.sh
# VV_PG_CONN    ODBC connection string of the test database
# VV_PG_ROOT    the cluster's directory (stop.sh removes it)
set -euo pipefail

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$PGBIN/initdb" ]; then
  echo "tests/pg/start.sh: no hay PostgreSQL en $PGBIN" >&2
  exit 1
fi

as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

# A port nobody listens on, chosen by the kernel.
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

ROOT=$(mktemp -d /tmp/vvpg.XXXXXX)
chmod 755 "$ROOT"
[ "$(id -u)" = 0 ] && chown postgres:postgres "$ROOT"
cd "$ROOT"  # the server user cannot read the caller's directory
as_pg "$PGBIN/initdb" -D "$ROOT/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$ROOT/initdb.log" 2>&1 || {
  cat "$ROOT/initdb.log" >&2; exit 1; }

for attempt in 1 2 3; do
  PORT=$(free_port)
  if as_pg "$PGBIN/pg_ctl" -D "$ROOT/data" -l "$ROOT/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $PORT -k $ROOT -c fsync=off -c full_page_writes=off" \
      start >/dev/null 2>&1; then
    break
  fi
  [ "$attempt" = 3 ] && { cat "$ROOT/server.log" >&2; exit 1; }
done

DB=vvtest
as_pg "$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U postgres -qAt -c \
  "CREATE DATABASE $DB ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0" >/dev/null

CONN="DRIVER={PostgreSQL ANSI};Server=127.0.0.1;Port=$PORT;Database=$DB;Uid=postgres;Pwd=x;ConnSettings=SET client_encoding TO 'WIN1252'"
echo "$PORT" >"$ROOT/port"
printf "export VV_PG_ROOT='%s'\n" "$ROOT"
printf "export VV_PG_PORT='%s'\n" "$PORT"
# The connection string holds quotes and braces: single-quote it for the shell.
printf "export VV_PG_CONN='%s'\n" "${CONN//\'/\'\\\'\'}"
