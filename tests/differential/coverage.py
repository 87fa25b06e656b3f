#!/usr/bin/env python3
"""How much of the optimizer the generated programs reach, beside the test suite.

  coverage.py [--count N] [--seed S] [--jobs J] [--zv BINARY] [--gen DIR]

Runs (a) every tests/scheme/*.scm file and (b) N generated programs through
a counting build of zv (cmake -DZV_SHAPE_COUNTS=ON; build/counts/zv by
default), which writes at exit the operation codes it stored into forms, the
fx evaluators it installed and the compiled cells it made. Prints, for each
of the three, how many of all names the suite and the generator reach, the
generator's share of what the suite reaches, and the names the suite
reaches but the generator never does. --gen takes the generator (gen.py)
from another folder, to compare with an earlier one. The generated programs
run through the counting build's test host (zv-values-host, beside its zv),
which defines the host C functions they call.
"""
import argparse
import concurrent.futures
import glob
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(HERE))
KINDS = ('op', 'fx', 'cell')
sys.path.insert(0, HERE)
import run  # noqa: E402


def all_names(zv):
    """every op code, fx evaluator and cell function: the counting build
    writes their names when ZV_SHAPE_NAMES is set"""
    work = tempfile.mkdtemp(prefix='zv-coverage-')
    try:
        path = os.path.join(work, 'names.scm')
        with open(path, 'w') as f:
            f.write('(define (f x) (+ x 1)) (f 1)\n')
        os.environ['ZV_SHAPE_NAMES'] = '1'
        seen = run_counted(zv, path, work, prefix='all-')
    finally:
        del os.environ['ZV_SHAPE_NAMES']
        shutil.rmtree(work, ignore_errors=True)
    return seen


def run_counted(zv, path, cwd, timeout=60, prefix=''):
    fd, out = tempfile.mkstemp(prefix='zv-counts-')
    os.close(fd)
    env = dict(os.environ, ZV_SHAPE_COUNTS=out)
    try:
        subprocess.run([zv, path], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        pass
    seen = {k: set() for k in KINDS}
    with open(out) as f:
        for line in f:
            kind, _, name = line.strip().partition(' ')
            if kind.startswith(prefix) and kind[len(prefix):] in seen:
                seen[kind[len(prefix):]].add(name)
    os.unlink(out)
    return seen


def merge(into, seen):
    for k in KINDS:
        into[k] |= seen[k]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--count', type=int, default=500, help='generated programs (default 500)')
    ap.add_argument('--seed', type=int, default=1, help='first seed (default 1)')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--zv', default=os.path.join(ROOT, 'build', 'counts', 'zv'))
    ap.add_argument('--gen', default=HERE, help='folder of the gen.py to use')
    ap.add_argument('--list-unreached', action='store_true',
                    help='also list what neither the suite nor the generator reaches')
    args = ap.parse_args()
    zv = os.path.abspath(args.zv)
    if not os.access(zv, os.X_OK):
        sys.exit('coverage.py: no counting zv at %s (cmake -DZV_SHAPE_COUNTS=ON)' % zv)
    sys.path.insert(0, os.path.abspath(args.gen))
    spec = importlib.util.spec_from_file_location('gen', os.path.join(args.gen, 'gen.py'))
    gen = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen)

    host = run.host_beside(zv)
    names = all_names(zv)
    suite = {k: set() for k in KINDS}
    generated = {k: set() for k in KINDS}
    sdir = os.path.join(ROOT, 'tests', 'scheme')
    work = tempfile.mkdtemp(prefix='zv-coverage-')
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for seen in pool.map(lambda p: run_counted(zv, p, sdir), sorted(glob.glob(os.path.join(sdir, '*.scm')))):
                merge(suite, seen)

            def one(seed):
                path = os.path.join(work, '%d.scm' % seed)
                with open(path, 'w') as f:
                    f.write(gen.generate(seed))
                seen = run_counted(host, path, work, timeout=20)
                os.unlink(path)
                return seen
            for seen in pool.map(one, range(args.seed, args.seed + args.count)):
                merge(generated, seen)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print('%d generated programs (seeds %d..%d), generator %s'
          % (args.count, args.seed, args.seed + args.count - 1, os.path.abspath(args.gen)))
    for k in KINDS:
        a, s, g = names[k], suite[k], generated[k]
        both = g & s
        print('%-4s  all %4d  suite %4d (%5.1f%%)  generated %4d (%5.1f%%)  generated/suite %4d/%d = %5.1f%%'
              % (k, len(a), len(s), 100.0 * len(s) / max(1, len(a)), len(g), 100.0 * len(g) / max(1, len(a)),
                 len(both), len(s), 100.0 * len(both) / max(1, len(s))))
    for k in KINDS:
        missed = sorted(suite[k] - generated[k])
        print('\n%s reached by the suite, never by the generator (%d):' % (k, len(missed)))
        for name in missed:
            print('  ' + name)
    for k in KINDS:
        extra = sorted(generated[k] - suite[k])
        if extra:
            print('\n%s reached by the generator only (%d): %s' % (k, len(extra), ' '.join(extra)))
    if args.list_unreached:
        for k in KINDS:
            never = sorted(names[k] - suite[k] - generated[k])
            print('\n%s reached by neither (%d):' % (k, len(never)))
            for name in never:
                print('  ' + name)


if __name__ == '__main__':
    main()
