# Set-up shared by the request benchmarks, sourced from the repository root:
# an optimised build (made when BUILDDIR has no program yet), a temporary
# directory removed on exit, and the floor programs every figure is set beside:
# $work/floor writes a fixed answer; $work/floor_odbc CONNSTRING [SQL] also
# connects through the site's ODBC driver and runs one small query (the floor
# of any request that reads the database; see floor_base for a site's string).
# After prepara_bench BUILDDIR: $build, $work, $work/floor and $work/floor_odbc.
# A request gets its QUERY_STRING from env(1), and so every command of one
# hyperfine run, the floors included, is started through env: each pays the
# same extra program start (about 1.5 ms here), not the requests alone.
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
  cc -O2 -o "$work/floor_odbc" bench/floor_odbc.c -lodbc
}

# The connection string of a site (its nucleus.ini `base`), for floor_odbc.
floor_base() {  # SITE
  sed -n 's/^base=//p' "$1/cgi-bin/nucleus.ini" | tr -d '\r'
}
