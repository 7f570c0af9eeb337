#!/bin/bash
# Times kolwerra against ImageMagick's convert on the sample JPEG files with hyperfine:
#   kolwerra --to jpg --quality 75 (one process for all files) against convert -quality 75
#   (one process per file, as convert works) and mogrify -quality 75 (one process for all files),
#   and the same for --to bmp.
# usage: bench/jpeg_vs_convert.sh [FILE...]   (default: tests/data/samples/jpeg/*.jpg)
# env: KOLWERRA (default build-release/kolwerra, else build/kolwerra), RUNS (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${KOLWERRA:-}
[ -n "$bin" ] || { [ -x build-release/kolwerra ] && bin=build-release/kolwerra || bin=build/kolwerra; }
convert=/usr/bin/convert
[ $# -gt 0 ] || set -- tests/data/samples/jpeg/*.jpg
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
mkdir -p "$out/kw" "$out/im"
files=$(printf "'%s' " "$@")
loop() {  # convert, one call per file, into $out/im with extension $1
  echo "for f in $files; do b=\$(basename \"\$f\"); $convert \"\$f\" ${2:-} \"$out/im/\${b%.*}.$1\"; done"
}
hyperfine --warmup 3 --runs "${RUNS:-30}" --export-markdown "$out/jpg.md" \
  -n "kolwerra --to jpg --quality 75" "$bin --to jpg --quality 75 --target-dir $out/kw $files" \
  -n "convert -quality 75" "$(loop jpg '-quality 75')" \
  -n "mogrify -quality 75" "mogrify -path $out/im -format jpg -quality 75 $files"
hyperfine --warmup 3 --runs "${RUNS:-30}" --export-markdown "$out/bmp.md" \
  -n "kolwerra --to bmp" "$bin --to bmp --target-dir $out/kw $files" \
  -n "convert (to bmp)" "$(loop bmp)" \
  -n "mogrify (to bmp)" "mogrify -path $out/im -format bmp $files"
cat "$out/jpg.md" "$out/bmp.md"
