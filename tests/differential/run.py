#!/usr/bin/env python3
"""Runs generated programs through the optimizer-on and optimizer-off builds
of zv and compares exit status, stdout and stderr.

  run.py SECONDS                  programs from random seeds until time is up
  run.py --count N [--seed S]     the programs of seeds S .. S+N-1
  --known FILE                    seeds listed there may differ (each with its reason)

The programs run through the test host zv-values-host (tests/c/values_host.c)
of each build, found beside ZV_ON and ZV_OFF (or named by ZV_HOST_ON and
ZV_HOST_OFF): it runs a file as zv does, and defines the host C functions
that the generated programs call.

A program whose runs differ, or that crashes (dies by a signal) in either
build, or whose output in either build shows a list written as (values ...)
that the program did not build itself (values_shown), is saved as
OUT/SEED.scm with a short account printed; the exit status is 1 when any
differed. A program that times out in both builds is counted but not compared.
"""
import argparse
import concurrent.futures
import difflib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # no __pycache__ beside the sources
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import gen  # noqa: E402


HOST_NAME = 'zv-values-host'


def host_beside(zv, variable=None):
    """the test host of the build whose zv program is zv (or the one the
    environment variable names); exits when there is none"""
    host = os.environ.get(variable) if variable else None
    host = os.path.abspath(host or os.path.join(os.path.dirname(os.path.abspath(zv)), HOST_NAME))
    if not os.access(host, os.X_OK):
        sys.exit('no test host at %s: build the zv_values_host target beside %s%s'
                 % (host, zv, ' (or set %s)' % variable if variable else ''))
    return host


def hosts(on, off):
    """the test hosts of the optimizer-on and -off builds"""
    return host_beside(on, 'ZV_HOST_ON'), host_beside(off, 'ZV_HOST_OFF')


# The symbol values as data that a program builds itself: quoted, or made
# from a string; or the procedure values put in a list by apply rebound to
# list ((apply values x) is then (list values x), written (values x)).
VALUES_WRITTEN = re.compile(r"""(?:'|`|\(quote |\(string->symbol ")\(?values\b"""
                            r"""|\((?:define|set!) apply list\)|'apply list\b""")
# Messages of the general path that name the several values it refuses
# (their values written as a values form), formatted or as the raw info a
# handler writes: a binding or an assignment, a do loop's initial value,
# define's "more than one value" of the form, and an argument a built-in
# refuses (an open object's method gave values where a running result must
# be one number); apply's message names the call, values there the
# procedure; (values) is the procedure alone in a list (no values list is
# empty). None is a value that data holds.
VALUES_IN_MESSAGES = re.compile(r"can't (?:bind|set) (?:\S+|~A) to (?:~S\" \S+ \S+ )?\(values "
                                r"|value can't be (?:~S\" )?\(values "
                                r"|more than one value: (?:\(~A ~A ~S\)\" \S+ \S+ \S+ |\(\S+ \S+ )\(values "
                                r"|argument, \(values |should be a proper list: \(values |\(values\)")


def values_shown(program, outputs):
    """the lines of outputs (a run's stdout and stderr without the context
    of their messages) that show a list written as (values ...) which the
    program did not build: a several-values list reached data. A program
    that writes the symbol values as data is not checked."""
    if VALUES_WRITTEN.search(program):
        return []
    found = []
    for text in outputs:
        for line in text.decode('utf-8', 'replace').splitlines():
            if '(values' in VALUES_IN_MESSAGES.sub('', line):
                found.append(line)
    return found


def run_one(binary, directory, name, timeout):
    """(status, stdout, stderr) of binary run on the file name in directory;
    status is 'exit N', 'signal NAME' or 'timeout'."""
    try:
        p = subprocess.run([binary, name], cwd=directory, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ('timeout', b'', b'')
    if p.returncode < 0:
        try:
            status = 'signal ' + signal.Signals(-p.returncode).name
        except ValueError:
            status = 'signal %d' % -p.returncode
    else:
        status = 'exit %d' % p.returncode
    return (status, p.stdout, p.stderr)


def join_string_lines(text):
    """text with the line breaks inside string literals written as \\n, so
    that each line is one record (a string is written with its line breaks)."""
    out, in_string, escaped = [], False, False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == '\\':
                escaped = True
            elif c == '"':
                in_string = False
            elif c == '\n':
                c = '\\n'
        elif c == '"':
            in_string = True
        out.append(c)
    return ''.join(out)


def string_is_open(text):
    """whether text ends inside a string literal"""
    in_string, escaped = False, False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == '\\':
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
    return in_string


CONTEXT_MARKERS = ('unbound variable', 'attempt to apply', 'too many arguments', 'not enough arguments')


def note_string_is_open(line):
    """whether a frame line of the report ends inside a string that one of
    its variables' values holds (a written string keeps its line breaks). The
    line's form may be cut short ("...") inside a string of its own, so only
    the notes after the cut are looked at; a whole form has its strings
    closed, character literals aside."""
    k = line.find('... ; ')
    part = line[k + 4:] if k >= 0 else line
    return string_is_open(part.replace('#\\"', ''))


def is_report_head(line):
    """whether line starts an uncaught-error report (its message)"""
    return line.startswith(';') and not line.startswith('; ') and not line.startswith(';    ')


def report_heads(text):
    """text (bytes) as a str, with each uncaught-error report cut to its first
    line: its message, whose strings may hold line breaks. The lines after
    it, up to and with the blank lines that end the report, are its context;
    they go before strings are joined, since a context line may cut a string
    short (a report without frames ends without the frames' blank line)."""
    raw = text.decode('utf-8', 'replace').split('\n')
    kept, i = [], 0
    while i < len(raw):
        line = raw[i]
        i += 1
        if is_report_head(line):
            while string_is_open(line) and i < len(raw):
                line += '\n' + raw[i]
                i += 1
            while True:
                while i < len(raw) and raw[i].strip():
                    if raw[i].startswith('; ') and note_string_is_open(raw[i]):
                        # a value's string with line breaks: its lines, blank
                        # ones too, are the frame line's
                        joined, j = raw[i], i + 1
                        while (j < len(raw) and j - i < 1000 and note_string_is_open(joined) and
                               not is_report_head(raw[j])):
                            joined += '\n' + raw[j]
                            j += 1
                        if not note_string_is_open(joined):
                            i = j
                            continue
                    i += 1
                while i < len(raw) and not raw[i].strip():
                    i += 1
                # the form recorded last is displayed, so a character or
                # string in it may end a context line early: the location
                # line after the break is still the report's
                if i < len(raw) and raw[i].startswith(';    '):
                    continue
                break
        kept.append(line)
    return '\n'.join(kept)


def without_context(text):
    """text with the context of error messages left out: a line that holds
    one of these messages (or its info list) keeps only its first word and the
    messages it holds, and the context lines of the uncaught-error report (the
    lines after its first) and blank lines are dropped."""
    out = []
    for line in join_string_lines(report_heads(text)).splitlines():
        if line.startswith(';    ') or line.startswith('; ') or not line.strip():
            continue
        found = [m for m in CONTEXT_MARKERS if m in line]
        if found:
            first = line.split(' ', 1)[0]
            # a message that starts with the form it names ("(f 1 2): too
            # many arguments ...") keeps where the form stood, not the form
            if first.lstrip(';"').startswith(('(', "'")):
                first = first[:len(first) - len(first.lstrip(';"'))] + '<form>'
            line = ' '.join([first] + found)
        out.append(line)
    return '\n'.join(out).encode()


def without_report_context(text):
    """text with the context lines of the uncaught-error report left out (the
    lines after its first, and the blank lines that end it): the message
    itself, the "in ..." part included, is kept. Those lines show the form
    recorded last and the evaluator's frames, which differ by path: a form's
    first run records it, and a body classified when its closure was made
    starts classified."""
    return report_heads(text).encode()


def _element_end(text, i):
    """where the printed element starting at text[i] ends (an index past it),
    or None when it is cut short"""
    n = len(text)
    if text[i] == "'" and i + 1 < n:
        return _element_end(text, i + 1)
    if text[i] == '"':
        i += 1
        while i < n:
            if text[i] == '\\':
                i += 2
                continue
            if text[i] == '"':
                return i + 1
            i += 1
        return None
    if text[i] == '(' or text.startswith('#(', i) or (text[i] == '#' and i + 2 < n and text[i + 2] == '('
                                                      and text[i + 1] in 'iru'):
        depth, i = 0, text.index('(', i)
        while i < n:
            c = text[i]
            if c == '"':
                e = _element_end(text, i)
                if e is None:
                    return None
                i = e
                continue
            if text.startswith('#\\', i):
                i += 3
                continue
            if c == '(':
                depth += 1
            elif c == ')':
                depth -= 1
                if depth == 0:
                    return i + 1
            i += 1
        return None
    start = i
    if text.startswith('#\\', i):
        i += 3
    while i < n and text[i] not in ' \n()"':
        i += 1
    return i if i > start else None


def sorted_tables(text):
    """text (a str) with the entries of each printed hash table in one order:
    a table keyed by symbols lists them in the order of their addresses,
    which differ by build, while the entries themselves must agree."""
    out, i, n = [], 0, len(text)
    key = '(hash-table '
    while True:
        j = text.find(key, i)
        if j < 0:
            out.append(text[i:])
            return ''.join(out)
        out.append(text[i:j])
        k, items = j + len(key), []
        while k < n and text[k] == ' ':
            k += 1
        while k < n and text[k] != ')':
            e = _element_end(text, k)
            # a table written inside a string (its quotes escaped) is left as
            # it is: its elements cannot be told apart reliably, and trying
            # to would rescan the text once per nested table
            if e is None or '\\"' in text[k:e]:
                break
            items.append(sorted_tables(text[k:e]))
            k = e
            while k < n and text[k] == ' ':
                k += 1
        if k >= n or text[k] != ')' or len(items) % 2:
            out.append(key)     # not a whole table: left as it is
            i = j + len(key)
            continue
        pairs = sorted(zip(items[0::2], items[1::2]))
        out.append('(hash-table ' + ' '.join(a + ' ' + b for a, b in pairs) + ')')
        i = k + 1


UNBOUND = 'unbound variable '
UNBOUND_COMMA = ' (perhaps a stray comma?)'


def _symbol_end(text, i):
    """where the written symbol starting at text[i] ends"""
    if text.startswith('|', i):
        j = text.find('|', i + 1)
        return len(text) if j < 0 else j + 1
    while i < len(text) and text[i] not in ' \n()"\\':
        i += 1
    return i


def _escaped_element_end(text, i):
    """_element_end of the element starting at text[i] inside a written
    string, whose quotes and backslashes are escaped: an index past it, or
    the index of the string's closing quote when the element is cut short"""
    plain, where = [], []
    while i < len(text) and text[i] != '"':
        if text[i] == '\\' and i + 1 < len(text):
            plain.append(text[i + 1])
            where.append(i)
            i += 2
        else:
            plain.append(text[i])
            where.append(i)
            i += 1
    where.append(i)
    e = _element_end(''.join(plain), 0) if plain else None
    return where[e] if e is not None else i


def without_unbound_context(text):
    """text (a str) with each unbound-variable message cut after its symbol:
    the form named after " in " and a stray-comma note are what the history
    and the code register held, which differ by build (a form's first run
    records it, fx evaluators record none of theirs), while the symbol must
    agree. A message that opens a written string (as a program writes a
    caught error's text) has the form's quotes and backslashes escaped; an
    info list written whole loses its form and the control string's words
    after "~S"."""
    out, i = [], 0
    while True:
        j = text.find(UNBOUND, i)
        if j < 0:
            out.append(text[i:])
            return ''.join(out)
        k = _symbol_end(text, j + len(UNBOUND))
        out.append(text[i:k])
        i = k
        if k - 2 == j + len(UNBOUND) and text.startswith('~S', k - 2):
            # an info list written whole: ("unbound variable ~S in ~S" sym form)
            for control in (' in ~S"', UNBOUND_COMMA + '"'):
                if text.startswith(control, k):
                    out.append('"')
                    i = k + len(control)
                    if control.startswith(' in ') and text.startswith(' ', i):
                        sym_end = _symbol_end(text, i + 1)
                        e = _element_end(text, sym_end + 1) if text.startswith(' ', sym_end) else None
                        if e is not None:
                            out.append(text[i:sym_end])
                            i = e
                    break
            continue
        if text.startswith(' in ', k) and k + 4 < len(text):
            if j > 0 and text[j - 1] == '"':
                i = _escaped_element_end(text, k + 4)
            else:
                e = _element_end(text, k + 4)
                line_end = text.find('\n', k)
                i = e if e is not None else line_end if line_end >= 0 else len(text)
        elif text.startswith(UNBOUND_COMMA, k):
            i = k + len(UNBOUND_COMMA)


def normalized(result):
    """a run's (status, stdout, stderr) with its printed hash tables in one
    order and its unbound-variable messages cut after their symbol"""
    return (result[0],) + tuple(without_unbound_context(sorted_tables(x.decode('utf-8', 'replace'))).encode()
                                for x in result[1:])


def run_program(on, off, text, directory, name, timeout):
    path = os.path.join(directory, name)
    with open(path, 'w') as f:
        f.write(text)
    a = run_one(on, directory, name, timeout)
    b = run_one(off, directory, name, timeout)
    # One build over the limit while the other finished: a busy machine slows
    # the general path most, so that build runs once more with a longer limit
    # before the two count as different (a program that hangs still does).
    if a[0] == 'timeout' and b[0] != 'timeout':
        a = run_one(on, directory, name, timeout * 6)
    elif b[0] == 'timeout' and a[0] != 'timeout':
        b = run_one(off, directory, name, timeout * 6)
    os.unlink(path)
    return normalized(a), normalized(b)


def describe(a, b, limit=12):
    """A short account of how the two runs differ."""
    lines = []
    if a[0] != b[0] or a[0].startswith('signal'):
        lines.append('  status: on %s, off %s' % (a[0], b[0]))
    for label, x, y in (('stdout', a[1], b[1]), ('stderr', a[2], b[2])):
        if x == y:
            continue
        d = list(difflib.unified_diff(x.decode('utf-8', 'replace').splitlines(),
                                      y.decode('utf-8', 'replace').splitlines(),
                                      'on', 'off', n=0, lineterm=''))
        lines.append('  %s:' % label)
        lines.extend('    ' + line[:200] for line in d[2:2 + limit])
        if len(d) > 2 + limit:
            lines.append('    ...')
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('seconds', nargs='?', type=float, help='run until this many seconds have passed')
    ap.add_argument('--count', type=int, help='run this many seeds')
    ap.add_argument('--seed', type=int, help='first seed (with --count; default random)')
    ap.add_argument('--jobs', type=int, default=2, help='programs run at once (default 2)')
    ap.add_argument('--timeout', type=float, default=10.0, help='seconds per run (default 10)')
    ap.add_argument('--ignore-context', action='store_true',
                    help='compare error messages without their context (the "in ..." part, the form '
                         'before an argument count, the report\'s context lines)')
    ap.add_argument('--ignore-report-context', action='store_true',
                    help='compare messages whole, but the uncaught-error report without its context lines '
                         '(the form recorded last, its position and the frames)')
    ap.add_argument('--known', help='a file of seeds known to differ, one per line with the reason after it: '
                                    'such a seed does not fail the run, and one that agrees again is reported')
    ap.add_argument('--out', default=os.path.join(ROOT, 'build', 'differential-failures'),
                    help='where differing programs are saved')
    args = ap.parse_args()
    if (args.seconds is None) == (args.count is None):
        ap.error('give SECONDS or --count N')

    on = os.path.abspath(os.environ.get('ZV_ON', os.path.join(ROOT, 'build', 'release', 'zv')))
    off = os.path.abspath(os.environ.get('ZV_OFF', os.path.join(ROOT, 'build', 'nooptimizer', 'zv')))
    for b in (on, off):
        if not os.access(b, os.X_OK):
            sys.exit('run.py: no zv binary at %s (set ZV_ON / ZV_OFF)' % b)
    on, off = hosts(on, off)

    known = {}
    if args.known:
        with open(args.known) as f:
            for line in f:
                line = line.split('#', 1)[0].strip()
                if line:
                    seed, _, reason = line.partition(' ')
                    known[int(seed)] = reason.strip()
    known_seen = 0

    first = args.seed if args.seed is not None else random.randrange(1 << 40)
    deadline = time.monotonic() + args.seconds if args.seconds is not None else None
    work = tempfile.mkdtemp(prefix='zv-differential-')
    compared = differed = timeouts = 0
    crashes = 0

    def task(seed):
        text = gen.generate(seed)
        a, b = run_program(on, off, text, work, '%d.scm' % seed, args.timeout)
        return seed, (a, b), values_shown(text, [without_context(x) for x in a[1:] + b[1:]])

    def seeds():
        s = first
        while args.count is None or s < first + args.count:
            if deadline is not None and time.monotonic() >= deadline:
                return
            yield s
            s += 1

    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            pending = set()
            it = seeds()
            while True:
                while len(pending) < 2 * max(1, args.jobs):
                    s = next(it, None)
                    if s is None:
                        break
                    pending.add(pool.submit(task, s))
                if not pending:
                    break
                done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for fut in done:
                    seed, (a, b), shown = fut.result()
                    if args.ignore_context:
                        a = (a[0], without_context(a[1]), without_context(a[2]))
                        b = (b[0], without_context(b[1]), without_context(b[2]))
                    elif args.ignore_report_context:
                        a = (a[0], a[1], without_report_context(a[2]))
                        b = (b[0], b[1], without_report_context(b[2]))
                    compared += 1
                    if a[0] == 'timeout' and b[0] == 'timeout':
                        timeouts += 1
                        continue
                    crashed = a[0].startswith('signal') or b[0].startswith('signal')
                    if a == b and not crashed and not shown:   # a crash of both builds is reported too
                        if seed in known:
                            print('AGREES NOW: seed %d is listed as known to differ (%s)' % (seed, known[seed]),
                                  flush=True)
                        continue
                    if seed in known:
                        known_seen += 1
                        print('known difference: seed %d (%s)' % (seed, known[seed]), flush=True)
                        continue
                    differed += 1
                    crashes += crashed
                    os.makedirs(args.out, exist_ok=True)
                    path = os.path.join(args.out, '%d.scm' % seed)
                    with open(path, 'w') as f:
                        f.write(gen.generate(seed))
                    account = describe(a, b)
                    if shown:
                        account += '\n  (values ...) in the output, not built by the program:\n' + '\n'.join(
                            '    ' + line[:200] for line in shown[:6])
                    print('DIFFERENT: seed %d, saved as %s\n%s' % (seed, path, account), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print('%d programs compared (seeds from %d): %d differed (%d crashed), %d timed out in both%s'
          % (compared, first, differed, crashes, timeouts,
             ', %d known differences' % known_seen if known else ''))
    return 1 if differed else 0


if __name__ == '__main__':
    sys.exit(main())
