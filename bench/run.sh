#!/usr/bin/env bash
# Times the benchmark programs with the optimizer off and on and prints a
# Markdown table: per program the median CPU seconds (user + sys) of each
# build, their ratio, and the change of the "on" column against the table
# last committed as bench/results.md. Under it: start-up time and the resident
# memory of a fresh interpreter. Exits 1 when a program gives a wrong answer.
#
# usage: bench/run.sh [-n RUNS] [-j JOBS] [PROGRAM[=SIZE] ...]
#   -n RUNS   runs per program and build (default 3, or $BENCH_RUNS)
#   -j JOBS   parallel build jobs (default 3, or $BENCH_JOBS)
#   PROGRAM   the name of a bench/*.scm file; NAME=SIZE runs it at that size.
#             Default: every program at its own default size (or $BENCH_PROGRAMS).
# To record a new baseline: bench/run.sh > bench/results.md, then commit it.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=${BENCH_RUNS:-3}
jobs=${BENCH_JOBS:-3}
programs=${BENCH_PROGRAMS:-}

usage() {
  sed -n 's/^# \{0,1\}//; 8,13p' "$0" >&2
  exit "$1"
}

while getopts n:j:h opt; do
  case $opt in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    h) usage 0 ;;
    *) usage 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] && programs="$*"
if [ -z "$programs" ]; then
  for f in bench/*.scm; do programs="$programs $(basename "$f" .scm)"; done
fi
case $runs in '' | *[!0-9]* | 0) echo "run.sh: RUNS must be a positive number" >&2; exit 2 ;; esac

# the default size a program file gives bench-size
default_size() {
  sed -n "s/.*(defined? 'bench-size) bench-size \([0-9][0-9]*\).*/\1/p" "bench/$1.scm" | head -n 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# "name size" per program to run
for entry in $programs; do
  name=${entry%%=*}
  if [ ! -f "bench/$name.scm" ]; then
    echo "run.sh: no program bench/$name.scm" >&2
    exit 2
  fi
  size=${entry#*=}
  [ "$size" = "$entry" ] && size=$(default_size "$name")
  case $size in '' | *[!0-9]*) echo "run.sh: no size for $name" >&2; exit 2 ;; esac
  echo "$name $size"
done >"$scratch/programs"

# ---- builds ----

# build DIR [CMAKE OPTION...]: configures and builds the host and the start-up
# probe in DIR, with the build's output in DIR.log (shown when it fails)
build() {
  dir=$1
  shift
  if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TOOLS=OFF "$@" &&
         cmake --build "$dir" -j "$jobs" --target zv_host zv_startup; } >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "run.sh: building $dir failed" >&2
    exit 1
  fi
}

mkdir -p build
echo "building build/bench-off and build/bench-on (two full builds with -j $jobs; minutes the first time) ..." >&2
build build/bench-off -DZV_OPTIMIZER=OFF
build build/bench-on -DZV_OPTIMIZER=ON

# ---- timing ----

TIMEFORMAT='%3U %3S'

# median of the numbers on standard input, one a line
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit
    if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2]
    else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# time_once ZV NAME SIZE: appends the CPU seconds of one run to
# $scratch/times.ZV's build; returns 1 (the run's output on stderr) when the
# run exits non-zero
time_once() {
  zv=$1 name=$2 size=$3
  if t=$( { time "$zv" -e "(begin (define bench-size $size) (load \"bench/$name.scm\"))" \
              <"/dev/null" >"$scratch/out" 2>&1; } 2>&1 ); then
    echo "$t" | awk '{ print $1 + $2 }' >>"$scratch/times.$(basename "$(dirname "$zv")")"
  else
    { echo "$name (size $size) failed in $zv:"; cat "$scratch/out"; } >&2
    return 1
  fi
}

# time_program NAME SIZE: "OFF ON", the median seconds of each build over
# RUNS runs taken in turn (off, on, off, on ...) so that drift in the
# machine's speed touches both alike; FAIL for a build whose run failed
time_program() {
  : >"$scratch/times.bench-off"
  : >"$scratch/times.bench-on"
  off_ok=1 on_ok=1
  for _ in $(seq "$runs"); do
    [ $off_ok = 1 ] && { time_once build/bench-off/zv "$1" "$2" || off_ok=0; }
    [ $on_ok = 1 ] && { time_once build/bench-on/zv "$1" "$2" || on_ok=0; }
  done
  off=FAIL on=FAIL
  [ $off_ok = 1 ] && off=$(median <"$scratch/times.bench-off")
  [ $on_ok = 1 ] && on=$(median <"$scratch/times.bench-on")
  echo "$off $on"
}

# the "on" seconds per "program size" of the last committed table
baseline=$scratch/baseline
{ git show HEAD:bench/results.md 2>/dev/null || cat bench/results.md 2>/dev/null || true; } |
  awk -F'|' '/^\| *[A-Za-z0-9_-]+ *\|/ {
    for (i = 2; i <= 5; i++) gsub(/^ +| +$/, "", $i)
    if ($5 ~ /^[0-9.]+$/) print $2, $3, $5 }' >"$baseline"

status=0
table=$scratch/table
: >"$table"
while read -r name size; do
  echo "running $name $size ..." >&2
  set -- $(time_program "$name" "$size")
  off=$1 on=$2
  [ "$off" = FAIL ] || [ "$on" = FAIL ] && status=1
  old=$(awk -v n="$name" -v s="$size" '$1 == n && $2 == s { print $3; exit }' "$baseline")
  echo "$name $size $off $on ${old:--}" >>"$table"
done <"$scratch/programs"

# ---- start-up ----

# the medians of the start-up probe's figures over RUNS runs: "ms rss_kb init_rss_kb"
startup() {
  for _ in $(seq "$runs"); do "$1" </dev/null || break; done |
    awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); print kv[1], kv[2] } }' >"$scratch/startup"
  for key in startup_ms rss_kb init_rss_kb; do
    awk -v k=$key '$1 == k { print $2 }' "$scratch/startup" | median
  done | paste -sd' '
}
startup_off=$(startup build/bench-off/zv_startup)
startup_on=$(startup build/bench-on/zv_startup)

# ---- report ----

commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "Benchmarks at commit $commit, $(date -u +%Y-%m-%d): median CPU seconds (user + sys) of $runs runs;"
echo "off/on above 1 means the optimizer is faster; the last column compares \"on\" with the previous table."
echo
echo "| program | size | off (s) | on (s) | off/on | on vs previous |"
echo "| --- | --: | --: | --: | --: | --: |"
awk '{
  ratio = ($3 ~ /^[0-9.]+$/ && $4 ~ /^[0-9.]+$/ && $4 > 0) ? sprintf("%.2f", $3 / $4) : "-"
  change = ($4 ~ /^[0-9.]+$/ && $5 ~ /^[0-9.]+$/ && $5 > 0) ? sprintf("%+.0f%%", ($4 - $5) / $5 * 100) : "-"
  printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, ratio, change }' "$table"
echo
set -- $startup_off
off_ms=${1:-} off_rss=${2:-} off_init=${3:-}
set -- $startup_on
on_ms=${1:-} on_rss=${2:-} on_init=${3:-}
mb() { [ -n "$1" ] && awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }' || echo -; }
ms() { [ -n "$1" ] && awk -v t="$1" 'BEGIN { printf "%.1f ms", t }' || echo -; }
echo "Start-up, zv_init and evaluating \"1\" (median): off $(ms "$off_ms"), on $(ms "$on_ms")."
echo "Resident memory of an interpreter that has evaluated nothing: off $(mb "$off_rss"), on $(mb "$on_rss")" \
     "(zv_init's share: off $(mb "$off_init"), on $(mb "$on_init"))."
exit $status
