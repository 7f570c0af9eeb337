#!/bin/bash
# Output sizes and times of the PNG, TIFF and WebP targets against ImageMagick's convert, for a
# folder of photo-like and a folder of screenshot-like pictures (made here with ImageMagick, as
# lossless PNG sources): kolwerra --to png|tif|webp (one process for all files) against convert
# to PNG, to TIFF with LZW and to WebP at the same quality (one process per file).
# usage: bench/modern_vs_convert.sh        env: KOLWERRA (default build-release/kolwerra, else
# build/kolwerra), COUNT pictures per folder (default 6), QUALITY (default 70)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${KOLWERRA:-}
[ -n "$bin" ] || { [ -x build-release/kolwerra ] && bin=build-release/kolwerra || bin=build/kolwerra; }
bin=$(realpath "$bin")
q=${QUALITY:-70}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/screens"
for i in $(seq 1 "${COUNT:-6}"); do
  # Photo-like: smooth random fields with fine noise, 1600 x 1200.
  convert -size 1600x1200 -seed "$i" plasma:fractal -blur 0x1 -attenuate 0.3 +noise Gaussian "$work/photos/p$i.png"
  # Screenshot-like: flat areas, window frames, lines of text, 1280 x 800.
  text=()
  for l in $(seq 0 28); do
    text+=(-draw "text 60,$((90 + l * 21)) 'Zeile $l: Konvertierung von Bild$((l + i)).pcx nach Bild$((l + i)).png'")
  done
  convert -size 1280x800 xc:'#f0f0f0' -fill '#2b579a' -draw "rectangle 0,0 1280,32" \
    -fill white -draw "rectangle 40,60 $((600 + i * 40)),700" -fill '#dddddd' -draw "rectangle 660,60 1240,700" \
    -fill black -font DejaVu-Sans -pointsize 14 "${text[@]}" "$work/screens/s$i.png"
done
timeit() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; echo "$(date +%s.%N) - $s" | bc; }
sizes() { du -cb "$@" 2>/dev/null | tail -1 | cut -f1; }
# convert once per file: imloop OUTDIR EXT OPTION... -- FILE...
imloop() {
  local out=$1 ext=$2; shift 2
  local -a o=()
  while [ "$1" != "--" ]; do o+=("$1"); shift; done; shift
  for f; do b=$(basename "$f"); convert "$f" "${o[@]}" "$out/${b%.*}.$ext"; done
}
printf "%-8s %-6s %12s %8s %12s %8s\n" folder target "kolwerra B" "s" "convert B" "s"
for set in photos screens; do
  src=("$work/$set"/*.png)
  for t in png tif webp; do
    kw="$work/kw-$set-$t"; im="$work/im-$set-$t"; mkdir -p "$kw" "$im"
    args=(--to "$t" --target-dir "$kw"); [ "$t" = webp ] && args+=(--quality "$q")
    tk=$(timeit "$bin" "${args[@]}" "${src[@]}")
    case $t in
      png) opt=() ;;
      tif) opt=(-compress lzw) ;;
      webp) opt=(-quality "$q") ;;
    esac
    ti=$(timeit imloop "$im" "$t" "${opt[@]}" -- "${src[@]}")
    printf "%-8s %-6s %12s %8.2f %12s %8.2f\n" "$set" "$t" "$(sizes "$kw"/*)" "$tk" "$(sizes "$im"/*)" "$ti"
  done
done
