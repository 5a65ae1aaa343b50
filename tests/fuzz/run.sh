#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, 20 by default). Exits non-zero when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-20}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DVV_FUZZ=ON -DVV_TESTS=OFF -DVV_SANITIZE=OFF >/dev/null
TARGETS=(Formula_fuzz Fecha_fuzz Parser_fuzz Traductor_fuzz typeset_fuzz Informe_fuzz Bloque_fuzz Soap_fuzz Grafico_fuzz)
ninja -C "$BUILD" "${TARGETS[@]}"

# A few valid inputs to start from (the formula target's first byte picks
# numeric/logical, native/SQL and evaluate/rewrite).
seeds() {
  local dir=$1
  case "$2" in
    Parser_fuzz | Traductor_fuzz | typeset_fuzz | Informe_fuzz | Bloque_fuzz | Grafico_fuzz)
      cp "$ROOT/tests/fuzz/seeds/${2%_fuzz}/"* "$dir/" ;;
    Formula_fuzz)
      printf '\0002+3*4' >"$dir/s1"
      printf '\000?EDAD<18:1?EDAD<65:2:3:1' >"$dir/s2"
      printf '\001SEXO="h","m"&(GLU<10|@TRUE)' >"$dir/s3"
      printf '\007SEXO<>"a","b"|EDAD>=@exp(2)^2' >"$dir/s4"
      printf '\000-:0' >"$dir/s5" ;;
    Fecha_fuzz)
      local i=0
      for s in 15/03/2024 15-Mar-2024 03/2024 2024 15/03/24 35a 2m; do
        printf '%s' "$s" >"$dir/s$i"
        i=$((i + 1))
      done ;;
  esac
}

status=0
for t in "${TARGETS[@]}"; do
  corpus=$(mktemp -d)
  seeds "$corpus" "$t"
  echo "== $t (${SECONDS_EACH}s)"
  (cd "$corpus" && "$ROOT/$BUILD/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 \
      -max_len=4096 -print_final_stats=0 "$corpus" 2>&1 | tail -5) || status=1
  if ls "$corpus"/crash-* "$corpus"/timeout-* "$corpus"/leak-* >/dev/null 2>&1; then status=1; fi
  rm -rf "$corpus"
done
exit $status
