#!/usr/bin/env bash
# Cost of the reports a laboratory archives (ACCION=INFORME, CGI, process
# start to answer) beside the ODBC floor (a program that connects through the
# site's driver and runs one small query), in one hyperfine run:
#   - a one-page signed report;
#   - a long signed report with three charts in its template and four stored
#     documents appended;
#   - the graphs document (TIPO=G) of five charts.
# Each report is first checked as archived: pages, fonts embedded, signature.
#   bench/archivo.sh [BUILDDIR] [RUNS]   (an optimised build, made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/comun.sh
prepara_bench "${1:-build-rel}"
RUNS=${2:-20}
site="$(install/mksite "$work/site" --build "$build")"
db="$site/data/lab.db"
sql() { sqlite3 -bail "$db" "$1"; }
vivo="'3000-01-01 00:00:00'"

export REQUEST_METHOD=GET GATEWAY_INTERFACE=CGI/1.1 REMOTE_ADDR=127.0.0.1
cd "$site/cgi-bin"
sesion=$(QUERY_STRING='ACCION=ACCESO&USR=ADMIN&PWD=demo-admin' ./varuvaro |
  sed -n 's/.*name="SESIONID" value="\([^"]*\)".*/\1/p' | head -n1)
[ -n "$sesion" ] || { echo "archivo.sh: no se pudo entrar como ADMIN" >&2; exit 1; }

completos="FROM ADATOS A, AVALOR V WHERE A.BAJA=$vivo AND V.SID=A.SID AND V.FECHA=A.FECHA AND V.BAJA=$vivo
  AND NOT EXISTS (SELECT 1 FROM DOCUMENTOS D WHERE D.SID=A.SID AND D.FECHA=A.FECHA)
  AND NOT EXISTS (SELECT 1 FROM GENVALOR G WHERE G.SID=A.SID AND G.FECHA=A.FECHA)
  GROUP BY A.SID, A.FECHA HAVING SUM(V.STATUS IN ('D','F','P','R','d','r'))=0"
corto=$(sql "SELECT A.SID||'&XFECHA='||A.FECHA $completos ORDER BY COUNT(*), A.FECHA DESC LIMIT 1")
largo=$(sql "SELECT A.SID||'&XFECHA='||A.FECHA $completos ORDER BY COUNT(*) DESC, A.FECHA DESC LIMIT 1")
sid_l=${largo%%&*}; fecha_l=${largo##*=}
# Four stored documents (copies of a demo document) on the long report.
for p in $(sql "SELECT PRUEBA FROM AVALOR WHERE SID=$sid_l AND FECHA=$fecha_l AND BAJA=$vivo ORDER BY ORDEN LIMIT 4"); do
  sql "INSERT INTO DOCUMENTOS (SID, FECHA, PRUEBA, DATOS, ALTA, BAJA) SELECT $sid_l, $fecha_l, '$p', DATOS,
       '2024-01-01 00:00:00', $vivo FROM DOCUMENTOS WHERE PRUEBA NOT IN ('-', 'KALDREN') LIMIT 1"
done
# Three charts in the template of its first section: a line chart, a
# profile and a pie of two of its numeric tests.
set -- $(sql "SELECT PRUEBA FROM AVALOR WHERE SID=$sid_l AND FECHA=$fecha_l AND BAJA=$vivo AND VALOR GLOB '[0-9]*'
  ORDER BY ORDEN LIMIT 2")
c1=$1 c2=$2
seccion=$(sql "SELECT SECCION1 FROM PRUEBAS WHERE CODIGO='$c1' AND BAJA=$vivo")
cr=$'\r\n'
graficos="[GRAFICO${cr}EXISTE=$c1${cr}TITULO=Serie${cr}PUNTOS:${cr}1,$c1${cr}2,$c2${cr}FIN:]${cr}"
graficos+="[GRAFICO2${cr}EXISTE=$c1${cr}PUNTOS:${cr}$c1,A${cr}$c2,B${cr}]${cr}"
graficos+="[GRAFICO4${cr}PERFIL=NOPEDIDO${cr}EXISTE=$c2${cr}PUNTOS:${cr}$c1,A,${cr}$c2,B,FF00${cr}]${cr}"
sql "UPDATE SECCION SET CABECERA='$graficos' || COALESCE(CABECERA,'') WHERE SECCION1='$seccion' AND SECCION2=''
  AND SECCION3='' AND BAJA=$vivo"
# The graphs document of five charts: an analysis with five numeric results
# (or nearest to five) whose patient has most earlier analyses.
historia=$(sql "SELECT A.SID||'&XFECHA='||A.FECHA FROM ADATOS A WHERE A.BAJA=$vivo ORDER BY
  ABS((SELECT COUNT(*) FROM AVALOR V WHERE V.SID=A.SID AND V.FECHA=A.FECHA AND V.STATUS IN ('V','I','H','G')
  AND V.VALOR GLOB '[0-9]*' AND V.BAJA=$vivo) - 5),
  (SELECT COUNT(*) FROM ADATOS B WHERE B.PID=A.PID AND B.FECHA<A.FECHA AND B.BAJA=$vivo) DESC,
  A.FECHA DESC, A.SID LIMIT 1")

uno="ACCION=INFORME&SESIONID=$sesion&XSID=$corto"
siete="ACCION=INFORME&SESIONID=$sesion&XSID=$largo"
graf="ACCION=INFORME&SESIONID=$sesion&XSID=$historia&TIPO=G"
for q in "$uno" "$siete" "$graf"; do
  QUERY_STRING="$q" ./varuvaro >"$work/out.html"
  f=$(sed -n 's/.*url=\(pdf\/[^"]*\.pdf\).*/\1/p' "$work/out.html" | head -n1)
  [ -n "$f" ] || { echo "archivo.sh: sin informe para $q" >&2; exit 1; }
  printf '   %-32s %2s paginas, %7s bytes, %s imagenes, fuentes sin incrustar: %s, %s, qpdf %s\n' \
    "${q##*XSID=}" "$(qpdf --show-npages "$f")" "$(wc -c <"$f")" \
    "$(pdfimages -list "$f" 2>/dev/null | tail -n +3 | wc -l)" \
    "$(pdffonts "$f" 2>/dev/null | tail -n +3 | awk '$(NF-4) != "yes"' | wc -l)" \
    "$(pdfsig "$f" 2>&1 | grep -q 'Signature is Valid' && echo firmado || echo 'sin firma')" \
    "$(qpdf --check "$f" >/dev/null 2>&1 && echo limpio || echo 'con errores')"
done

base="$(floor_base "$site")"
hyperfine -N --warmup 3 --runs "$RUNS" \
  -n "suelo ODBC" "env QUERY_STRING=x $work/floor_odbc $base" \
  -n "informe de 1 pagina firmado" "env QUERY_STRING=$uno ./varuvaro" \
  -n "informe largo, 3 graficos, 4 adjuntos" "env QUERY_STRING=$siete ./varuvaro" \
  -n "documento de graficos" "env QUERY_STRING=$graf ./varuvaro" \
  --export-markdown "$work/result.md" --export-json "$work/result.json" >/dev/null
cat "$work/result.md"
/usr/bin/python3 - "$work/result.json" <<'EOF'
import json, sys
r = {x['command']: x for x in json.load(open(sys.argv[1]))['results']}
suelo = r['suelo ODBC']['mean']
for n, x in r.items():
    if n != 'suelo ODBC':
        print('   %-40s %5.1f x el suelo ODBC' % (n, x['mean'] / suelo))
EOF
