#!/usr/bin/env bash
# Logins under attack, next to the floor program:
#  1. CPU and time of one good login whose stored key is Argon2id (the
#     installation's default costs) against one whose key is the PBKDF2 of
#     earlier releases (600,000 rounds);
#  2. a logged-in user's menu, p50 and p99, alone and while 20 clients send
#     wrong logins (unknown codes, a new address each time), with the
#     machine's derivations limited to one at a time and with no real limit;
#  3. the median time of a wrong key for a known code against an unknown
#     code, and for a known identity number against an unknown one, the
#     four requests taken in turns (RONDAS rounds, default 60).
# Usage: bench/logins.sh [BUILDDIR] [SECTIONS]   (an optimised build; ./run.sh
# makes build/; SECTIONS, e.g. "3" or "13", runs only those, default all)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build}"
secciones="${2:-123}"
seccion() { [[ "$secciones" == *"$1"* ]]; }
export REQUEST_METHOD=GET REMOTE_ADDR=10.100.0.1 GATEWAY_INTERFACE=CGI/1.1

# Settings of a benchmark site: counters that never reach a wait (the
# figures are of derivations, not of refusals), and N derivations at once.
ajusta() {  # SITE N
  sed -i "0,/^\[ACCESO\]/s//[ACCESO]\nINTENTOS=100000\nINTENTOSIP=100000000\nDERIVACIONES=$2/" "$1/cgi-bin/varuvaro.ini"
}
argon="$(install/mksite "$work/argon" --build "$build")"
ajusta "$argon" 1
login() { echo "env QUERY_STRING='ACCION=MENU&USR=drapena&PWD=pena2024' $1/cgi-bin/varuvaro"; }
if seccion 1; then
# The PBKDF2 site keeps its keys as they are (FUERTES=N: nothing rewritten).
pbkdf2="$(install/mksite "$work/pbkdf2" --build "$build" --rondas-demo 600000)"
ajusta "$pbkdf2" 1
sed -i 's/^FUERTES=S/FUERTES=N/' "$pbkdf2/cgi-bin/varuvaro.ini"
echo "## 1. One good login"
hyperfine -N --warmup 3 --runs "${RUNS:-30}" -n floor "$work/floor" \
  -n "login, Argon2id m=19 MiB t=2 p=1" "$(login "$argon")" \
  -n "login, PBKDF2-SHA256 600,000 rounds" "$(login "$pbkdf2")" --export-json "$work/cpu.json" >/dev/null
python3 - "$work/cpu.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("%-40s wall %6.1f ms   CPU (user+sys) %6.1f ms" % (r["command"], r["mean"] * 1000, (r["user"] + r["system"]) * 1000))
PY
fi

if seccion 2; then
echo; echo "## 2. A logged-in menu while 20 clients send wrong logins"
menu_solo() {
  python3 - "$1" <<'PY'
import sys, time, subprocess, os
sys.path.insert(0, "bench"); import logins
prog = os.path.join(sys.argv[1], "cgi-bin", "varuvaro"); sid = logins.sesion(prog); t = []
for _ in range(100):
    a = time.monotonic(); logins.pide(prog, "ACCION=MENU&SESIONID=" + sid, "10.200.0.1"); t.append((time.monotonic() - a) * 1000)
t.sort(); print("menu p50 %.0f ms  p99 %.0f ms  | no load" % (t[50], t[98]))
PY
}
printf '%-34s' "floor:"; python3 -c "
import subprocess,time
t=[]
for _ in range(100):
    a=time.monotonic(); subprocess.run(['$work/floor'],stdout=subprocess.DEVNULL); t.append((time.monotonic()-a)*1000)
t.sort(); print('p50 %.1f ms  p99 %.1f ms' % (t[50], t[98]))"
printf '%-34s' "alone:"; menu_solo "$argon"
printf '%-34s' "attack, 1 derivation at a time:"; python3 bench/logins.py carga "$argon" "${MENUS:-200}"
sed -i "s/^DERIVACIONES=1$/DERIVACIONES=64/" "$argon/cgi-bin/varuvaro.ini"
printf '%-34s' "attack, no real limit (64):"; python3 bench/logins.py carga "$argon" "${MENUS:-200}"
sed -i "s/^DERIVACIONES=64$/DERIVACIONES=1/" "$argon/cgi-bin/varuvaro.ini"
fi

seccion 3 || exit 0
echo; echo "## 3. Known against unknown codes and identity numbers (wrong key)"
python3 bench/logins.py tiempos "$argon" "${RONDAS:-60}"
