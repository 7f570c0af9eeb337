#!/bin/bash
# Times a batch conversion by kolwerra against ImageMagick on the same files.
# usage: bench/compare_peers.sh bmp|jpg|tga FILE...     (env RUNS=5, QUALITY=75)
# kolwerra converts all files in one process; ImageMagick's mogrify does the same, so both pay
# start-up once. Prints the median wall time of RUNS runs for each.
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$1; shift
runs=${RUNS:-5}
quality=${QUALITY:-75}
bin=${KOLWERRA:-build/kolwerra}
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
mkdir -p "$out/kw" "$out/im"
extra=()
[ "$fmt" = jpg ] && extra=(--quality "$quality")
imextra=()
[ "$fmt" = jpg ] && imextra=(-quality "$quality")

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() {
  for _ in $(seq "$runs"); do
    s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s.%N)
    awk -v a="$s" -v b="$e" 'BEGIN {print b - a}'
  done | median
}
kw=$(timeit "$bin" --to "$fmt" --target-dir "$out/kw" "${extra[@]}" "$@")
im=$(timeit mogrify -path "$out/im" -format "$fmt" "${imextra[@]}" "$@")
printf '%d files -> %s: kolwerra %.3f s, ImageMagick mogrify %.3f s (median of %d)\n' "$#" "$fmt" "$kw" "$im" "$runs"
