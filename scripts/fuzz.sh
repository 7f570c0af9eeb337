#!/bin/bash
# Runs the libFuzzer targets of fuzz/ one after another (one process at a time) and prints a
# table: target, executions, executions per second, new coverage, findings, slowest input, and
# timeouts that took under a second of CPU (a busy machine's, set aside in under-load/).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   fuzz each target SECONDS (default 60) and go on past
#                                           findings; they are kept in build-fuzz/fuzz/findings/
#   scripts/fuzz.sh --check [SECONDS] [TARGET...]
#                                           the regression run: every seed and every kept crasher
#                                           once, then SECONDS (default 10) of fuzzing from a fixed
#                                           seed; stops at the first finding and fails
#
# The seeds of a target are its folder under fuzz/seeds/, the files under tests/data/ (kept
# crashers included) and the pictures the tests generate, as fuzz/targets.txt says.
# Builds build-fuzz/ with clang first. No single input may take more than a second.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

CHECK=0
if [ "${1:-}" = "--check" ]; then CHECK=1; shift; fi
SECONDS_EACH=${1:-$([ $CHECK = 1 ] && echo 10 || echo 60)}
shift || true
ONLY=("$@")

BUILD=$ROOT/build-fuzz
WORK=$BUILD/fuzz
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLWERRA_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang "${LAUNCHER[@]}" >/dev/null
nice cmake --build "$BUILD" -j2 --target fuzz_all >/dev/null

# The pictures the tests generate, once per build folder.
GENERATED=$WORK/generated
if [ ! -d "$GENERATED" ]; then
  mkdir -p "$GENERATED.tmp"
  /usr/bin/python3 tests/data/legacy/make_legacy.py "$GENERATED.tmp" >/dev/null
  /usr/bin/python3 tests/data/png/make_png.py "$GENERATED.tmp" >/dev/null
  mv "$GENERATED.tmp" "$GENERATED"
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A campaign writes reports unsymbolized (replay a finding for its stack): symbolizing under an
# alarm is slow and where the fuzzer's timeout report most often hangs.
[ $CHECK = 1 ] || export ASAN_OPTIONS=$ASAN_OPTIONS:symbolize=0 UBSAN_OPTIONS=$UBSAN_OPTIONS:symbolize=0
COMMON=(-timeout=1 -max_len=65536 -rss_limit_mb=2560)
# The regression run fails on crashes and real hangs, not on a second's jitter of a busy machine.
[ $CHECK = 1 ] && COMMON=(-timeout=10 -max_len=65536 -rss_limit_mb=2560)
# The fuzzer's own timeout report can deadlock (an alarm while a sanitizer report is printed), so
# every run also has an outer limit.

printf '%-11s %12s %8s %8s %9s %10s %11s\n' target executions exec/s new-cov findings slowest-ms under-load
FAILED=0
while read -r NAME SEEDFOLDER EXTENSIONS DICT; do
  case "$NAME" in ''|'#'*) continue ;; esac
  if [ ${#ONLY[@]} -gt 0 ] && [[ ! " ${ONLY[*]} " =~ " $NAME " ]]; then continue; fi

  SEEDS=$WORK/seeds/$NAME CORPUS=$WORK/corpus/$NAME FINDINGS=$WORK/findings/$NAME
  rm -rf "$SEEDS"
  mkdir -p "$SEEDS" "$CORPUS" "$FINDINGS"
  [ -d "fuzz/seeds/$SEEDFOLDER" ] && cp fuzz/seeds/"$SEEDFOLDER"/* "$SEEDS"/
  if [ "$EXTENSIONS" != - ]; then
    PATTERN=$(echo "$EXTENSIONS" | sed 's/,/|/g')
    find tests/data "$GENERATED" -type f | { grep -iE "\.($PATTERN)\$" || true; } |
      while read -r F; do cp "$F" "$SEEDS/$(echo "${F#"$ROOT"/}" | tr / _)"; done
  fi
  OPTIONS=("${COMMON[@]}")
  [ "$DICT" != - ] && OPTIONS+=(-dict="fuzz/dict/$DICT")
  LOG=$WORK/$NAME.log
  BEFORE=$(ls "$FINDINGS" | wc -l)
  START=$(date +%s)

  if [ $CHECK = 1 ]; then
    # Kept inputs first, each on its own, then fuzzing from a fixed seed; the first finding fails.
    if ! timeout -k 10 $(( SECONDS_EACH + 120 )) nice "$BUILD/fuzz/fuzz_$NAME" "${OPTIONS[@]}" -seed=1 \
        -max_total_time="$SECONDS_EACH" -print_final_stats=1 -artifact_prefix="$FINDINGS/" \
        "$CORPUS" "$SEEDS" >"$LOG" 2>&1; then
      FAILED=1
      echo "fuzz_$NAME: finding (log: $LOG)" >&2
      grep -m3 -E "ERROR|runtime error|Test unit written" "$LOG" >&2 || true
    fi
  else
    # A finding ends a run; the next run goes on from the grown corpus until the time is used up.
    # (libFuzzer's fork mode would go on by itself, but starts a process, and replays a corpus,
    # every few seconds, which the slow-starting metafile and JPEG targets cannot afford.)
    : >"$LOG"
    while LEFT=$(( START + SECONDS_EACH - $(date +%s) )); [ $LEFT -gt 0 ]; do
      timeout -k 10 $(( LEFT + 60 )) nice "$BUILD/fuzz/fuzz_$NAME" "${OPTIONS[@]}" -max_total_time=$LEFT \
        -print_final_stats=1 -artifact_prefix="$FINDINGS/" "$CORPUS" "$SEEDS" >>"$LOG" 2>&1 && break
    done
  fi
  EXECS=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOG" | awk '{ S += $1 } END { print S + 0 }')
  COV0=$(grep -m1 -oE 'INITED cov: [0-9]+' "$LOG" | grep -oE '[0-9]+$' || true)
  COV1=$(grep -oE '^#[0-9]+.*cov: [0-9]+' "$LOG" | tail -1 | grep -oE '[0-9]+$' || true)
  ELAPSED=$(( $(date +%s) - START ))
  EXECS=${EXECS:-0} COV0=${COV0:-0} COV1=${COV1:-0}
  NEW=$(( $(ls "$FINDINGS" | wc -l) - BEFORE ))
  # libFuzzer's timeout counts wall-clock time, so on a busy machine an input may pass the
  # second while waiting for a core. Every new timeout is replayed and timed in CPU seconds
  # (process start included); one that stays under the second is set aside in under-load/ and
  # counted apart, not as a finding.
  LOADED=0
  if [ $CHECK = 0 ] && [ "$NEW" -gt 0 ]; then
    while read -r F; do
      /usr/bin/time -o "$WORK/cpu.time" -f '%U %S' "$BUILD/fuzz/fuzz_$NAME" -runs=1 "$F" >/dev/null 2>&1 || true
      CPU=$(tail -1 "$WORK/cpu.time" | awk '{ print $1 + $2 }')
      if awk -v c="${CPU:-9}" 'BEGIN { exit !(c < 1) }'; then
        mkdir -p "$WORK/under-load/$NAME"
        mv "$F" "$WORK/under-load/$NAME/"
        echo "${CPU}s of CPU: $(basename "$F")" >>"$WORK/under-load/$NAME/cpu.txt"
        LOADED=$(( LOADED + 1 )) NEW=$(( NEW - 1 ))
      fi
    done < <(find "$FINDINGS" -maxdepth 1 -name 'timeout-*' -newermt "@$START")
  fi

  # The slowest kept input: each corpus file once, timed by the fuzzer itself.
  SLOWEST=
  [ $CHECK = 1 ] || SLOWEST=$(find "$CORPUS" "$SEEDS" -type f -print0 | xargs -0 -r -n 500 timeout -k 10 300 nice "$BUILD/fuzz/fuzz_$NAME" \
      "${COMMON[@]}" 2>&1 | sed -nE 's/^Executed (.*) in ([0-9]+) ms$/\2 \1/p' | sort -n | tail -1 || true)
  [ $CHECK = 1 ] || echo "$SLOWEST" >"$WORK/$NAME.slowest"
  printf '%-11s %12s %8s %8s %9s %10s %11s\n' "$NAME" "$EXECS" "$(( EXECS / (ELAPSED > 0 ? ELAPSED : 1) ))" \
    "$(( COV1 - COV0 ))" "$NEW" "${SLOWEST%% *}" "$LOADED"
done <fuzz/targets.txt
exit $FAILED
