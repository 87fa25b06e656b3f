#!/bin/sh
# Differential test of the optimizer: generated programs run through the
# optimizer-on and optimizer-off builds must print the same and exit the same.
#   run.sh SECONDS                 random seeds until the time is up
#   run.sh --count N --seed S      seeds S .. S+N-1 (what CI runs)
#   run.sh 1800 --jobs 8 --ignore-context
#                                  fresh random seeds for 30 minutes on 8 cores;
#                                  ends with the count of programs and of differences
# ZV_ON and ZV_OFF name the two zv binaries (default build/release/zv and
# build/nooptimizer/zv); run.py --help lists the other options
# (--ignore-context, --ignore-report-context, --jobs, --out, --known).
# Beside it: reduce.py shrinks a differing program, compare.py compares whole
# programs (bench, classic, the test suite's files) and coverage.py counts
# what the generated programs reach (a -DZV_SHAPE_COUNTS=ON build).
exec python3 "$(dirname "$0")/run.py" "$@"
