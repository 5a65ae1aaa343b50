#!/usr/bin/env bash
# The portal behind lighttpd, resident (mod_fastcgi, install/mksite --fastcgi)
# and as CGI, on the benchmark volume (100,000 analyses of 20 results; the
# demo doctor DRAPENA has 5,000 of them), on SQLite and on PostgreSQL:
#  (a) one client asking one request after another (wrk, one connection):
#      wall time and server CPU per request of DRAPENA's menu, her lists
#      (a year by date capped at 300 rows "F", the last 30 days "M", a page of
#      20 "D") and a one-page signed report, each beside the ODBC floor
#      (bench/floor_odbc.c) measured in the same rounds;
#  (b) 32 clients at once on SQLite: requests per second, errors and p99 of
#      the menu, the 300-row list and the report, resident and CGI;
#  (c) the memory of one resident process (--procesos 1) after 100 and
#      after many mixed requests.
#   bench/residente.sh [BUILDDIR]    (an optimised build, made when missing)
# Environment: RUNS rounds of (a) (3), DURACION seconds of each measure of
# (a) (3), DURACION_CARGA seconds of each measure of (b) (10), MEZCLA
# requests of (c) (10000), SOLO_SQLITE=1 skips PostgreSQL, PGBOUNCER=1 adds
# PostgreSQL as CGI through the site's PgBouncer to (a).
#
# Server CPU is the user and system time of the lighttpd process and of all
# its descendants (the resident processes, or the CGI processes it started
# and reaped: its cutime and cstime), read from /proc before and after each
# measure; on PostgreSQL the same for the postmaster and every backend
# (those of CGI processes end with them and count through the postmaster),
# and the PgBouncer process when there is one. The client (wrk) is not
# counted. The floor is a process of its own, so its CPU is its own only.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
command -v wrk >/dev/null && command -v lighttpd >/dev/null || install/deps.sh bench
prepara_bench "${1:-build-rel}"
# Every site of the run gets the same program: a copy taken now, whatever
# happens to BUILDDIR meanwhile.
mkdir "$work/programa"
cp "$build/varuvaro" "$build/varuvaro-admin" "$build/varuvaro-pdf.so" "$work/programa/"
[ ! -d "$build/fuentes" ] || cp -R "$build/fuentes" "$work/programa/"
echo "== Programa: $build/varuvaro de $(date -r "$build/varuvaro" '+%F %T'), sha256 $(sha256sum "$build/varuvaro" | cut -c1-12);" \
  "fuentes en $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . ':!bench' 2>/dev/null || echo ', con cambios sin confirmar')"
build=$work/programa
runs=${RUNS:-3}; dur=${DURACION:-3}; dur_carga=${DURACION_CARGA:-10}; mezcla=${MEZCLA:-10000}
n=100000; m=20
pg_root=""
declare -A dir port sid lpid raices nombre suelo
servidores=()
pooler=""
limpia() {
  local k
  for k in "${!lpid[@]}"; do kill "${lpid[$k]}" 2>/dev/null || true; done
  for k in "${!lpid[@]}"; do wait "${lpid[$k]}" 2>/dev/null || true; done
  [ -z "$pooler" ] || "$pooler/pooler/stop" >/dev/null 2>&1 || true
  [ -z "$pg_root" ] || VV_PG_ROOT="$pg_root" tests/pg/stop.sh >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap limpia EXIT

puerto_libre() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Stored key of a demo account in the site's database (the volume database
# comes without keys). The doctor's has the program's own rounds; the
# patient's, who logs in over and over in (c), few: that part measures
# memory, not key stretching.
pon_claves() {  # SITE SQL-RUNNER...
  local site=$1 k1 k2; shift
  k1="$("$site/cgi-bin/varuvaro-admin" --site "$site/cgi-bin" clave DRAPENA pena2024 | sed "s/'/''/g")"
  k2="$("$site/cgi-bin/varuvaro-admin" --site "$site/cgi-bin" clave 38922657X demo1234 --rondas 1000 | sed "s/'/''/g")"
  printf "UPDATE WEBUSR SET CLAVE='%s' WHERE CODIGO='DRAPENA';\nUPDATE WEBDNIACCESO SET PWD='%s' WHERE DNI='38922657X';\n" \
    "$k1" "$k2" | "$@"
}

# Another web server of SITE with the same program, settings, keys,
# certificate and database, and its own web server settings, sockets and
# sessions (install/mksite --segundo expects the credentials file that only
# PostgreSQL sites have).
gemelo() {  # SITE DIR PORT [MKSITE-ARGS...]
  local base=$1 d=$2 p=$3; shift 3
  install/mksite "$d" --build "$build" --no-demo --port "$p" "$@" >/dev/null 2>&1
  cp -a "$base/cgi-bin/." "$d/cgi-bin/"
  rm -f "$d/cgi-bin/pdf/"*.pdf "$d/cgi-bin/pdf/"*.csv
}

# lighttpd of a server, in the foreground of a child of ours; private sockets.
arranca() {  # KEY
  local k=$1
  (umask 077; exec lighttpd -D -f "${dir[$k]}/lighttpd.conf") >"$work/lighttpd-$k.log" 2>&1 &
  lpid[$k]=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:${port[$k]}/" && return 0
    sleep 0.1
  done
  echo "residente.sh: lighttpd no responde en ${nombre[$k]}" >&2
  exit 1
}

entra() {  # KEY -> session of DRAPENA through the web server
  local k=$1
  sid[$k]=$(curl -s "http://127.0.0.1:${port[$k]}/cgi-bin/varuvaro?ACCION=ACCESO&USR=DRAPENA&PWD=pena2024" |
    sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1)
  [ -n "${sid[$k]}" ] || { echo "residente.sh: DRAPENA no entra en ${nombre[$k]}" >&2; exit 1; }
}

# CPU seconds (user + system) of each process given and all its
# descendants, living or ended and reaped.
cpu() {  # PID...
  /usr/bin/python3 - "$@" <<'EOF'
import os, sys
hijos, propio = {}, {}
for d in os.listdir('/proc'):
    if not d.isdigit():
        continue
    try:
        s = open('/proc/%s/stat' % d).read()
    except OSError:
        continue
    f = s[s.rindex(')') + 2:].split()
    propio[int(d)] = sum(int(x) for x in f[11:15])
    hijos.setdefault(int(f[1]), []).append(int(d))
def arbol(p, visto=set()):
    if p in visto:
        return 0
    visto.add(p)
    return propio.get(p, 0) + sum(arbol(h) for h in hijos.get(p, []))
print('%.2f' % (sum(arbol(int(p)) for p in sys.argv[1:]) / os.sysconf('SC_CLK_TCK')))
EOF
}

# wrk's script: one path asked again and again on every connection; an
# answer that is not a 200 of the expected length (an error page, an expired
# session) is counted apart; the summary comes back as one line.
cat >"$work/pide.lua" <<'EOF'
local hilos = {}
function setup(hilo) table.insert(hilos, hilo) end
function init(args)
  lo, hi, raras, args_rara = tonumber(args[2]), tonumber(args[3]), 0, args[4]
  peticion = wrk.format("GET", args[1])
end
function request() return peticion end
function response(status, headers, body)
  if status ~= 200 or #body < lo or #body > hi then
    if raras == 0 then
      local f = io.open(args_rara, "a")
      f:write(string.format("HTTP %d, %d bytes: %s\n", status, #body,
        body:gsub("<[^>]*>", " "):gsub("%s+", " "):sub(1, 400)))
      f:close()
    end
    raras = raras + 1
  end
end
function done(s, lat, req)
  local r = 0
  for _, h in ipairs(hilos) do r = r + h:get("raras") end
  local e = s.errors
  io.write(string.format("RESULTADO %d %.6f %d %d %d %d %.2f %.2f\n", s.requests, s.duration / 1e6, s.bytes,
    e.status, e.connect + e.read + e.write + e.timeout, r, lat:percentile(50) / 1000, lat:percentile(99) / 1000))
end
EOF

declare -A largo
# One measure: wrk on one server for SECONDS with CONNS connections, the
# server's CPU around it. Appends "LABEL requests seconds bytes non2xx
# socket odd p50 p99 cpu" to the results file.
mide() {  # LABEL KEY QUERY-NAME QUERY SECONDS CONNS THREADS
  local etiqueta=$1 k=$2 qn=$3 q=$4 seg=$5 c=$6 t=$7 antes despues antes_fin linea lo hi
  rm -f "${dir[$k]}/cgi-bin/pdf/"*.pdf "${dir[$k]}/cgi-bin/pdf/"*.csv
  lo=$(( ${largo[$k:$qn]} * 98 / 100 - 64 )); hi=$(( ${largo[$k:$qn]} * 102 / 100 + 64 ))
  antes=$(cpu ${lpid[$k]} ${raices[$k]:-})
  linea=$(wrk -c"$c" -t"$t" -d"${seg}s" --timeout 10s -s "$work/pide.lua" "http://127.0.0.1:${port[$k]}" \
    -- "/cgi-bin/varuvaro?$q&SESIONID=${sid[$k]}" "$lo" "$hi" "$work/raras" | grep '^RESULTADO' || true)
  [ -n "$linea" ] || { echo "residente.sh: wrk no termina en ${nombre[$k]}, $qn" >&2; exit 1; }
  # Requests still running when the client stops (CGI processes lighttpd
  # has yet to reap) are counted once the server is idle again.
  despues=$(cpu ${lpid[$k]} ${raices[$k]:-})
  for _ in $(seq 1 25); do
    sleep 0.2
    antes_fin=$despues
    despues=$(cpu ${lpid[$k]} ${raices[$k]:-})
    [ "$despues" != "$antes_fin" ] || break
  done
  if [ -s "$work/raras" ]; then
    sed "s/^/   ($etiqueta) ${nombre[$k]}, $qn: /" "$work/raras" >>"$work/raras-todas"
    rm -f "$work/raras"
  fi
  echo "$etiqueta|$k|$qn|${linea#RESULTADO } $(awk -v a="$antes" -v d="$despues" 'BEGIN { printf "%.2f", d - a }')" >>"$work/resultados"
}

# The requests measured: name, then the query before the session.
hoy=$(date +%Y%m%d); hace1y=$(date -d '-1 year' +%Y%m%d)
consultas() {
  cat <<FIN
menu|ACCION=MENU
F, 300 filas|ACCION=LISTA&FECHA=$hace1y&HASTA=$hoy
M, 30 dias|ACCION=LISTA&DIAS=30&ESTADO=T
D, 20 filas|ACCION=LISTA&DEMOS=CEX
informe 1 pag. firmado|ACCION=INFORME&XSID=$corto
FIN
}

# A first request of each page on each server: it checks the answer, tells
# what the page holds and gives the length every later answer must have.
sondea() {  # KEY
  local k=$1 qn q codigo bytes f
  while IFS='|' read -r qn q; do
    rm -f "${dir[$k]}/cgi-bin/pdf/"*.csv
    for _ in 1 2 3; do
      read -r codigo bytes < <(curl -s -o "$work/sonda.html" -w '%{http_code} %{size_download}\n' \
        "http://127.0.0.1:${port[$k]}/cgi-bin/varuvaro?$q&SESIONID=${sid[$k]}")
    done
    [ "$codigo" = 200 ] || { echo "residente.sh: $qn en ${nombre[$k]}: HTTP $codigo" >&2; exit 1; }
    largo[$k:$qn]=$bytes
    case "$qn" in
      informe*)
        f=$(sed -n 's/.*url=\(pdf\/[^"]*\.pdf\).*/\1/p' "$work/sonda.html" | head -n1)
        [ -n "$f" ] && [ -f "${dir[$k]}/cgi-bin/$f" ] ||
          { echo "residente.sh: sin informe en ${nombre[$k]}" >&2; sed 's/<[^>]*>//g' "$work/sonda.html" | grep . >&2; exit 1; }
        printf '   %-24s %-26s %7s bytes, PDF de %s pagina(s), %s\n' "$qn" "${nombre[$k]}" "$bytes" \
          "$(qpdf --show-npages "${dir[$k]}/cgi-bin/$f" 2>/dev/null || echo '?')" \
          "$(pdfsig "${dir[$k]}/cgi-bin/$f" 2>&1 | grep -q 'Signature is Valid' && echo firmado || echo 'sin firma valida')" ;;
      menu)
        grep -q 'Consulta de Resultados' "$work/sonda.html" ||
          { echo "residente.sh: el menu de ${nombre[$k]} no es el menu" >&2; exit 1; }
        printf '   %-24s %-26s %7s bytes\n' "$qn" "${nombre[$k]}" "$bytes" ;;
      *)
        # The list's rows, counted in the CSV file it writes beside the page.
        f=$(ls -t "${dir[$k]}/cgi-bin/pdf/"*.csv | head -n1)
        printf '   %-24s %-26s %7s bytes, %s filas\n' "$qn" "${nombre[$k]}" "$bytes" "$(($(wc -l <"$f") - 1))" ;;
    esac
  done < <(consultas)
}

echo "== Montaje: SQLite y PostgreSQL con $n analisis x $m resultados"
sq="$work/sqlite"
port[sqc]=$(puerto_libre)
install/mksite "$sq" --build "$build" --port "${port[sqc]}" >/dev/null 2>&1
install/mkdb.sh sqlite "$sq/data/lab.db" --volume "$n" "$m" >/dev/null 2>&1
pon_claves "$sq" sqlite3 -bail "$sq/data/lab.db"
dir[sqc]=$sq; nombre[sqc]="SQLite CGI"
port[sqr]=$(puerto_libre); dir[sqr]=$work/sqlite-res; nombre[sqr]="SQLite residente"
gemelo "$sq" "${dir[sqr]}" "${port[sqr]}" --fastcgi
servidores+=(sqc sqr)
suelo[sqlite]="$(floor_base "$sq")"
# The one-page report: the doctor's complete analysis with the fewest
# results and no stored documents (as bench/entrega.sh chooses it); the
# demo part of the volume database is the same on both databases.
vivo="'3000-01-01 00:00:00'"
corto=$(sqlite3 "$sq/data/lab.db" "SELECT A.SID||'&XFECHA='||A.FECHA FROM ADATOS A, AVALOR V WHERE A.DEMO1='M01'
  AND A.BAJA=$vivo AND V.SID=A.SID AND V.FECHA=A.FECHA AND V.BAJA=$vivo AND NOT EXISTS (SELECT 1 FROM DOCUMENTOS D
  WHERE D.SID=A.SID AND D.FECHA=A.FECHA) GROUP BY A.SID, A.FECHA
  HAVING SUM(V.STATUS IN ('D','F','P','R','d','r'))=0 ORDER BY COUNT(*), A.FECHA DESC LIMIT 1")

con_pg=""
if [ -x "${PGBIN:-/usr/lib/postgresql/15/bin}/initdb" ] && [ -z "${SOLO_SQLITE:-}" ]; then
  con_pg=1
  extra=()
  if [ -n "${PGBOUNCER:-}" ]; then
    command -v pgbouncer >/dev/null || [ -x /usr/sbin/pgbouncer ] || install/deps.sh test
    # The pooler's account passes through the work folder to its settings.
    chmod o+x "$work"
    extra=(--pooler)
  fi
  port[pgc]=$(puerto_libre)
  sitio_pg_volumen "$work/pg" vvresidente "$build" "$n" "$m" --port "${port[pgc]}" "${extra[@]}"
  pon_claves "$pg" env PGCLIENTENCODING=WIN1252 psql -X -q -v ON_ERROR_STOP=1 "$pg_conn"
  postmaster=$(head -n1 "$pg_root/data/postmaster.pid")
  dir[pgc]=$pg; nombre[pgc]="PostgreSQL CGI"; raices[pgc]=$postmaster
  if [ -n "${PGBOUNCER:-}" ]; then
    # The site made with its pooler serves through it; the direct CGI site
    # is a twin whose connection goes to the server itself (which trusts
    # the account postgres without a password).
    pooler=$pg
    "$pg/pooler/start"
    dir[pgb]=$pg; nombre[pgb]="PostgreSQL CGI+PgBouncer"; port[pgb]=${port[pgc]}
    raices[pgb]="$postmaster $(cat "$pg/pooler/pgbouncer/pgbouncer.pid")"
    port[pgc]=$(puerto_libre); dir[pgc]=$work/pg-cgi
    gemelo "$pg" "${dir[pgc]}" "${port[pgc]}"
    sed -i "s/;Port=[0-9]*;/;Port=$VV_PG_PORT;/" "${dir[pgc]}/cgi-bin/nucleus.ini"
  fi
  port[pgr]=$(puerto_libre); dir[pgr]=$work/pg-res; nombre[pgr]="PostgreSQL residente"; raices[pgr]=$postmaster
  gemelo "${dir[pgc]}" "${dir[pgr]}" "${port[pgr]}" --fastcgi
  servidores+=(pgc pgr)
  [ -z "${PGBOUNCER:-}" ] || servidores+=(pgb)
  # The site keeps its database account in Tarvo.cft; the floor is given it.
  suelo[pg]="$(floor_base "${dir[pgc]}");UID=postgres;PWD="
fi

for k in "${servidores[@]}"; do arranca "$k"; entra "$k"; done
echo "== Paginas (una primera peticion de cada servidor)"
for k in "${servidores[@]}"; do sondea "$k"; done
"$work/floor_odbc" "${suelo[sqlite]}" >/dev/null || { echo "residente.sh: el suelo ODBC no conecta" >&2; exit 1; }

echo "== (a) una conexion: $runs rondas de $dur s por pagina y servidor"
: >"$work/resultados"
for r in $(seq 1 "$runs"); do
  args=(-n sqlite "env $work/floor_odbc '${suelo[sqlite]}'")
  [ -z "$con_pg" ] || args+=(-n pg "env $work/floor_odbc '${suelo[pg]}'")
  hyperfine -N --warmup 3 --runs 30 "${args[@]}" --export-json "$work/suelo.json" >/dev/null
  /usr/bin/python3 -c 'import json,sys
for x in json.load(open(sys.argv[1]))["results"]:
    print("suelo|%s|-|%f %f" % (x["command"], x["mean"], x["user"] + x["system"]))' "$work/suelo.json" >>"$work/resultados"
  # The servers take turns in another order each round, so that a slow
  # spell of the machine does not fall on the same one every time.
  orden=("${servidores[@]:r % ${#servidores[@]}}" "${servidores[@]:0:r % ${#servidores[@]}}")
  while IFS='|' read -r qn q; do
    for k in "${orden[@]}"; do mide a "$k" "$qn" "$q" "$dur" 1 1; done
  done < <(consultas)
done

echo "== (b) 32 clientes, $dur_carga s por pagina y servidor (SQLite)"
while IFS='|' read -r qn q; do
  case "$qn" in menu|F*|informe*) ;; *) continue ;; esac
  for k in sqc sqr; do mide b "$k" "$qn" "$q" "$dur_carga" 32 2; done
done < <(consultas)

echo "== (c) memoria de un proceso residente: $mezcla peticiones variadas (SQLite)"
port[mem]=$(puerto_libre); dir[mem]=$work/sqlite-mem; nombre[mem]="SQLite residente, 1 proceso"
gemelo "$sq" "${dir[mem]}" "${port[mem]}" --fastcgi --procesos 1
# One process for the whole mix: it may not end at its request limit.
printf '\r\n[RESIDENTE]\r\nPETICIONES=%s\r\n' "$((mezcla + 100))" >>"${dir[mem]}/cgi-bin/varuvaro.ini"
arranca mem; entra mem
/usr/bin/python3 - "${port[mem]}" "${lpid[mem]}" "$mezcla" "${sid[mem]}" "$hace1y" "$hoy" "$corto" \
  >"$work/memoria" <<'EOF'
import http.client, os, sys
puerto, servidor, total, sesion, desde, hasta, corto = sys.argv[1:8]
servidor, total = int(servidor), int(total)
s = '&SESIONID=' + sesion
# One turn of the mix (20 requests): the pages people ask most, the lists,
# a report, a patient's login and the login page.
turno = ['ACCION=MENU' + s, 'ACCION=', 'ACCION=LISTA&DEMOS=CEX' + s, 'ACCION=MENU' + s,
         'ACCION=LISTA&FECHA=%s&HASTA=%s' % (desde, hasta) + s, 'ACCION=', 'ACCION=MENU' + s,
         'ACCION=INFORME&XSID=' + corto + s, 'ACCION=LISTA&DEMOS=CEX&DESDE=20' + s,
         'ACCION=ACCESOWEB&USR=38922657X&PWD=demo1234', 'ACCION=MENU' + s, 'ACCION=',
         'ACCION=LISTA&DIAS=30&ESTADO=T' + s, 'ACCION=MENU' + s, 'ACCION=LISTA&SID=3000' + s,
         'ACCION=', 'ACCION=MENU' + s, 'ACCION=INFORME&XSID=' + corto + s, 'ACCION=LISTA&DEMOS=CEX' + s,
         'ACCION=MENU' + s]
# The processes that serve: the one lighttpd started and, under it, the
# worker it may hand the requests to.
def servidores():
    padre, nombre = {}, {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            st = open('/proc/%s/stat' % d).read()
        except OSError:
            continue
        padre[int(d)] = int(st[st.rindex(')') + 2:].split()[1])
        nombre[int(d)] = st[st.index('(') + 1:st.rindex(')')]
    r = []
    for p in sorted(padre):
        q, n = padre[p], 1
        while q not in (servidor, 0, 1) and n < 10:
            q, n = padre.get(q, 0), n + 1
        if q == servidor and nombre[p] == 'varuvaro':
            r.append((p, n))
    return r
def memoria(pid):
    v = {}
    for l in open('/proc/%d/status' % pid):
        k, _, x = l.partition(':')
        if k in ('VmRSS', 'VmHWM'):
            v[k] = int(x.split()[0])
    return v['VmRSS'], v['VmHWM']
# The first length of each request's answer; a later one far from it is an
# error page or an expired session.
largos, raras, fallos, cortes = {}, 0, 0, 0
def conecta():
    return http.client.HTTPConnection('127.0.0.1', int(puerto), timeout=60)
c = conecta()
marcas = sorted({100, 1000, total} & set(range(1, total + 1)))
for i in range(total):
    q = turno[i % len(turno)]
    # A connection the server drops without an answer is counted and the
    # request asked again on a new one.
    for intento in (1, 2):
        try:
            c.request('GET', '/cgi-bin/varuvaro?' + q)
            r = c.getresponse()
            b = r.read()
            break
        except (http.client.HTTPException, OSError):
            cortes += 1
            c.close()
            c = conecta()
            if intento == 2:
                raise
    if r.status != 200:
        fallos += 1
    elif abs(len(b) - largos.setdefault(q, len(b))) > 64 + largos[q] // 50:
        raras += 1
    if r.will_close:
        c.close()
        c = conecta()
    if i + 1 in marcas:
        for pid, nivel in servidores():
            rss, hwm = memoria(pid)
            print('%d %d %d %d %d %d %d %d' % (i + 1, pid, nivel, rss, hwm, fallos, raras, cortes))
EOF

if [ -s "$work/raras-todas" ]; then
  echo "== Primera respuesta rara (no 200 o de otro largo) de cada medida que las tuvo"
  cut -c1-300 "$work/raras-todas"
fi
echo
echo "== Resultados (carga media de la maquina al terminar: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) procesadores)"
/usr/bin/python3 - "$work/resultados" "$work/memoria" "$runs" "$dur" "$dur_carga" <<'EOF'
import statistics, sys
res, mem, runs, dur, dur_carga = sys.argv[1:6]
suelos, a, b = {}, {}, {}
nombres = {'sqc': 'SQLite CGI', 'sqr': 'SQLite residente', 'pgc': 'PostgreSQL CGI',
           'pgr': 'PostgreSQL residente', 'pgb': 'PostgreSQL CGI+PgBouncer'}
orden_q = []
for l in open(res):
    parte, k, q, v = l.rstrip('\n').split('|')
    v = [float(x) for x in v.split()]
    if parte == 'suelo':
        suelos.setdefault(k, []).append(v)
        continue
    if q not in orden_q:
        orden_q.append(q)
    (a if parte == 'a' else b).setdefault((k, q), []).append(v)
med = statistics.median
# Figures of one measure: requests, seconds, bytes, non-2xx, socket errors,
# odd answers, p50 ms, p99 ms, server CPU seconds.
def por_pet(v):
    return 1000 * v[1] / v[0], 1000 * v[8] / v[0]
base = {'sq': 'sqlite', 'pg': 'pg'}
sw = {d: 1000 * med(x[0] for x in s) for d, s in suelos.items()}
sc = {d: 1000 * med(x[1] for x in s) for d, s in suelos.items()}
objetivo = {'menu': 0.5, 'F, 300 filas': 1.5, 'M, 30 dias': 2.0, 'D, 20 filas': 0.7, 'informe 1 pag. firmado': 1.5}
print('(a) Una conexion, una peticion tras otra (wrk -c1 -t1, %s s x %s rondas; medianas de las rondas)' % (dur, runs))
for d, t in (('sqlite', 'SQLite'), ('pg', 'PostgreSQL')):
    if d in sw:
        print('    suelo ODBC %-11s %6.2f ms por proceso (CPU del proceso %.2f ms)' % (t + ':', sw[d], sc[d]))
print('    x suelo: entre el suelo de la misma base (su tiempo de reloj); CPU: del servidor, por peticion')
print('    %-24s %-26s %8s %7s %8s %7s %7s %6s  %s' % ('pagina', 'servidor', 'ms/pet', 'x suelo', 'CPU ms',
      'x suelo', 'pet.', 'malas', 'objetivo'))
for q in orden_q:
    for k in ('sqc', 'sqr', 'pgc', 'pgr', 'pgb'):
        if (k, q) not in a:
            continue
        vs = a[(k, q)]
        w = med(por_pet(v)[0] for v in vs)
        c = med(por_pet(v)[1] for v in vs)
        f = sw[base[k[:2]]]
        malas = sum(v[3] + v[4] + v[5] for v in vs)
        meta = ''
        if k == 'sqr':
            meta = '<= %.1f suelos: %s' % (objetivo[q], 'si' if w / f <= objetivo[q] else 'NO')
        elif k == 'pgr' and ('sqr', q) in a:
            ws = med(por_pet(v)[0] for v in a[('sqr', q)])
            meta = '%.2f x SQLite residente (<= 1.2: %s)' % (w / ws, 'si' if w / ws <= 1.2 else 'NO')
        elif k in ('sqc', 'pgc', 'pgb'):
            r = 'sqr' if k == 'sqc' else 'pgr'
            if (r, q) in a:
                meta = 'CGI / residente: %.1f x' % (w / med(por_pet(v)[0] for v in a[(r, q)]))
        print('    %-24s %-26s %8.2f %7.2f %8.2f %7.2f %7d %6d  %s' % (q, nombres[k], w, w / f, c, c / f,
              sum(v[0] for v in vs), malas, meta))
print()
print('(b) 32 clientes a la vez, SQLite (wrk -c32 -t2, %s s; el cliente comparte los procesadores;' % dur_carga)
print('    CPU ms: del servidor, con las peticiones que seguian en curso al parar el cliente)')
print('    %-24s %-26s %8s %7s %7s %6s %8s %8s %8s  %s' % ('pagina', 'servidor', 'pet/s', 'no 2xx', 'socket',
      'malas', 'p50 ms', 'p99 ms', 'CPU ms', 'objetivo'))
for q in orden_q:
    for k in ('sqc', 'sqr'):
        if (k, q) not in b:
            continue
        v = b[(k, q)][0]
        meta = ''
        if k == 'sqr' and ('sqc', q) in b:
            x = b[('sqc', q)][0]
            veces = (v[0] / v[1]) / (x[0] / x[1])
            meta = '%.1f x CGI (>= 5: %s)' % (veces, 'si' if veces >= 5 else 'NO')
            if q == 'menu':
                meta += ', p99 < 1 s: %s' % ('si' if v[7] < 1000 else 'NO')
        print('    %-24s %-26s %8.1f %7d %7d %6d %8.1f %8.1f %8.2f  %s' % (q, nombres[k], v[0] / v[1], v[3], v[4],
              v[5], v[6], v[7], 1000 * v[8] / v[0], meta))
print()
print('(c) Memoria de un proceso residente (SQLite, --procesos 1), peticiones variadas')
filas = [l.split() for l in open(mem) if l.strip()]
papel = {'1': 'proceso de lighttpd', '2': 'trabajador'}
for n, pid, nivel, rss, hwm, fallos, raras, cortes in filas:
    print('    tras %6s peticiones: %-20s pid %6s VmRSS %6.1f MB, VmHWM %6.1f MB (%s errores HTTP, %s raras, %s cortes)' %
          (n, papel.get(nivel, 'nivel ' + nivel), pid, int(rss) / 1024, int(hwm) / 1024, fallos, raras, cortes))
for nivel in sorted({f[2] for f in filas}):
    mias = [f for f in filas if f[2] == nivel]
    if len(mias) >= 2:
        d = (int(mias[-1][3]) - int(mias[0][3])) / 1024
        print('    %s: de %s a %s peticiones %+.1f MB de VmRSS%s' % (papel.get(nivel, nivel), mias[0][0], mias[-1][0], d,
              '' if len({f[1] for f in mias}) == 1 else ' (OJO: el proceso ha cambiado)'))
EOF
