#!/usr/bin/env bash
# Builds the Debian package and checks it as a landlord would meet it:
# lintian finds no error, it holds what a desktop needs, and unpacked into a
# throwaway root its programs start. Runs on the display in $DISPLAY.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb=$("$top/scripts/package.sh" | tail -n 1)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

lintian --fail-on none "$deb" > "$scratch/lintian.txt" 2>&1 || true
cat "$scratch/lintian.txt"
! grep -q '^E:' "$scratch/lintian.txt" || fail "lintian reports errors"

dpkg-deb --contents "$deb" > "$scratch/contents.txt"
for path in usr/bin/velmora usr/bin/orvane \
            usr/share/applications/fr.velmora.Velmora.desktop \
            usr/share/metainfo/fr.velmora.Velmora.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/fr.velmora.Velmora.svg \
            usr/share/man/man1/velmora.1.gz usr/share/man/man1/orvane.1.gz \
            usr/share/doc/velmora/copyright; do
  grep -q " \./$path\$" "$scratch/contents.txt" || fail "the package lacks $path"
done
dpkg-deb --field "$deb" Depends | grep -q 'libgtkmm-3.0-1v5' || fail "no computed dependencies"

root="$scratch/root"
dpkg -x "$deb" "$root"
[ "$("$root/usr/bin/orvane")" = "Mensuelle Janvier/Avril/Juillet/Octobre" ] || fail "orvane"
for page in velmora orvane; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z \
             "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# velmora from the root, in a fresh folder: its window comes, Ctrl+Q ends it.
folder="$scratch/folder"
mkdir "$folder"
(cd "$folder" && exec "$root/usr/bin/velmora" > "$scratch/out.txt" 2>&1) &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Velmora$' | head -n 1)
[ -n "$window" ] || fail "no window"
# A loaded machine may map the window before it takes the keyboard: ask again.
for attempt in 1 2 3 4 5 6; do
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+q
  timeout 5 tail --pid="$pid" -f /dev/null && break
done
kill -0 "$pid" 2>/dev/null && fail "still running after Ctrl+Q"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "velmora exited with $status"
grep -q '^Initialisation des donnees : 0$' "$scratch/out.txt" || fail "no start-up: $(cat "$scratch/out.txt")"
[ -s "$folder/default_customer.db" ] || fail "no register made in the fresh folder"
echo "package $deb checked"
