#!/usr/bin/env bash
# Stops the directory server started by tests/ldap/start.sh and removes its
# temporary files. Reads VV_LDAP_DIR, or takes the directory as argument.
set -uo pipefail
D="${1:-${VV_LDAP_DIR:-}}"
[ -n "$D" ] && [ -d "$D" ] || exit 0
case "$D" in /tmp/vvldap.*) ;; *) echo "directorio inesperado: $D" >&2; exit 1 ;; esac
if [ -f "$D/slapd.pid" ]; then
  pid=$(cat "$D/slapd.pid")
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
fi
rm -rf "$D"
