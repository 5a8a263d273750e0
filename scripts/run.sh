#!/usr/bin/env bash
# Installs what is missing, builds, and starts velmora in the current
# directory, where it keeps tenant.conf and the tenant database; with
# --documents, in Velmora in the documents folder, as the desktop starts it.
# Arguments go to velmora.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" >/dev/null
exec "$top/build/velmora" "$@"
