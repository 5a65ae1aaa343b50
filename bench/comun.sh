# Set-up shared by the request benchmarks, sourced from the repository root:
# an optimised build (made when BUILDDIR has no program yet), a temporary
# directory removed on exit, and the floor program every figure is set beside.
# After prepara_bench BUILDDIR: $build, $work, and $work/floor.
prepara_bench() {
  build="$1"
  command -v hyperfine >/dev/null || install/deps.sh test
  if [ ! -x "$build/varuvaro" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVV_SANITIZE=OFF -DVV_TESTS=OFF >/dev/null
    ninja -C "$build" varuvaro varuvaro-admin varuvaro-pdf
  fi
  work="$(mktemp -d /tmp/vvbench.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  cc -O2 -o "$work/floor" bench/floor.c
}
