#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan + UBSan) in build/fuzz
# and runs one of them: tests/fuzz/run.sh TARGET SECONDS [libFuzzer options]
# (SECONDS 0: no run, only the merge below; tests/fuzz/run.sh build only
# builds the four).
# TARGET is read, eval, format or number. SECONDS count from the start of
# the run (not the build): libFuzzer first runs every input of the corpora
# once, however long that takes (the INITED line), then new inputs until
# SECONDS have passed. The run starts from the saved
# corpus tests/fuzz/corpus/TARGET (seeded from tests/scheme when empty) and
# keeps new inputs in build/fuzz/corpus/TARGET; a crash leaves its input in
# build/fuzz/artifacts/TARGET and makes the script fail. With MERGE=1 the
# saved corpus is then replaced by the minimized union of both (files over
# 4 KB left out).
set -eu
cd "$(dirname "$0")/../.."
JOBS="${JOBS:-2}"
build() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Release -DZV_FUZZ=ON -DZV_BUILD_TOOLS=OFF \
    -DZV_UNITY=ON >/dev/null
  cmake --build build/fuzz -j "$JOBS" --target "$@"
}
# tests/fuzz/run.sh build: builds the four targets and runs none, so that
# several runs with FUZZ_NO_BUILD=1 can then share build/fuzz
if [ "${1:-}" = build ]; then
  build zv_fuzz_read zv_fuzz_eval zv_fuzz_format zv_fuzz_number
  exit 0
fi
target="${1:?usage: tests/fuzz/run.sh read|eval|format|number SECONDS [options]}"
seconds="${2:?usage: tests/fuzz/run.sh TARGET SECONDS [options]}"
shift 2
case "$target" in read|eval|format|number) ;; *) echo "unknown target: $target" >&2; exit 2 ;; esac

[ "${FUZZ_NO_BUILD:-0}" = 1 ] || build "zv_fuzz_$target"

saved="tests/fuzz/corpus/$target"
work="build/fuzz/corpus/$target"
seeds="build/fuzz/seeds/$target"
artifacts="build/fuzz/artifacts/$target"
mkdir -p "$saved" "$work" "$seeds" "$artifacts"

# Seeds: every top-level form of the Scheme tests (read, eval), the control
# strings of format calls there (format), and their number literals (number).
if [ -z "$(ls -A "$saved")" ] && [ -z "$(ls -A "$seeds")" ]; then
  for f in tests/scheme/*.scm; do
    base=$(basename "$f" .scm)
    case "$target" in
      read|eval)
        awk -v dir="$seeds" -v base="$base" '
          /^\(/ { n++ } n { print > (dir "/" base "-" n ".scm") }' "$f" ;;
      format)
        grep -o '(format #f "[^"]*"' "$f" | sed 's/^(format #f "//; s/"$//' | awk -v dir="$seeds" -v base="$base" '
          { n++; printf "%c%s%c1%c(a \"b\" #\\c)%c1.5", 2, $0, 0, 0, 0 > (dir "/" base "-" n) }' ;;
      number)
        grep -oE '(#[xbode])?[-+]?[0-9][0-9a-f./e@+i-]*' "$f" | sort -u | awk -v dir="$seeds" -v base="$base" '
          { n++; printf "%c%s", 8, $0 > (dir "/" base "-" n) }' ;;
    esac
  done
fi

# Leaks are checked by the replay tests (the ASan build frees the shared
# interpreter before exit); here they would cost a heap scan per input.
if [ "$seconds" -gt 0 ]; then
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
    "build/fuzz/tests/zv_fuzz_$target" -dict=tests/fuzz/zv.dict -max_total_time="$seconds" -max_len=4096 \
    -timeout=30 -rss_limit_mb=2048 -close_fd_mask=1 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$work" "$saved" "$seeds"
fi

if [ "${MERGE:-0}" = 1 ]; then
  rm -rf "$saved.new" && mkdir -p "$saved.new"
  "build/fuzz/tests/zv_fuzz_$target" -merge=1 -max_len=4096 -timeout=30 -rss_limit_mb=2048 -close_fd_mask=1 \
    "$saved.new" "$saved" "$work" "$seeds"
  find "$saved.new" -type f -size +4k -delete
  rm -rf "$saved" && mv "$saved.new" "$saved"
fi
