#!/usr/bin/env bash
# Peak resident size per tenant row of velmora builds, side by side:
#   bench/peak_rss.sh OLD_VELMORA NEW_VELMORA [TENANTS]
# Each is started in a fresh folder on an empty register and on TENANTS
# (2,000) tenants, with and without tenant.css, and read once it has built
# and drawn the whole register (no processor time for 3 s). Needs $DISPLAY.
set -euo pipefail
tenants=${3:-2000}
old=$(realpath "$1")
new=$(realpath "$2")

peak_kb() {  # binary tenants sheet
  local dir pid last=-1 same=0 now
  dir=$(mktemp -d)
  (
    cd "$dir"
    printf 'FILE_TENANT default_customer.db\n' > tenant.conf
    [ "$3" = 1 ] && echo 'button { padding: 2px; }' > tenant.css
    # The program makes the register; the tenants go in after.
    timeout 20 "$1" >/dev/null 2>&1 & pid=$!
    for _ in $(seq 100); do [ -s default_customer.db ] && break; sleep 0.1; done
    sleep 1; kill "$pid"; wait "$pid" 2>/dev/null || true
    if [ "$2" -gt 0 ]; then sqlite3 default_customer.db "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL
      SELECT i+1 FROM c WHERE i<$2-1) INSERT INTO Customer (CompanyName, RentPeriodicity,
      RentReview, AnnualRentPreTax) SELECT printf('Locataire %d',100000+i), CASE i%3 WHEN 0
      THEN 'MONTHLY' WHEN 1 THEN 'QUARTERLY' ELSE 'BIANNUAL' END, 'MAY', 6000+i FROM c;"; fi
  )
  cd "$dir"
  G_SLICE=always-malloc NO_AT_BRIDGE=1 "$1" >/dev/null 2>&1 & pid=$!
  while [ $same -lt 6 ]; do
    sleep 0.5
    now=$(awk '{print $14+$15}' "/proc/$pid/stat")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
  done
  awk '/VmHWM/{print $2}' "/proc/$pid/status"
  kill -9 "$pid"; wait "$pid" 2>/dev/null || true
  cd /; rm -rf "$dir"
}

for sheet in 1 0; do
  for binary in "$old" "$new"; do
    empty=$(peak_kb "$binary" 0 $sheet)
    full=$(peak_kb "$binary" "$tenants" $sheet)
    echo "$binary tenant.css=$sheet: $(( (full - empty) * 1000 / tenants )) bytes per row"
  done
done
