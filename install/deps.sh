#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Usage: install/deps.sh build|run|test|bench
set -euo pipefail

BUILD_PKGS=(g++ cmake ninja-build pkg-config libgtest-dev unixodbc-dev unixodbc odbcinst
  libsqliteodbc libhpdf-dev libqpdf-dev libssl-dev zlib1g-dev libzint-dev libcairo2-dev libstb-dev
  libcurl4-openssl-dev libldap-dev sqlite3 libfcgi-dev libargon2-dev python3-fonttools fonts-liberation2)
RUN_PKGS=(lighttpd odbc-postgresql openssl libcurl4 python3-aiosmtpd libcairo2 fonts-liberation2 icc-profiles-free
  libfcgi0ldbl libargon2-1)
TEST_PKGS=(clang libclang-rt-14-dev odbc-postgresql postgresql-15 slapd ldap-utils lighttpd curl
  python3-aiosmtpd qpdf poppler-utils openssl hyperfine chromium python3-pil pgbouncer nodejs
  nginx-light spawn-fcgi zbar-tools)
# The other typesetters the typesetting benchmark compares with.
BENCH_PKGS=(hyperfine python3 poppler-utils weasyprint wkhtmltopdf chromium wrk lighttpd libfcgi0ldbl)

want=("${BUILD_PKGS[@]}")
case "${1:-build}" in
  run) want+=("${RUN_PKGS[@]}") ;;
  # npm comes with nodejs from NodeSource and separately on Debian's own.
  test) want+=("${RUN_PKGS[@]}" "${TEST_PKGS[@]}")
        command -v npm >/dev/null || want+=(npm) ;;
  bench) want+=("${BENCH_PKGS[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" != 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
# Another apt-get may hold the lock (unattended upgrades, a parallel job): wait for it.
apt_retry() {
  for i in $(seq 1 60); do
    if $SUDO apt-get -o DPkg::Lock::Timeout=60 "$@"; then return 0; fi
    echo "apt-get ocupado, reintento ($i)..." >&2
    sleep 5
  done
  return 1
}
echo "Instalando: ${missing[*]}" >&2
apt_retry update -q
apt_retry install -y -q --no-install-recommends "${missing[@]}"
