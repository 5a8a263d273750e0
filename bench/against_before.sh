#!/usr/bin/env bash
# Start-up to the first frame and one edit at 10,000 tenants, this build
# against another one (an earlier commit built in a folder of its own), in
# turns in the same run so that both see the same machine; prints each
# figure's medians and their ratio.
#   bench/against_before.sh BEFORE_BUILD [AFTER_BUILD] [ROUNDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
before=${1:?the build folder to compare against}
after=${2:-$top/build}
rounds=${3:-5}
filter='^BM_FirstFrame/10000/|^BM_Change/1/10000/'
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
  for side in before after; do
    build=$before
    [ "$side" = after ] && build=$after
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$build/bench/velmora_bench" \
      --benchmark_filter="$filter" --benchmark_color=false >"$out/$side-$round.txt" 2>/dev/null
  done
done
/usr/bin/python3 - "$out" "$rounds" <<'PY'
import re, statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
figures = {}
line = re.compile(r"^(BM_\S+?)/iterations\S*\s+([0-9.]+) ms")
for side in ("before", "after"):
    for r in range(1, rounds + 1):
        for text in open(f"{out}/{side}-{r}.txt"):
            text = re.sub(r"\x1b\[[0-9;]*m", "", text)
            if m := line.match(text):
                figures.setdefault(m.group(1), {}).setdefault(side, []).append(float(m.group(2)))
for name, sides in sorted(figures.items()):
    a, b = statistics.median(sides["after"]), statistics.median(sides["before"])
    print(f"{name}: before {b:.1f} ms, after {a:.1f} ms, after/before {a / b:.3f}")
    print("  before: " + " ".join(f"{x:.1f}" for x in sides["before"]))
    print("  after:  " + " ".join(f"{x:.1f}" for x in sides["after"]))
PY
