#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and
# this machine lacks. Does nothing when everything is there. As root it runs
# apt-get itself, otherwise through sudo; where neither can, it says what to
# install by hand.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtkmm-3.0-dev libsqlite3-dev sqlite3 libx11-dev libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool imagemagick
  dbus at-spi2-core python3-pyatspi
  clang libclang-rt-dev valgrind
  desktop-file-utils appstream libglib2.0-bin
  groff-base man-db dpkg-dev lintian x11-utils
  libcairo2-dev libpango1.0-dev fonts-dejavu-core poppler-utils
  libxml2-dev libxml2-utils libqpdf-dev qpdf icc-profiles-free nodejs
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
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
echo "Installing: ${missing[*]}"
{ "${as_root[@]}" apt-get update &&
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"; } ||
  by_hand "${as_root[*]:+${as_root[*]} }apt-get failed."
