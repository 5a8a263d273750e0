#!/usr/bin/env bash
# Installs, from Debian's packages, whatever building and running Velmora
# needs and this machine lacks; with --tests, what the tests, benchmarks and
# package add. Does nothing when everything is there. As root it runs
# apt-get itself, otherwise through sudo; where neither can, it says what to
# install by hand.
set -euo pipefail

# Building and running the program.
packages=(
  build-essential cmake pkg-config
  libgtkmm-3.0-dev libsqlite3-dev libpq-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  groff-base man-db
  libxml2-dev libqpdf-dev icc-profiles-free
  libofx-dev
)
# The tests, the benchmarks and the package (scripts/test.sh).
test_packages=(
  sqlite3 libx11-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick
  dbus at-spi2-core python3-pyatspi
  clang libclang-rt-dev valgrind
  desktop-file-utils appstream libglib2.0-bin
  dpkg-dev lintian x11-utils
  poppler-utils libxml2-utils qpdf
  iproute2
)
# The tests fetch the e-invoice schema with npm; a machine that has npm
# of its own (Node.js installed by hand) keeps it.
command -v npm >/dev/null || test_packages+=(npm)
[ "${1:-}" = --tests ] && packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$package")
  fi
done
# The tests take a schema out of a Debian package with apt-get download,
# which needs the package lists: a machine that never read them reads them.
if [ "${1:-}" = --tests ] && [ ${#missing[@]} -eq 0 ] &&
   ! compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get update -q
  elif command -v sudo >/dev/null; then sudo apt-get update -q
  else echo "The package lists are missing: run apt-get update as root." >&2; fi
fi
[ ${#missing[@]} -eq 0 ] && exit 0

by_hand() {  # why
  {
    echo "$1"
    echo "Velmora needs these Debian packages: ${missing[*]}"
    echo "Install them as root (for example after su -), then run this again:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
  } >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || by_hand "You are not root, and sudo is not installed."
  as_root=(sudo)
fi

# The tests start servers of their own from PostgreSQL's binaries: the
# system is left with no cluster of its own and no server started at boot.
server=no
for package in "${missing[@]}"; do [ "$package" = postgresql ] && server=yes; done
if [ $server = yes ]; then
  conf=${VELMORA_CREATECLUSTER_CONF:-/etc/postgresql-common/createcluster.conf}
  grep -qs '^create_main_cluster *= *false' "$conf" ||
    { "${as_root[@]}" mkdir -p "$(dirname "$conf")" &&
      echo "create_main_cluster = false" | "${as_root[@]}" tee -a "$conf" >/dev/null; } ||
    by_hand "${as_root[*]:+${as_root[*]} }could not write $conf."
fi

echo "Installing: ${missing[*]}"
{ "${as_root[@]}" apt-get update &&
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive UCF_FORCE_CONFFOLD=1 \
    apt-get install -y -o Dpkg::Options::=--force-confold "${missing[@]}"; } ||
  by_hand "${as_root[*]:+${as_root[*]} }apt-get failed."
if [ $server = yes ] && [ -d /run/systemd/system ]; then
  "${as_root[@]}" systemctl disable --now postgresql.service >/dev/null 2>&1 || true
fi
