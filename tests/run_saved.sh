#!/bin/sh
# run_saved.sh ZV FILE PREFIX: runs ZV FILE as a test, keeping its stdout,
# stderr and exit status in PREFIX.out, PREFIX.err and PREFIX.status, so that
# the whole-output comparison of the two builds (tests/differential/compare.py
# --saved-on/--saved-off) takes them instead of running the file again
zv=$1 file=$2 prefix=$3
rm -f "$prefix.status"
"$zv" "$file" >"$prefix.out" 2>"$prefix.err" </dev/null
status=$?
cat "$prefix.out"
cat "$prefix.err" >&2
echo "$status" >"$prefix.status"
exit "$status"
