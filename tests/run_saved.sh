#!/bin/sh
# run_saved.sh ZV FILE PREFIX [summary]: runs ZV FILE as a test, keeping its
# stdout, stderr and exit status in PREFIX.out, PREFIX.err and PREFIX.status,
# so that the whole-output comparison of the two builds
# (tests/differential/compare.py --saved-on/--saved-off) takes them instead
# of running the file again. With summary, a run whose output does not end
# its checks with "N passed, 0 failed" fails even when it exits 0 (a file
# that stopped early)
zv=$1 file=$2 prefix=$3 summary=${4:-}
rm -f "$prefix.status"
"$zv" "$file" >"$prefix.out" 2>"$prefix.err" </dev/null
status=$?
cat "$prefix.out"
cat "$prefix.err" >&2
echo "$status" >"$prefix.status"
if [ "$status" = 0 ] && [ -n "$summary" ] && ! grep -qE '[0-9]+ passed, 0 failed$' "$prefix.out"; then
  echo "run_saved.sh: $file ended without its checks' summary" >&2
  exit 1
fi
exit "$status"
