#!/usr/bin/env python3
"""Shrinks a program on which the optimizer-on and optimizer-off builds differ.

  reduce.py FILE [--grep TEXT] [--out FILE]

Deletes top-level forms, then list elements, and replaces lists by one of
their elements and atoms by 0, for as long as the two builds still differ in the same way: a
crash stays a crash of the same build, and with --grep the differing output
must still contain TEXT. The result (FILE.min.scm by default) has one
top-level form per line. Uses the same ZV_ON / ZV_OFF binaries (and their
test hosts) as run.py. A program whose builds agree but whose output shows a
(values ...) list it did not build (run.py's values_shown) is reduced for as
long as it still shows one.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # no __pycache__ beside the sources
sys.path.insert(0, HERE)
import run  # noqa: E402

# ---- reading and writing programs ----

DELIMS = set('()"; \t\n\r')


def tokens(text):
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ' \t\r\n':
            i += 1
        elif c == ';':
            while i < n and text[i] != '\n':
                i += 1
        elif c in '()':
            yield c
            i += 1
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            yield text[i:j + 1]
            i = j + 1
        elif c in "'`" or (c == ',' and text[i + 1:i + 2] != '@'):
            yield c
            i += 1
        elif text.startswith(',@', i):
            yield ',@'
            i += 2
        elif text.startswith('#(', i):
            yield '#('
            i += 2
        elif text.startswith('#\\', i):
            j = i + 3          # the character itself may be a delimiter
            while j < n and text[j] not in DELIMS:
                j += 1
            yield text[i:j]
            i = j
        else:
            j = i
            while j < n and text[j] not in DELIMS:
                j += 1
            yield text[i:j]
            i = j


def parse(text):
    """Top-level forms as nested lists: a list is ['(' or '#(', items...],
    a quote is ["'", form], an atom is a string."""
    stack = [['top']]
    prefixes = [[]]
    for t in tokens(text):
        if t in ('(', '#('):
            stack.append([t])
            prefixes.append([])
            continue
        if t == ')':
            if len(stack) == 1:
                raise ValueError('unbalanced )')
            node = stack.pop()
            prefixes.pop()
        elif t in ("'", '`', ',', ',@'):
            prefixes[-1].append(t)
            continue
        else:
            node = t
        while prefixes[-1]:
            node = [prefixes[-1].pop(), node]
        stack[-1].append(node)
    if len(stack) != 1:
        raise ValueError('unbalanced (')
    return stack[0][1:]


def show(node):
    if isinstance(node, str):
        return node
    if node[0] in ("'", '`', ',', ',@'):
        return node[0] + show(node[1])
    return node[0] + ' '.join(show(x) for x in node[1:]) + ')'


def program(forms):
    return ''.join(show(f) + '\n' for f in forms)

# ---- the reduction ----


class Reducer:
    def __init__(self, on, off, name, grep, timeout, report_context=True, context=True):
        self.on, self.off, self.name, self.grep, self.timeout = on, off, name, grep, timeout
        self.report_context = report_context
        self.context = context
        self.dir = tempfile.mkdtemp(prefix='zv-reduce-')
        self.tries = 0

    def outcome(self, text):
        return run.run_program(self.on, self.off, text, self.dir, self.name, self.timeout)

    def kind(self, a, b, text):
        """How the runs differ (a crash of either build counts, and a values
        list shown in the output), or None when they agree or either timed
        out."""
        if 'timeout' in (a[0], b[0]):
            return None
        if a[0].startswith('signal') or b[0].startswith('signal'):
            return ('crash', a[0], b[0])
        if not self.context:
            a = (a[0], run.without_context(a[1]), run.without_context(a[2]))
            b = (b[0], run.without_context(b[1]), run.without_context(b[2]))
        elif not self.report_context:
            a = (a[0], a[1], run.without_report_context(a[2]))
            b = (b[0], b[1], run.without_report_context(b[2]))
        if a == b:
            shown = run.values_shown(text, [run.without_context(x) for x in a[1:] + b[1:]])
            if shown and (self.grep is None or any(self.grep in line for line in shown)):
                return ('values-shown',)
            return None
        if self.grep is not None and self.grep not in run.describe(a, b, limit=1000):
            return None
        # the same streams must go on differing: a difference in the value
        # printed does not turn into one in an error's report
        return ('differ', a[0] != b[0], a[1] != b[1], a[2] != b[2])

    def interesting(self, forms):
        self.tries += 1
        try:
            text = program(forms)
        except RecursionError:
            return False
        a, b = self.outcome(text)
        return self.kind(a, b, text) == self.target

    def reduce_top(self, forms):
        chunk = max(1, len(forms) // 2)
        while chunk >= 1:
            i = 0
            while i < len(forms):
                cand = forms[:i] + forms[i + chunk:]
                if cand and self.interesting(cand):
                    forms = cand
                else:
                    i += chunk
            chunk //= 2
        return forms

    def paths(self, forms):
        """Paths to every list element, outermost first."""
        out = []

        def walk(node, path):
            if isinstance(node, list) and node[0] in ('(', '#('):
                for k in range(1, len(node)):
                    out.append(path + (k,))
                    walk(node[k], path + (k,))
        for i, f in enumerate(forms):
            walk(f, (i,))
        return out

    @staticmethod
    def get(forms, path):
        node = forms[path[0]]
        for k in path[1:]:
            node = node[k]
        return node

    @staticmethod
    def replaced(forms, path, new):
        """forms with the node at path replaced by new (None deletes it)."""
        def rebuild(node, rest):
            k = rest[0]
            if len(rest) == 1:
                return node[:k] + ([] if new is None else [new]) + node[k + 1:]
            return node[:k] + [rebuild(node[k], rest[1:])] + node[k + 1:]
        top = list(forms)
        if len(path) == 1:
            return top[:path[0]] + ([] if new is None else [new]) + top[path[0] + 1:]
        top[path[0]] = rebuild(forms[path[0]], path[1:])
        return top

    def reduce_inner(self, forms):
        changed = True
        while changed:
            changed = False
            i = 0
            ps = self.paths(forms)
            while i < len(ps):
                p = ps[i]
                node = self.get(forms, p)
                cands = [None]
                if isinstance(node, list) and node[0] in ('(', '#('):
                    cands += node[1:]
                elif node not in ('0', '#f'):
                    cands.append('0')
                done = False
                for c in cands:
                    cand = self.replaced(forms, p, c)
                    if self.interesting(cand):
                        forms = cand
                        changed = done = True
                        break
                if done:
                    ps = self.paths(forms)   # the tree changed; start over from the same place
                else:
                    i += 1
        return forms

    def run(self, forms):
        start = time.monotonic()
        a, b = self.outcome(program(forms))
        text = program(forms)
        # a deleted loop step can make a loop endless: give up on a candidate
        # that runs much longer than the original did
        if self.timeout is None:
            self.timeout = max(1.0, 5 * (time.monotonic() - start))
        self.target = self.kind(a, b, text)
        if self.target is None:
            sys.exit('reduce.py: the two builds do not differ on this program%s' %
                     (' in the way asked' if self.grep else ''))
        forms = self.reduce_top(forms)
        forms = self.reduce_inner(forms)
        forms = self.reduce_top(forms)
        return forms


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('file')
    ap.add_argument('--grep', help='text the difference must keep showing')
    ap.add_argument('--out', help='where to write the result (default FILE.min.scm)')
    ap.add_argument('--timeout', type=float,
                    help='seconds per run (default five times the original program\'s time, at least 1)')
    ap.add_argument('--ignore-report-context', action='store_true',
                    help='compare as run.py --ignore-report-context does')
    ap.add_argument('--ignore-context', action='store_true',
                    help='compare as run.py --ignore-context does (as CI runs it)')
    args = ap.parse_args()
    root = os.path.dirname(os.path.dirname(HERE))
    on = os.path.abspath(os.environ.get('ZV_ON', os.path.join(root, 'build', 'release', 'zv')))
    off = os.path.abspath(os.environ.get('ZV_OFF', os.path.join(root, 'build', 'nooptimizer', 'zv')))
    on, off = run.hosts(on, off)
    with open(args.file) as f:
        forms = parse(f.read())
    r = Reducer(on, off, os.path.basename(args.file), args.grep, args.timeout,
                not args.ignore_report_context, not args.ignore_context)
    try:
        forms = r.run(forms)
    finally:
        shutil.rmtree(r.dir, ignore_errors=True)
    out = args.out or (os.path.splitext(args.file)[0] + '.min.scm')
    with open(out, 'w') as f:
        f.write(program(forms))
    print('%s: %d forms left after %d runs' % (out, len(forms), r.tries))
    sys.stdout.write(program(forms))


if __name__ == '__main__':
    main()
