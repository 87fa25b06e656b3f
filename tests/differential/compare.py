#!/usr/bin/env python3
"""Whole programs through the optimizer-on and optimizer-off builds: exit
status, stdout and stderr must be the same, byte for byte, but for what an
unbound-variable message says after its symbol (see run.py).

  compare.py [--jobs J] [--only bench|classic|scheme]

The programs: bench/*.scm at small sizes (each checks its own answer and
exits 1 when it is wrong), tests/differential/classic/*.scm (small classic
benchmark programs, each checking its known answers) and the test suite's
tests/scheme/*.scm files. A program that exits non-zero in both builds fails
too, unless it is a test-suite file (whose own pass count the ctest cases
judge). ZV_ON and ZV_OFF name the two binaries (default build/release/zv and
build/nooptimizer/zv). A program whose output in either build shows a list
written as (values ...) that it did not build (run.py's values_shown) fails
as well.

--saved-on DIR and --saved-off DIR name the outputs/ folders of the two
builds, where each ctest run of a test-suite file or classic program keeps
its output (tests/run_saved.sh): a program whose two outputs are there, newer
than both binaries, is compared from them instead of being run again.
"""
import argparse
import concurrent.futures
import difflib
import glob
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True   # no __pycache__ beside the sources
sys.path.insert(0, HERE)
from run import values_shown, without_context, without_unbound_context  # noqa: E402

# bench programs at sizes that run in well under a second; a program not
# listed runs at a hundredth of its own default size
BENCH_SIZES = {
    'ack': 6, 'array1': 2000, 'cells': 3000, 'closures': 500, 'cpstak': 14, 'deriv': 3000, 'do_loops': 10000,
    'fib': 18, 'fibfp': 18, 'mbrot': 30, 'nqueens': 6, 'pipeline': 100, 'primes': 1000, 'quicksort': 2000,
    'setters': 10000, 'string': 2000, 'sum': 100000, 'sumfp': 100000, 'tak': 14, 'typed_vectors': 2000,
    'wordcount': 5000,
}


def bench_size(path):
    name = os.path.basename(path)[:-4]
    if name in BENCH_SIZES:
        return BENCH_SIZES[name]
    with open(path) as f:
        m = re.search(r"\(defined\? 'bench-size\) bench-size (\d+)", f.read())
    return max(1, int(m.group(1)) // 100) if m else None


def programs(only):
    """(label, argv after the binary, working directory, must exit 0)"""
    out = []
    if only in (None, 'bench'):
        for p in sorted(glob.glob(os.path.join(ROOT, 'bench', '*.scm'))):
            size = bench_size(p)
            rel = os.path.relpath(p, ROOT)
            expr = '(begin (define bench-size %d) (load "%s"))' % (size, rel) if size else '(load "%s")' % rel
            out.append(('%s (size %s)' % (rel, size), ['-e', expr], ROOT, True, None, p))
    if only in (None, 'classic'):
        d = os.path.join(HERE, 'classic')
        for p in sorted(glob.glob(os.path.join(d, '*.scm'))):
            if os.path.basename(p) != 'lib.scm':
                out.append((os.path.relpath(p, ROOT), [os.path.basename(p)], d, True,
                            'classic.' + os.path.basename(p)[:-4], p))
    if only in (None, 'scheme'):
        d = os.path.join(ROOT, 'tests', 'scheme')
        for p in sorted(glob.glob(os.path.join(d, '*.scm'))):
            out.append((os.path.relpath(p, ROOT), [os.path.basename(p)], d, False,
                        'scheme.' + os.path.basename(p)[:-4], p))
    return out


def run(binary, argv, cwd, timeout):
    try:
        p = subprocess.run([binary] + argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ('timeout', b'', b'')
    return ('exit %d' % p.returncode if p.returncode >= 0 else 'signal %d' % -p.returncode, p.stdout, p.stderr)


def unbound_cut(result):
    """a run's (status, stdout, stderr) with its unbound-variable messages
    cut after their symbol"""
    def cut(output):
        if b'unbound variable ' not in output:
            return output
        return without_unbound_context(output.decode('utf-8', 'replace')).encode()
    return (result[0], cut(result[1]), cut(result[2]))


def saved(folder, key, binary):
    """(status, stdout, stderr) of a run kept by tests/run_saved.sh under
    folder, or None when there is none newer than binary"""
    if not folder or not key:
        return None
    prefix = os.path.join(folder, key)
    try:
        if os.path.getmtime(prefix + '.status') < os.path.getmtime(binary):
            return None
        with open(prefix + '.status') as f:
            code = int(f.read().strip())
        with open(prefix + '.out', 'rb') as f:
            out = f.read()
        with open(prefix + '.err', 'rb') as f:
            err = f.read()
    except (OSError, ValueError):
        return None
    # the shell gives 128 + N for a death by signal N
    return ('signal %d' % (code - 128) if code > 128 else 'exit %d' % code, out, err)


def describe(a, b, limit=20):
    lines = []
    if a[0] != b[0]:
        lines.append('  status: on %s, off %s' % (a[0], b[0]))
    for label, x, y in (('stdout', a[1], b[1]), ('stderr', a[2], b[2])):
        if x != y:
            d = list(difflib.unified_diff(x.decode('utf-8', 'replace').splitlines(),
                                          y.decode('utf-8', 'replace').splitlines(), 'on', 'off', n=0, lineterm=''))
            lines.append('  %s:' % label)
            lines.extend('    ' + line[:200] for line in d[2:2 + limit])
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--only', choices=['bench', 'classic', 'scheme'])
    ap.add_argument('--timeout', type=float, default=300.0)
    ap.add_argument('--saved-on', help="the optimizer-on build's outputs/ folder")
    ap.add_argument('--saved-off', help="the optimizer-off build's outputs/ folder")
    args = ap.parse_args()
    on = os.path.abspath(os.environ.get('ZV_ON', os.path.join(ROOT, 'build', 'release', 'zv')))
    off = os.path.abspath(os.environ.get('ZV_OFF', os.path.join(ROOT, 'build', 'nooptimizer', 'zv')))
    for b in (on, off):
        if not os.access(b, os.X_OK):
            sys.exit('compare.py: no zv binary at %s (set ZV_ON / ZV_OFF)' % b)
    todo = programs(args.only)
    start = time.monotonic()
    passed = failed = reused = 0

    def one(item):
        label, argv, cwd, must_pass, key, _ = item
        a, b = saved(args.saved_on, key, on), saved(args.saved_off, key, off)
        was_saved = a is not None and b is not None
        if not was_saved:
            a, b = run(on, argv, cwd, args.timeout), run(off, argv, cwd, args.timeout)
        return item, unbound_cut(a), unbound_cut(b), was_saved

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for (label, argv, cwd, must_pass, key, path), a, b, was_saved in pool.map(one, todo):
            reused += was_saved
            with open(path, errors='replace') as f:
                shown = values_shown(f.read(), [without_context(x) for x in a[1:] + b[1:]])
            if shown:
                failed += 1
                print('(values ...) in the output, not built by the program: %s\n%s'
                      % (label, '\n'.join('    ' + line[:200] for line in shown[:6])), flush=True)
            elif a != b:
                failed += 1
                print('DIFFERENT: %s\n%s' % (label, describe(a, b)), flush=True)
            elif must_pass and a[0] != 'exit 0':
                failed += 1
                print('FAILED in both builds (%s): %s\n%s' % (a[0], label,
                      '\n'.join('    ' + l for l in (a[1] + a[2]).decode('utf-8', 'replace').splitlines()[-10:])),
                      flush=True)
            else:
                passed += 1
    print('whole-output comparison of %d programs in %.0f s (%d from the outputs ctest kept)'
          % (len(todo), time.monotonic() - start, reused))
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
