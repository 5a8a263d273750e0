#!/usr/bin/env bash
# Checks manual pages as man and lintian read them: groff has no warning,
# and at no width is a line broken inside a word, a name or a path.
set -euo pipefail
status=0
for page in "$@"; do
  out=$(groff -k -ww -man -z "$page" 2>&1)
  [ -z "$out" ] || { echo "$page: $out"; status=1; }
  for width in $(seq 30 120); do
    # col -b drops the overstrikes of bold and italic.
    split=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -rLL="${width}n" "$page" 2>/dev/null | col -b |
            grep -E '[[:alnum:]][-‐]$' || true)
    [ -z "$split" ] || { echo "$page at $width columns: $split"; status=1; break; }
  done
done
exit $status
