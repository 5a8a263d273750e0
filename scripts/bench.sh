#!/usr/bin/env bash
# Builds and runs the benchmarks on a virtual display; extra arguments go to
# Google Benchmark (for example --benchmark_filter=Store).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" --tests
"$top/scripts/build.sh" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCHMARKS=ON >/dev/null
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
bench="$top/build/bench/velmora_bench"
echo "== without the accessibility bus"
"${display[@]}" "$bench" "$@"
echo "== with the accessibility bus, as on a GNOME desktop"
"${display[@]}" dbus-run-session -- env VELMORA_BENCH_A11Y=1 "$bench" "$@"
echo "== with the accessibility bus and a screen reader listening"
"${display[@]}" dbus-run-session -- bash -c '
  /usr/bin/python3 "$1" & reader=$!
  sleep 2
  shift
  status=0
  VELMORA_BENCH_A11Y=1 "$@" || status=$?
  kill "$reader"; wait "$reader" || true
  exit $status' reader "$top/bench/screen_reader.py" "$bench" "$@"
echo "== the month's invoices as one PDF, against cairo alone (no display)"
"$top/build/bench/velmora_invoice_bench"
echo "== the accountant's file of a year, against its lines written from memory (no display)"
"$top/build/bench/velmora_fec_bench"
echo "== a month's bank statement imported and matched, against libxml2 parsing it alone (no display)"
"$top/build/bench/velmora_statement_bench"
