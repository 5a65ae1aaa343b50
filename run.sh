#!/usr/bin/env bash
# Builds the portal, lays out the demo site in var/demo and serves it with
# lighttpd at http://127.0.0.1:8080/ in the foreground (Ctrl-C stops it).
# The program runs resident (FastCGI: a few processes that answer request
# after request); RESIDENTE=0 ./run.sh serves it as CGI, a process per request.
set -euo pipefail
cd "$(dirname "$0")"
install/deps.sh run

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
ninja -C build varuvaro varuvaro-admin

PORT="${PORT:-8080}"
if [ "${RESIDENTE:-1}" = 0 ]; then
  modo=(); dicho="CGI, un proceso por petición"
else
  modo=(--fastcgi); dicho="residente, FastCGI con $(( 2 * $(nproc) )) procesos"
fi
site="$(install/mksite var/demo --build build --port "$PORT" "${modo[@]}")"
echo
echo "VaruvAro: http://127.0.0.1:$PORT/ ($dicho)"
if [ -f install/demo/LOGINS.txt ]; then
  echo "Usuarios de demostración:"
  sed 's/^/  /' install/demo/LOGINS.txt
fi
# A stand-in for the outside laboratory's reports service, so the external
# list and the outside centre's reports can be tried.
install/tools/servicio-informes-demo.sh "$site" "${SGLAC_PORT:-8091}" >/dev/null
sglac=$(cat "$site/run/sglac.pid")
# Confirmation mails of the patient pages go to a sink on loopback, each
# message saved as a file in the site's mailbox folder.
/usr/bin/python3 tests/smtp_sink.py --port 2525 --out "$site/buzon" &
sink=$!
trap 'kill $sink $sglac 2>/dev/null' EXIT
echo "Correos de pacientes: $site/buzon"
echo
# Only the site's own user may reach the resident processes' sockets.
umask 077
lighttpd -D -f "$site/lighttpd.conf"
