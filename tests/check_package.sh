#!/usr/bin/env bash
# Builds the Debian package twice, from two copies of the sources in folders
# of different paths, and checks it as a landlord would meet it: both builds
# give the same bytes, and no installed file names a folder of the build;
# lintian finds no error and no warning; it
# holds what a desktop needs, its programs hardened; unpacked into a
# throwaway root, its manuals render in both languages, --help and --version
# answer without a display, and velmora started as the desktop starts it, in
# a fresh home, shows its icon and makes its register in the documents
# folder and nowhere else. Runs on a display of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two copies of the sources, and their build folders, of different paths,
# built at two different times; the time in them is the sources' own.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ -e "$top/.git" ] && SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null); then :
  else SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$top/data/debian/changelog" -S Timestamp); fi
fi
export SOURCE_DATE_EPOCH
sources() {  # folder
  mkdir -p "$1"
  tar -C "$top" --exclude=./.git --exclude='./build*' --exclude='./*.deb' -cf - . | tar -C "$1" -xf -
}
sources "$scratch/sources"
sources "$scratch/other/place/velmora"
deb=$("$scratch/sources/scripts/package.sh" "$scratch/build" | tail -n 1)
again=$("$scratch/other/place/velmora/scripts/package.sh" "$scratch/b" | tail -n 1)
if ! cmp -s "$deb" "$again"; then
  for package in "$deb" "$again"; do
    dpkg-deb --ctrl-tarfile "$package" | tar -tv --full-time
    dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time
    dpkg-deb --info "$package" md5sums
  done
  fail "two builds of the package differ"
fi

lintian --fail-on none "$deb" > "$scratch/lintian.txt" 2>&1 || true
cat "$scratch/lintian.txt"
! grep -q '^[EW]:' "$scratch/lintian.txt" || fail "lintian reports errors or warnings"

# Every French page in data/man, and its English page.
pages=()
for page in "$top"/data/man/*.1; do pages+=("$(basename "$page" .1)"); done
dpkg-deb --contents "$deb" > "$scratch/contents.txt"
for path in usr/bin/velmora usr/bin/orvane \
            usr/share/applications/fr.velmora.Velmora.desktop \
            usr/share/metainfo/fr.velmora.Velmora.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/fr.velmora.Velmora.svg \
            usr/share/doc/velmora/copyright \
            "${pages[@]/#/usr/share/man/fr/man1/}" "${pages[@]/#/usr/share/man/man1/}"; do
  case $path in usr/share/man/*) path=$path.1.gz ;; esac
  grep -q " \./$path\$" "$scratch/contents.txt" || fail "the package lacks $path"
done
# Fields read whole first: grep -q leaves at its first match, and under
# pipefail the writer it cut off would count as a failure.
grep -q 'libgtkmm-3.0-1v5' <<<"$(dpkg-deb --field "$deb" Depends)" || fail "no computed dependencies"
[ "$(dpkg-deb --field "$deb" Suggests)" = "sqlite3, yelp" ] || fail "Suggests: sqlite3, yelp"
for word in PDF PostgreSQL velmora-copie; do
  grep -q "$word" <<<"$(dpkg-deb --field "$deb" Description)" || fail "the description does not say $word"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
# The program finds its data from its prefix: no path of the sources or of
# the build is in any installed file.
for path in "$scratch" "$top"; do
  if named=$(grep -rlF "$path" "$root"); then fail "installed files name $path: $named"; fi
done
for program in velmora orvane; do
  dynamic=$(readelf -d "$root/usr/bin/$program")
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$program is linked without -z now"
  grep -q 'Flags:.* PIE' <<<"$dynamic" || fail "$program is not a position-independent executable"
  grep -q GNU_RELRO <<<"$(readelf -lW "$root/usr/bin/$program")" || fail "$program has no RELRO"
done
[ "$("$root/usr/bin/orvane")" = "Mensuelle Janvier/Avril/Juillet/Octobre" ] || fail "orvane"

for page in "${pages[@]}"; do
  for file in "$root/usr/share/man/fr/man1/$page.1.gz" "$root/usr/share/man/man1/$page.1.gz"; do
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $file: $warnings"
  done
  # The whole French page, in a French session and in any other.
  for language in fr en; do
    LC_ALL=C.UTF-8 MANPATH="$root/usr/share/man" man -L $language "$page" 2>/dev/null |
      grep -q '^DESCRIPTION' || fail "man -L $language $page shows no whole page"
    LC_ALL=C.UTF-8 MANPATH="$root/usr/share/man" man -L $language "$page" 2>/dev/null |
      grep -q '^NOM' || fail "man -L $language $page is not the French page"
  done
done

# A user's home, fresh; the documents folder is not set, so it is ~/Documents.
home="$scratch/home"
elsewhere="$scratch/elsewhere"
mkdir "$home" "$elsewhere"
user=(env -u XDG_CONFIG_HOME HOME="$home" LC_ALL=C.UTF-8
      PATH="$root/usr/bin:$PATH" XDG_DATA_DIRS="$root/usr/share:/usr/share")
for option in --help --version; do
  (cd "$elsewhere" && env -u DISPLAY "${user[@]}" velmora "$option" > "$scratch/out.txt" 2>&1) ||
    fail "velmora $option without a display: $(cat "$scratch/out.txt")"
  [ -z "$(find "$home" "$elsewhere" -mindepth 1)" ] || fail "velmora $option made files"
done
grep -qx 'velmora [0-9.]*' "$scratch/out.txt" || fail "velmora --version: $(cat "$scratch/out.txt")"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for wait in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"

# A process that has ended is gone, or a zombie that nobody has reaped yet.
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}
ends_within_5s() {
  for wait in $(seq 50); do running "$1" || return 0; sleep 0.1; done
  return 1
}

# Waits for velmora's window, checks its icon, and ends it with Ctrl+Q.
close_velmora() {  # pid, or nothing to find it by its window
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible ${1:+--pid "$1"} --name '^Velmora$' |
           head -n 1)
  [ -n "$window" ] || fail "no window"
  local pid=${1:-$(xdotool getwindowpid "$window")}
  grep -q 'Icon (' <<<"$(xprop -id "$window" _NET_WM_ICON)" || fail "the window has no icon"
  # A loaded machine may map the window before it takes the keyboard: ask again.
  for attempt in 1 2 3 4 5 6; do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+q
    ends_within_5s "$pid" && break
  done
  ! running "$pid" || fail "still running after Ctrl+Q"
}

# As the desktop starts it: the Exec line, run by GLib, from another folder.
desktop="$root/usr/share/applications/fr.velmora.Velmora.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
program=${exec_line%% *}
[ "$(PATH="$root/usr/bin" command -v "$program")" = "$root/usr/bin/velmora" ] ||
  fail "Exec=$exec_line does not start the installed velmora"
(cd "$elsewhere" && "${user[@]}" gio launch "$desktop" > "$scratch/out.txt" 2>&1) ||
  fail "gio launch: $(cat "$scratch/out.txt")"
close_velmora
folder="$home/Documents/Velmora"
made=$(cd "$scratch" && find home elsewhere ! -type d | sort)
[ "$made" = "$(printf 'home/Documents/Velmora/default_customer.db\nhome/Documents/Velmora/tenant.conf')" ] ||
  fail "from the desktop, the files are not in the documents folder alone: $made"
[ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is not the owner's alone"
grep -q "^Chemin du repertoire : $folder\$" "$scratch/out.txt" || fail "$(cat "$scratch/out.txt")"

# From a terminal in a fresh folder, it works there.
folder="$scratch/folder"
mkdir "$folder"
(cd "$folder" && exec "${user[@]}" velmora > "$scratch/out.txt" 2>&1) &
pid=$!
close_velmora "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "velmora exited with $status"
grep -q '^Initialisation des donnees : 0$' "$scratch/out.txt" || fail "no start-up: $(cat "$scratch/out.txt")"
[ -s "$folder/default_customer.db" ] || fail "no register made in the fresh folder"
echo "package $deb checked"
