#!/usr/bin/env bash
# The metainfo is valid without the network, and its screenshot is the one
# shipped in data/, at the size it says.
set -euo pipefail
metainfo=$1
data=$(dirname "$metainfo")
appstreamcli validate --no-net "$metainfo"
image=$(grep -o '<image [^>]*>[^<]*</image>' "$metainfo")
url=$(sed 's/.*>\(.*\)<.*/\1/' <<<"$image")
shot="$data/$(basename "$url")"
[ -f "$shot" ] || { echo "FAIL: $url is not in $data/"; exit 1; }
size=$(identify -format '%wx%h' "$shot")
said=$(sed 's/.* width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/' <<<"$image")
[ "$size" = "$said" ] || { echo "FAIL: $shot is $size, the metainfo says $said"; exit 1; }
