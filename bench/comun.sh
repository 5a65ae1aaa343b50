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
    ninja -C "$build"  # the programs, the PDF module and the reduced report fonts
  fi
  work="$(mktemp -d /tmp/vvbench.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  cc -O2 -o "$work/floor" bench/floor.c
  cc -O2 -o "$work/floor_odbc" bench/floor_odbc.c -lodbc
}

# A site over a new PostgreSQL database that holds the benchmark volume (N
# analyses of M results), on a test server started for the run. Sets $pg
# (the site), $pg_conn and $pg_root; the caller stops the server with
# VV_PG_ROOT=$pg_root tests/pg/stop.sh. Further arguments go to mksite.
sitio_pg_volumen() {  # DIR DBNAME BUILDDIR N M [MKSITE-ARGS...]
  local dir=$1 base=$2 build_pg=$3 n_pg=$4 m_pg=$5
  shift 5
  eval "$(tests/pg/start.sh)"
  pg_root=$VV_PG_ROOT
  pg_conn="host=127.0.0.1 port=$VV_PG_PORT user=postgres dbname=$base"
  pg="$(install/mksite "$dir" --build "$build_pg" --postgres "$pg_conn" --crear-pg "$@" 2>/dev/null)"
  psql -X -q "host=127.0.0.1 port=$VV_PG_PORT user=postgres dbname=postgres" -c "DROP DATABASE $base" >/dev/null
  install/mkdb.sh postgresql "$pg_conn" --crear --volume "$n_pg" "$m_pg" >/dev/null 2>&1
}

# The connection string of a site (its nucleus.ini `base`), for floor_odbc.
floor_base() {  # SITE
  sed -n 's/^base=//p' "$1/cgi-bin/nucleus.ini" | tr -d '\r'
}
