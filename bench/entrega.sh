#!/usr/bin/env bash
# Cost of the whole report request (ACCION=INFORME, process start to answer)
# on the demo site: a one-page report without signature and a five-page report
# (report pages, stored documents appended, signed), next to the login page of
# the same site and a trivial CGI program as the floor; then the time of each
# phase (compose, typeset, merge, sign) read from the log's timestamps.
#   bench/entrega.sh [BUILDDIR]   (an optimised build, made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build-rel}"
site="$(install/mksite "$work/site" --build "$build")"
db="$site/data/lab.db"
sql() { sqlite3 -bail "$db" "$1"; }
vivo="'3000-01-01 00:00:00'"

export REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1
cd "$site/cgi-bin"
sesion=$(QUERY_STRING='ACCION=ACCESO&USR=DRAPENA&PWD=pena2024' ./varuvaro |
  sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1)
[ -n "$sesion" ] || { echo "entrega.sh: no se pudo entrar como DRAPENA" >&2; exit 1; }

# The one-page report: Dra. Pena's complete analysis with the fewest results,
# without the laboratory's certificate (a model of its own without PFX).
corto=$(sql "SELECT A.SID||'&XFECHA='||A.FECHA FROM ADATOS A, AVALOR V WHERE A.DEMO1='M01' AND A.BAJA=$vivo
  AND V.SID=A.SID AND V.FECHA=A.FECHA AND V.BAJA=$vivo AND NOT EXISTS (SELECT 1 FROM DOCUMENTOS D
  WHERE D.SID=A.SID AND D.FECHA=A.FECHA) GROUP BY A.SID, A.FECHA
  HAVING SUM(V.STATUS IN ('D','F','P','R','d','r'))=0 ORDER BY COUNT(*), A.FECHA DESC LIMIT 1")
# The five-page report: her analysis with the most results, three stored
# documents attached to it (copies of a demo document) and the signature.
largo=$(sql "SELECT A.SID||'&XFECHA='||A.FECHA FROM ADATOS A, AVALOR V WHERE A.DEMO1='M01' AND A.BAJA=$vivo
  AND V.SID=A.SID AND V.FECHA=A.FECHA AND V.BAJA=$vivo GROUP BY A.SID, A.FECHA
  HAVING SUM(V.STATUS IN ('D','F','P','R','d','r'))=0 ORDER BY COUNT(*) DESC, A.FECHA DESC LIMIT 1")
sid_l=${largo%%&*}; fecha_l=${largo##*=}
sid_c=${corto%%&*}; fecha_c=${corto##*=}
for p in $(sql "SELECT PRUEBA FROM AVALOR WHERE SID=$sid_l AND FECHA=$fecha_l AND BAJA=$vivo ORDER BY ORDEN LIMIT 3"); do
  sql "INSERT INTO DOCUMENTOS (SID, FECHA, PRUEBA, DATOS, ALTA, BAJA) SELECT $sid_l, $fecha_l, '$p', DATOS,
       '2024-01-01 00:00:00', $vivo FROM DOCUMENTOS WHERE PRUEBA NOT IN ('-', 'KALDREN') LIMIT 1"
done
# The unsigned reports come from a copy of the site whose laboratory has no
# certificate.
cp -a "$site" "$work/nofirma"
sinfirma="$work/nofirma"
sed -i "s|$site/data/|$sinfirma/data/|" "$sinfirma/cgi-bin/nucleus.ini"
sqlite3 -bail "$sinfirma/data/lab.db" "UPDATE SECCION SET PARAMS='TITULO=Informe de laboratorio' WHERE SECCION1=''"

uno="ACCION=INFORME&SESIONID=$sesion&XSID=$corto"
cinco="ACCION=INFORME&SESIONID=$sesion&XSID=$largo"
for q in "$uno" "$cinco"; do
  programa=./varuvaro
  [ "$q" = "$uno" ] && programa="$sinfirma/cgi-bin/varuvaro"
  QUERY_STRING="$q" "$programa" >"$work/out.html"
  f=$(sed -n 's/.*url=\(pdf\/[^"]*\.pdf\).*/\1/p' "$work/out.html" | head -n1)
  f="$(dirname "$programa")/$f"
  [ -n "$f" ] || { echo "entrega.sh: sin informe para $q" >&2; sed -n '/mensaje/p' "$work/out.html" >&2; exit 1; }
  printf '   %-22s %s paginas, %s bytes, %s\n' "${q##*XSID=}" "$(qpdf --show-npages "$f")" "$(wc -c <"$f")" \
    "$(pdfsig "$f" 2>&1 | grep -q 'Signature is Valid' && echo firmado || echo sin firma)"
done

hyperfine -N --warmup 3 --runs "${RUNS:-30}" \
  -n "floor" "$work/floor" \
  -n "pagina de acceso" "./varuvaro" \
  -n "informe de 1 pagina" "env QUERY_STRING=$uno $sinfirma/cgi-bin/varuvaro" \
  -n "informe de 5 paginas, adjuntos y firma" "env QUERY_STRING=$cinco ./varuvaro" \
  --export-markdown "$work/result.md" --export-json "$work/result.json" >/dev/null
cat "$work/result.md"
/usr/bin/python3 - "$work/result.json" <<'EOF'
import json, sys
r = {x['command']: x for x in json.load(open(sys.argv[1]))['results']}
acceso = r['pagina de acceso']['mean']
for n in ('informe de 1 pagina', 'informe de 5 paginas, adjuntos y firma'):
    print('   %-40s %5.1f x la pagina de acceso, %5.1f x el suelo' %
          (n, r[n]['mean'] / acceso, r[n]['mean'] / r['floor']['mean']))
EOF

# Phases of one more request of each report, from the log's millisecond
# timestamps: start (session, access, analysis, script) up to "dos:", compose
# up to "PDF:", typeset and write up to "Informe escrito", then the merge and
# the signature.
for q in "$uno" "$cinco"; do
  dir=.
  [ "$q" = "$uno" ] && dir="$sinfirma/cgi-bin"
  cat "$dir"/log/*.LOG >"$work/antes" 2>/dev/null || : >"$work/antes"
  (cd "$dir" && QUERY_STRING="$q" ./varuvaro >/dev/null)
  cat "$dir"/log/*.LOG 2>/dev/null | tail -n +"$(($(wc -l <"$work/antes") + 1))" >"$work/linea"
  /usr/bin/python3 - "$work/linea" "${q##*XSID=}" <<'EOF'
import sys
def ms(l):
    h, m, s = l.split(' ')[0].split(':')
    return (int(h) * 3600 + int(m) * 60) * 1000 + float(s) * 1000
marcas = {}
lineas = open(sys.argv[1], encoding='cp1252', errors='replace').read().splitlines()
for l in lineas:
    for clave, texto in (('inicio', 'Entramos'), ('dos', '-> dos: '), ('pdf', '-> PDF: '),
                         ('escrito', 'Informe escrito'), ('adjuntos', 'Documentos adjuntados'),
                         ('firmado', 'Informe firmado'), ('fin', 'Devuelve HTML')):
        if texto in l and clave not in marcas:
            marcas[clave] = ms(l)
def d(a, b):
    return '%6.1f' % (marcas[b] - marcas[a]) if a in marcas and b in marcas else '     -'
tras = 'adjuntos' if 'adjuntos' in marcas else 'escrito'
print('   %-22s arranque+acceso %s  composicion %s  maquetacion %s  adjuntos %s  firma %s  total %s ms' %
      (sys.argv[2], d('inicio', 'dos'), d('dos', 'pdf'), d('pdf', 'escrito'), d('escrito', 'adjuntos'),
       d(tras, 'firmado'), d('inicio', 'fin')))
EOF
done
