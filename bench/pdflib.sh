#!/usr/bin/env bash
# Cost of report delivery's PDF library work, one process per run as in a
# request: appending a 4-page stored document to a 1-page report, signing
# the report with a PFX certificate, and both; next to the floor of a CGI
# process and to a process of the same program that does no PDF work.
# Usage: bench/pdflib.sh [BUILDDIR]   (a release build; made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-rel}"
command -v hyperfine >/dev/null || install/deps.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
ninja -C "$build" vvcore varuvaro-pdf >/dev/null
work="$(mktemp -d /tmp/vvbench-pdf.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" bench/floor.c
# The PDF layer loads its module from the program's own folder.
g++ -std=c++20 -O2 -I. bench/pdflib/PdfLibreria_bench.cpp "$build/libvvcore.a" -lodbc -lz -ldl \
  -o "$work/pdflib_bench"
cp "$build/varuvaro-pdf.so" "$work/"
b="$work/pdflib_bench"
"$b" prepara "$work"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -keyout "$work/key.pem" -out "$work/cert.pem" \
  -subj "/CN=Banco de pruebas" 2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout pass:banco -out "$work/firma.pfx"
cp "$work/informe.pdf" "$work/unido.pdf"
"$b" une "$work/unido.pdf" "$work/documento.pdf"
echo "informe $(qpdf --show-npages "$work/informe.pdf") p. $(stat -c %s "$work/informe.pdf") B," \
  "documento $(qpdf --show-npages "$work/documento.pdf") p. $(stat -c %s "$work/documento.pdf") B," \
  "unido $(stat -c %s "$work/unido.pdf") B"

# The merge works in place, so each run starts from a fresh copy of the report.
hyperfine -N --warmup 10 --runs "${RUNS:-100}" \
  --prepare true -n floor "$work/floor" \
  --prepare true -n "no PDF work" "$b nada" \
  --prepare true -n "module loaded, no PDF work" "env LD_PRELOAD=$work/varuvaro-pdf.so $b nada" \
  --prepare "cp $work/informe.pdf $work/r.pdf" -n "merge 1+4 pages" "$b une $work/r.pdf $work/documento.pdf" \
  --prepare "rm -f $work/s.pdf" -n "sign merged 5 pages" "$b firma $work/unido.pdf $work/s.pdf $work/firma.pfx banco" \
  --export-markdown "$work/result.md" >/dev/null
cat "$work/result.md"
