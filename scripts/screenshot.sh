#!/usr/bin/env bash
# Takes data/screenshot.png, the picture the metainfo shows: the real main
# window on a virtual display, over a small register of invented tenants.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" --tests
"$top/scripts/build.sh" >/dev/null
scratch=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for wait in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
cd "$scratch"

start() {
  # Without tenant.css, which it says on standard error.
  "$top/build/velmora" >/dev/null 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Velmora$' | head -n 1)
}
stop() {
  for attempt in 1 2 3 4 5 6; do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+q
    timeout 5 tail --pid="$pid" -f /dev/null && return
  done
  kill "$pid"
}

# The first start makes the register, with its table as the program has it.
start
stop
sqlite3 default_customer.db "
  INSERT INTO Customer (CompanyName, ResponsibleName, RentPeriodicity, RentReview, AnnualRentPreTax)
  VALUES ('Atelier Lemoine', 'Claire Lemoine', 'BIANNUAL', 'MARCH', 9600),
         ('Boulangerie Martin', 'Paul Martin', 'MONTHLY', 'JANUARY', 14400),
         ('Cabinet Dufour', 'Anne Dufour', 'QUARTERLY', 'APRIL', 24000),
         ('Garage des Tilleuls', 'Marc Roux', 'BIANNUAL', 'JULY', 18000),
         ('Librairie du Port', 'Julie Caron', 'QUARTERLY', 'FEBRUARY', 12000),
         ('Pharmacie Centrale', 'Luc Bernard', 'MONTHLY', 'SEPTEMBER', 30000);"
start
sleep 1
shot=$top/data/screenshot.png
import -window "$window" png:- | convert - -strip "$shot"
stop
# The metainfo gives its size.
size=($(identify -format '%w %h' "$shot"))
sed -i "s|<image type=\"source\" width=\"[0-9]*\" height=\"[0-9]*\">|<image type=\"source\" width=\"${size[0]}\" height=\"${size[1]}\">|" \
  "$top/data/fr.velmora.Velmora.metainfo.xml"
echo "$shot"
