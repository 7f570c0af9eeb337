#!/bin/bash
# Side-by-side batch timing: kolwerra against GraphicsMagick (`gm mogrify`) and ImageMagick
# (`mogrify`) on generated pictures of each input format, for the bmp and jpg targets.
#
# usage: bench/peers.sh [FORMAT...]        (default: every format below)
#   env RUNS=5 (median of that many runs), COUNT=8 pictures of SIZE=1600x1200 per format,
#   KOLWERRA=build/kolwerra (a release build), BIG=8000x6000 for the peak-memory figure.
#
# Each tool converts the whole batch in one process, so start-up is paid once by each. kolwerra
# runs twice: with one job and with its default (all cores). The ratio columns divide kolwerra's
# time by the faster peer's; below 1 is faster than both peers.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
count=${COUNT:-8}
size=${SIZE:-1600x1200}
big=${BIG:-8000x6000}
bin=$(realpath "${KOLWERRA:-build/kolwerra}")
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(tif tga pcx sgi psd ppm gif bmp png jpg)
command -v gm >/dev/null || { echo "needs GraphicsMagick (gm): scripts/install-deps.sh" >&2; exit 2; }
[ -x "$bin" ] || { echo "no kolwerra at $bin: build it first (./run.sh --version)" >&2; exit 2; }

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
jobs_one=()
"$bin" --help 2>/dev/null | grep -q -- '--jobs' && jobs_one=(--jobs 1)

# Photo-like pictures: smooth gradients with noise, different for every file.
make_inputs() {
  local fmt=$1 dir=$work/in-$fmt opts=()
  mkdir -p "$dir"
  case $fmt in
    tif) opts=(-compress LZW) ;;
    tga|sgi|pcx) opts=(-compress RLE) ;;
    jpg) opts=(-quality 90) ;;
  esac
  for i in $(seq "$count"); do
    convert -size "$size" -seed "$i" plasma:fractal -blur 0x1 "${opts[@]}" "$dir/p$i.$fmt" 2>/dev/null
  done
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Median seconds of a batch, or "fail" when a run left fewer pictures than it was given (a
# failed conversion is no time to compare with). Runs in the input folder: `gm mogrify
# -output-directory` appends a file's whole path to the folder, so the files go by name.
timeit() {
  local times="" t
  for _ in $(seq "$runs"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    local s e
    s=$(date +%s.%N); (cd "$work/in-$fmt" && "$@") >/dev/null 2>&1 || true; e=$(date +%s.%N)
    t=$(awk -v a="$s" -v b="$e" 'BEGIN {printf "%.3f", b - a}')
    [ "$(find "$work/out" -type f | wc -l)" -lt "${#files[@]}" ] && t=fail
    times+="$t"$'\n'
  done
  if grep -q fail <<<"$times"; then echo fail; else printf '%s' "$times" | median; fi
}

printf '%-5s %-4s %9s %9s %9s %9s %9s %9s\n' input to kw-1job kw-all gm im ratio-1 ratio-all
for fmt in "${formats[@]}"; do
  make_inputs "$fmt"
  files=(); for f in "$work/in-$fmt"/*; do files+=("$(basename "$f")"); done
  for to in bmp jpg; do
    q=(); [ "$to" = jpg ] && q=(-quality 70)
    k1=$(timeit "$bin" --to "$to" --target-dir "$work/out" "${jobs_one[@]}" "${files[@]}")
    ka=$(timeit "$bin" --to "$to" --target-dir "$work/out" "${files[@]}")
    g=$(timeit gm mogrify -output-directory "$work/out" -format "$to" "${q[@]}" "${files[@]}")
    m=$(timeit mogrify -path "$work/out" -format "$to" "${q[@]}" "${files[@]}")
    awk -v f="$fmt" -v t="$to" -v k1="$k1" -v ka="$ka" -v g="$g" -v m="$m" 'BEGIN {
      p = (g == "fail") ? m : (m == "fail" || g + 0 < m + 0) ? g : m
      printf "%-5s %-4s %9s %9s %9s %9s", f, t, k1, ka, g, m
      if (p == "fail" || k1 == "fail" || ka == "fail") printf " %9s %9s\n", "-", "-"
      else printf " %9.2f %9.2f\n", k1 / p, ka / p }'
  done
  rm -rf "$work/in-$fmt"
done

# Peak memory of one large RGB picture to JPEG and BMP, against its 24-bit pixel size.
echo
pixels=$(awk -v s="$big" 'BEGIN {split(s, a, "x"); print a[1] * a[2] * 3}')
convert -size "$big" gradient:red-blue "$work/big.png" 2>/dev/null
convert "$work/big.png" -compress None "$work/big.tga"
convert "$work/big.png" -depth 8 -compress LZW "$work/big.tif"
convert "$work/big.png" -quality 90 "$work/big.jpg"
printf '%-5s %-4s %12s %12s %12s\n' input to kw-MiB gm-MiB im-MiB
for src in png tif tga jpg; do
  for to in jpg bmp; do
    peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
    rm -rf "$work/out"; mkdir -p "$work/out"
    k=$(peak "$bin" --to "$to" --target-dir "$work/out" "${jobs_one[@]}" "$work/big.$src")
    g=$(peak gm convert "$work/big.$src" "$work/out/g.$to")
    m=$(peak convert "$work/big.$src" "$work/out/m.$to")
    awk -v s="$src" -v t="$to" -v k="$k" -v g="$g" -v m="$m" -v p="$pixels" 'BEGIN {
      printf "%-5s %-4s %12.0f %12.0f %12.0f   (x pixels: %.2f %.2f %.2f)\n", s, t, k / 1024, g / 1024, m / 1024,
             k * 1024 / p, g * 1024 / p, m * 1024 / p }'
  done
done
