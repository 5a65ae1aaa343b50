#!/usr/bin/env bash
# Starts the stand-in for the outside laboratory's reports service beside a
# demo site and points the site at it, so that the external analysis list,
# the patients' outside reports and their report links can be tried without
# the real service. The service keeps running in the background (its process
# id is printed and written to SITE/run/sglac.pid); it ends with the caller's
# terminal session or with `kill` of that id.
#
# Usage: install/tools/servicio-informes-demo.sh SITE [PORT]
#   SITE  a site made by install/mksite (the directory holding cgi-bin/)
#   PORT  port on 127.0.0.1 for the service (default 8091)
#
# It writes SITE/cgi-bin/sglac.txt (IP, PORT, CENTRO=VORTANELA); the service's
# requests are recorded in SITE/run/sglac/. Its patients by DNI: 12345678Z,
# 87654321X (centre CENTRO2), 38922657X (the demo's identity-number patient)
# and record number 100006. A group whose SQLWHERE is DEMO0='#P1/VORTANELA#'
# gets its analysis list from the service.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -ge 1 ] || { echo "uso: $0 SITIO [PUERTO]" >&2; exit 1; }
site="$(cd "$1" && pwd)"
port="${2:-8091}"
[ -d "$site/cgi-bin" ] || { echo "$site no es un sitio (falta cgi-bin/)" >&2; exit 1; }
mkdir -p "$site/run/sglac"
rm -f "$site/run/sglac/puerto"
/usr/bin/python3 "$here/tests/servicio/fake_sglac.py" --puerto "$port" --dir "$site/run/sglac" \
  >"$site/run/sglac/servicio.log" 2>&1 &
pid=$!
echo "$pid" >"$site/run/sglac.pid"
for _ in $(seq 1 100); do
  [ -s "$site/run/sglac/puerto" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$site/run/sglac/servicio.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$site/run/sglac/puerto" ] || { echo "el servicio de informes no arranca" >&2; kill "$pid"; exit 1; }
printf 'IP=127.0.0.1\r\nPORT=%s\r\nCENTRO=VORTANELA\r\n' "$port" >"$site/cgi-bin/sglac.txt"
echo "Servicio de informes externo (demo) en 127.0.0.1:$port, proceso $pid"
