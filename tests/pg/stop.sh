#!/usr/bin/env bash
# Stops the server started by tests/pg/start.sh and removes its directory.
# Usage: tests/pg/stop.sh [ROOT]   (default: $VV_PG_ROOT)
set -uo pipefail

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
ROOT=${1:-${VV_PG_ROOT:-}}
case "$ROOT" in
  /tmp/vvpg.*) ;;
  *) echo "tests/pg/stop.sh: directorio de servidor no valido: '$ROOT'" >&2; exit 1 ;;
esac
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
# The sites' poolers in front of this server (tests/e2e/Site.cpp lists them)
# go first, also those of a test that crashed; only our own stop scripts run.
if [ -f "$ROOT/poolers" ]; then
  while read -r site; do
    case "$site" in /tmp/vvsite.*) ;; *) continue ;; esac
    [ -O "$site/pooler/stop" ] && [ -x "$site/pooler/stop" ] && "$site/pooler/stop"
  done < "$ROOT/poolers"
fi
if [ -d "$ROOT/data" ]; then
  as_pg "$PGBIN/pg_ctl" -D "$ROOT/data" -m fast -w -t 30 stop >/dev/null 2>&1 || true
fi
rm -rf "$ROOT"
