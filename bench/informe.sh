#!/usr/bin/env bash
# Report composition benchmark: `varuvaro-admin informe` on the demo site, for
# a small analysis and for one of 60 results, composing alone (--html) and
# composing and typesetting (--pdf), next to a trivial program as the floor
# (process start-up) and to loading the same analysis alone (an empty
# translation script run against it), so that composition's own share shows.
# Release build.
# Usage: bench/informe.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-50}
command -v hyperfine >/dev/null || install/deps.sh test

BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
ninja -C "$BUILD" varuvaro varuvaro-admin >/dev/null

W=$(mktemp -d /tmp/vvinforme.XXXXXX)
trap 'rm -rf "$W"' EXIT
cc -O2 -o "$W/floor" bench/floor.c
install/mksite "$W/site" --build "$BUILD" >/dev/null
DB="$W/site/data/lab.db"

# The smallest demo analysis with validated results, and a new analysis of
# 60 validated results (every catalogue test, then again in other samples)
# for the same patient.
read -r PEQ_SID PEQ_FECHA GRANDE_SID GRANDE_FECHA PEQ_N < <(python3 - "$DB" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
vivo = '3000-01-01 00:00:00'
sid, fecha, _ = db.execute(
    "SELECT SID, FECHA, COUNT(*) FROM AVALOR WHERE BAJA=? AND STATUS IN ('V','I') "
    "GROUP BY SID, FECHA HAVING COUNT(*) >= 3 ORDER BY 3, 1 LIMIT 1", (vivo,)).fetchone()
pid, = db.execute("SELECT PID FROM ADATOS WHERE SID=? AND FECHA=? AND BAJA=?", (sid, fecha, vivo)).fetchone()
codigos = [c for c, in db.execute(
    "SELECT CODIGO FROM PRUEBAS WHERE CLASE='1' AND BAJA=? ORDER BY GRUPO, ORDEN", (vivo,))]
grande = 999001
db.execute("INSERT INTO ADATOS (SID, FECHA, PID, ALTA, BAJA) VALUES (?, 20240110, ?, '2024-01-10 08:00:00', ?)",
           (grande, pid, vivo))
filas = []
for i in range(60):
    codigo = codigos[i % len(codigos)]
    muestra = '' if i < len(codigos) else 'M%d' % (i // len(codigos))
    filas.append((grande, codigo, muestra, i + 1, '%d.%d' % (50 + i, i % 10)))
db.executemany("INSERT INTO AVALOR (SID, FECHA, PRUEBA, MUESTRA, ORDEN, STATUS, VALOR, QVAL, BAJA) "
               "VALUES (?, 20240110, ?, ?, ?, 'V', ?, 1, '3000-01-01 00:00:00')", filas)
db.commit()
print(sid, fecha, grande, 20240110, _)
PY
)
ADMIN="$W/site/cgi-bin/varuvaro-admin --site $W/site/cgi-bin/"
for caso in "$PEQ_SID $PEQ_FECHA $PEQ_N" "$GRANDE_SID $GRANDE_FECHA 60"; do
  set -- $caso
  $ADMIN informe "$1" "$2" --pdf "$W/x.pdf" >/dev/null
  echo "== analisis $1 de $2: $3 resultados, $(pdfinfo "$W/x.pdf" | awk '/^Pages/{print $2}') paginas"
done
: >"$W/vacio.txt"
hyperfine -N --warmup 5 --runs "$RUNS" --export-markdown "$W/result.md" \
  -n floor "$W/floor" \
  -n "carga 60" "$ADMIN guion $W/vacio.txt --sid $GRANDE_SID --fecha $GRANDE_FECHA" \
  -n "html pequeno" "$ADMIN informe $PEQ_SID $PEQ_FECHA --html $W/p.html" \
  -n "html 60" "$ADMIN informe $GRANDE_SID $GRANDE_FECHA --html $W/g.html" \
  -n "pdf pequeno" "$ADMIN informe $PEQ_SID $PEQ_FECHA --pdf $W/p.pdf" \
  -n "pdf 60" "$ADMIN informe $GRANDE_SID $GRANDE_FECHA --pdf $W/g.pdf" >/dev/null
cat "$W/result.md"
