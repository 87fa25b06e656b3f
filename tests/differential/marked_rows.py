#!/usr/bin/env python3
"""The test generated from the tables: every row of the op, fx and cell
tables that computes a nested call's value in place gets a program that
reaches it and then gives two values in that row's operand slot, from an
open object's method and from a host C function; the two builds must agree.

  marked_rows.py [--counts ZV] [--jobs J] [--only NAME...] [--show NAME]

The rows come from the counting build (cmake -DZV_SHAPE_COUNTS=ON; its zv is
--counts, build/counts/zv by default), which writes with ZV_SHAPE_NAMES set a
line "inplace-op NAME SLOTS" (inplace-fx, inplace-cell) for every marked row,
SLOTS its 1-based operand positions computed in place. Without such lines
the rows are those whose names spell a nested call or a computed operand
(op rows with op...q or an A operand, fx evaluators with op), their slots
read from the name.

A row's program is made from its name where the name spells its shape (the
letters of core/opcodes.def and fx_names.def), else from the hand-written
probes of HAND. It defines a few candidate functions of the row's shape, the
slot a built-in's call (abs, car, length, +, *, vector-ref), and runs each
twice on plain values, so that the counting build shows whether the row was
reached; then the same shapes with a host C function of each kind in the
slot (zv-values-host's hv-safe ...), then opens an object whose methods for
those built-ins give (values #f 2) and runs the first functions again on it,
and functions defined after it. A row that the start-up code reaches as
well is listed apart: the count cannot tell whether its probe reached it. The program runs through the test hosts of
the counting build (reach), and of the optimizer-on and -off builds (ZV_ON
and ZV_OFF as in run.py: agreement, and no (values ...) shown as data).

Prints the rows not reached, the rows whose builds differ (with the
program's first differing lines), and exits 1 when there is any. The rows
of UNREACHABLE, which no program can reach, are listed apart with the
reason each is kept.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import coverage  # noqa: E402
import run  # noqa: E402

# ---- the marked rows ----


def provisional(kind, name):
    """whether a row's name spells a nested call computed in place (op...q)
    or, for an op row, a computed operand (A); and its slots"""
    if kind == 'cell':
        return None
    base = name[2:] if name.startswith('h_') else name
    if kind == 'fx':
        if 'op' not in base[3:]:
            return None
        return fx_slots(base)
    parts = base.split('_')
    has_nested = re.search(r'op.*q', base) is not None
    has_a = any(re.fullmatch(r'\d?[scqap]*a[scqap]*|na|\da', p) for p in parts)
    if not (has_nested or has_a):
        return None
    return op_slots(base)


def op_slots(base):
    ops = op_operands(base)
    if ops is None:
        return [1]
    return [i + 1 for i, o in enumerate(ops) if o == 'a' or isinstance(o, tuple)] or [1]


def fx_slots(base):
    ops = fx_operands(base)
    if ops is None:
        return [1]
    return [i + 1 for i, o in enumerate(ops) if isinstance(o, tuple) or o == 'a'] or [1]


def marked_rows(counts):
    """[(kind, name, slots)] from the counting build's column, or the
    provisional rows read from the names; and whether the column was there"""
    work = tempfile.mkdtemp(prefix='zv-marked-')
    try:
        path = os.path.join(work, 'names.scm')
        with open(path, 'w') as f:
            f.write('(define (f x) (+ x 1)) (f 1)\n')
        fd, out = tempfile.mkstemp(prefix='zv-counts-')
        os.close(fd)
        env = dict(os.environ, ZV_SHAPE_COUNTS=out, ZV_SHAPE_NAMES='1')
        subprocess.run([counts, path], cwd=work, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        with open(out) as f:
            lines = f.read().splitlines()
        os.unlink(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    column = []
    names = []
    for line in lines:
        words = line.split()
        if len(words) >= 2 and words[0].startswith('inplace-'):
            slots = [int(s) for s in re.findall(r'\d+', words[2])] if len(words) > 2 else [1]
            column.append((words[0][len('inplace-'):], words[1], slots or [1]))
        elif len(words) == 2 and words[0].startswith('all-'):
            names.append((words[0][len('all-'):], words[1]))
    if column:
        return column, True
    rows = []
    for kind, name in names:
        slots = provisional(kind, name)
        if slots is not None:
            rows.append((kind, name, slots))
    return rows, False


# ---- reading a name ----

# what each letter of a name stands for: a variable, a constant, a quoted
# constant, a computed operand, one that needs the evaluator
LETTERS = {'s': 's', 'z': 's', 't': 's', 'u': 's', 'v': 's', 'T': 's', 'U': 's', 'V': 's', 'o': 's', 'g': 's',
           'c': 'c', 'i': 'c', 'f': 'c', '0': 'c', '1': 'c', '2': 'c', 'q': 'q', 'a': 'a', 'p': 'p'}


def parse_operands(text, nested=False, letters=LETTERS):
    """the operands spelled by text (letters, 3X/4X, nX and op...q calls) up
    to its end, or to the q that closes a nested call: (operands, index past
    them), operands None where text holds something else"""
    ops, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '_':
            i += 1
        elif text.startswith('op', i):
            inner, k = parse_operands(text[i + 2:], True, letters)
            if inner is None:
                return None, i
            ops.append(tuple(inner))
            i += 2 + k
        elif nested and c == 'q':
            return ops, i + 1
        elif c in '34' and i + 1 < len(text) and text[i + 1] in letters:
            ops.extend([letters[text[i + 1]]] * int(c))
            i += 2
        elif c == 'n' and i + 1 < len(text) and text[i + 1] in letters:
            ops.extend([letters[text[i + 1]]] * 3)
            i += 2
        elif c in letters:
            ops.append(letters[c])
            i += 1
        else:
            return None, i
    return (None if nested else ops), i


def op_operands(base):
    """the operands of a safe C call's op row (safe_c_OPERANDS)"""
    if base.startswith('safe_c_') and not base.startswith('safe_c_function'):
        return parse_operands(base[len('safe_c_'):])[0]
    return None


# fx heads the names give, and the built-ins they call (None: a generic safe C call)
FX_HEADS = {'c': None, 'not': 'not', 'is_type': 'pair?', 'is_eq': 'eq?', 'cons': 'cons', 'add': '+',
            'multiply': '*', 'is_proper_list': 'proper-list?'}


def fx_head(base):
    text = base[3:]
    for head in sorted(FX_HEADS, key=len, reverse=True):
        if text.startswith(head + '_'):
            return head, text[len(head) + 1:]
    return None, None


def fx_operands(base):
    """the operands of an fx evaluator named fx_HEAD_OPERANDS[_direct]"""
    head, rest = fx_head(base)
    if head is None:
        return None
    if rest.endswith('_direct'):
        rest = rest[:-len('_direct')]
    return parse_operands(rest)[0]


# ---- making the probes ----

# The built-ins a slot calls (an open object's methods stand in for them),
# with the plain x each takes (y is 1) and their operand counts.
METHODS = {'abs': ('-3', 1, 1), 'car': ('(list 4 5)', 1, 1), 'length': ('(list 4 5)', 1, 1),
           '+': ('2', 1, 9), '*': ('2', 1, 9), 'vector-ref': ('(vector 4 5)', 2, 2)}
HOSTS = ['hv-safe', 'hv-typed', 'hv-semisafe', 'hv-unsafe', 'hv-unsafe-typed', 'hv-star']
# heads of the row's own call, by operand count
# (a built-in's own name gives an unchecked twin h_..., a global bound to
# it, mr-list, the checked one)
OUTER = {0: ['list'], 1: ['list', 'mr-list', 'not', 'abs'], 2: ['list', 'mr-list', 'cons', '+'],
         3: ['list', 'mr-list', 'vector'], 4: ['list', 'mr-list'], 5: ['list', 'mr-list']}


def other(op):
    """an operand that is no slot"""
    if isinstance(op, tuple):
        return '(list %s)' % ' '.join(other(o) for o in op)
    return {'s': 'y', 'c': '1', 'q': "'1", 'a': '(- y 1)', 'p': '(kp y)'}.get(op, 'y')


def slot_call(op, head):
    """the text of slot operand op: head's call (an open object's method
    once x is one, or a host C function) on x, its other operands
    variables, constants and nested calls; None where head does not fit"""
    if not isinstance(op, tuple):
        op = ('s',)
    args = []
    for i, o in enumerate(op):
        carried = any(a in ('x', '(car w)', '(car (list-tail w 0))') for a in args)
        if isinstance(o, tuple):
            args.append('(car w)' if not carried else '(car (list y))')
        elif o == 'a':
            args.append('(car (list-tail w 0))' if not carried else '(- y 0)')
        elif o == 's':
            args.append('x' if not any(a in ('x', '(car w)') for a in args) else 'y')
        elif o == 'q':
            args.append("'1")
        else:
            args.append('1')
    carriers = ('x', '(car w)', '(car (list-tail w 0))')
    if not any(a in carriers for a in args) and head not in ('+', '*') and not head.startswith('hv-'):
        return None     # only constants: a method cannot stand in; + and the hosts still reach the row
    if head in METHODS:
        _, lo, hi = METHODS[head]
        if not lo <= len(args) <= hi or (head not in ('+', '*') and args[0] not in carriers):
            return None
    elif len(args) > 3:
        return None
    return '(%s %s)' % (head, ' '.join(args))


class Candidate:
    """one function of the row's shape: its body for a slot head"""

    def __init__(self, make, head, params='(x y z w kp)', args=None):
        self.make = make          # slot head -> body text, or None
        self.body = make(head)
        self.x_plain = METHODS[head][0]
        self.params = params
        self.args = args or (lambda x: args_of(params, x))   # x -> the call's argument texts


def filler(template, ops, slots):
    """a function of a slot head giving template's @1 @2 ... holes (the
    operands in order) filled: a slot the head's call, another operand
    what other() gives"""
    def make(head):
        out = template
        for i, op in enumerate(ops):
            if (i + 1) in slots:
                text = slot_call(op, head)
                if text is None:
                    return None
            else:
                text = other(op)
            out = out.replace('@%d' % (i + 1), text, 1)
        return out
    return make


# contexts of a body: where x, y, z sit in the current let (its slots, the
# outlet's, further out)
CONTEXTS = ['{B}', '(let ((k 1)) {B})', '(let ((k 1)) (let ((m 2)) {B}))']
# wrappers that make the form an operand computed by an fx evaluator
WRAPPERS = ['{E}', '(cons {E} 0)', '(let ((r {E})) r)', '(if (pair? {E}) 1 2)']


def probes_from_name(kind, name, slots):
    """candidates made from the row's name, or None when the name does not
    spell its shape"""
    base = name[2:] if name.startswith('h_') else name
    if kind == 'op':
        ops = op_operands(base)
        if ops is None:
            return None
        holes = ' '.join('@%d' % (i + 1) for i in range(len(ops)))
        templates = ['(%s %s)' % (h, holes) for h in OUTER.get(len(ops), ['list'])]
        # a form of a body of several keeps its op row (a one-form body is
        # computed by its fx evaluator)
        wrappers, contexts = ['{E}'], ['{B} (display "") {B}']
    elif kind == 'fx':
        ops = fx_operands(base)
        if ops is None:
            return None
        head = FX_HEADS[fx_head(base)[0]]
        holes = ' '.join('@%d' % (i + 1) for i in range(len(ops)))
        if head is None:
            templates = ['(%s %s)' % (h, holes) for h in OUTER.get(len(ops), ['list'])]
        else:
            templates = ['(%s %s)' % (head, holes)]
        wrappers, contexts = WRAPPERS, CONTEXTS
    else:
        return None
    out = fx_letter_probes(base, slots) if kind == 'fx' else []
    for t in templates:
        make = filler(t, ops, slots)
        for wr in wrappers:
            for ctx in contexts:
                def placed(head, make=make, wr=wr, ctx=ctx):
                    body = make(head)
                    return None if body is None else ctx.format(B=wr.format(E=body))
                out.extend(Candidate(placed, h) for h in METHODS if placed(h) is not None)
    return out


# Where each variable letter of an fx name sits: t u v (T U V) a parameter
# in slot 1-3 of the current let (of its outlet: the probe runs in a let of
# its own), s z o later parameters, g a global.
FX_PARAMS = '(p1 p2 p3 p4 p5 p6 p7 p8 kp)'
FX_PLACES = {'t': 'p1', 'u': 'p2', 'v': 'p3', 'T': 'p1', 'U': 'p2', 'V': 'p3'}
FX_CONSTANTS = {'c': '1', 'i': '1', 'f': '1.5', '0': '0', '1': '1', '2': '2', 'q': "'1", 'a': '(- p1 0)', 'p': '(kp p1)'}


def fx_letter_probes(base, slots):
    """candidates of an fx row whose operands name where each variable sits:
    the slot's first variable (or a nested call's, through p6) carries the
    object"""
    head_key, rest = fx_head(base)
    if head_key is None:
        return []
    if rest.endswith('_direct'):
        rest = rest[:-len('_direct')]
    ops = parse_operands(rest, letters={c: c for c in 'sztuvTUVogcifq012ap'})[0]
    if ops is None:
        return []
    letters = set(re.sub(r'op|_', '', rest))
    outer = bool(letters & set('TUVo'))
    later = iter(['p4', 'p5', 'p7', 'p8', 'p4', 'p5'])

    def place(letter):
        if letter in FX_PLACES:
            return FX_PLACES[letter]
        if letter in 'szo':
            return next(later)
        if letter == 'g':
            return 'mr-g1'
        return FX_CONSTANTS.get(letter, '1')

    texts, carrier = [], []
    for i, op in enumerate(ops):
        if isinstance(op, tuple):
            args = []
            for o in op:
                if isinstance(o, tuple):
                    args.append('(car p6)')
                    if not carrier:
                        carrier.append('p6')
                else:
                    v = place(o)
                    if not carrier and re.fullmatch(r'p\d', v):
                        carrier.append(v)
                    args.append(v)
            texts.append((i + 1 in slots, args))
        else:
            texts.append((False, place(op)))
    if not carrier:
        return []
    holder = carrier[0]
    first_ok = lambda args: args[0] == holder or (holder == 'p6' and args[0] == '(car p6)')
    builtin = FX_HEADS[head_key]
    heads = [builtin] if builtin else OUTER.get(len(ops), ['list'])

    def body(h, outer_head):
        parts = []
        for is_slot, t in texts:
            if isinstance(t, list):
                if is_slot and h in METHODS:
                    _, lo, hi = METHODS[h]
                    if not lo <= len(t) <= hi or (h != '+' and not first_ok(t)):
                        return None
                parts.append('(%s %s)' % (h if is_slot else 'list', ' '.join(t)))
            else:
                parts.append(t)
        text = '(%s %s)' % (outer_head, ' '.join(parts))
        return '(let ((k 1)) %s)' % text if outer else text

    def args(x):
        values = {p: '1' for p in ('p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7', 'p8')}
        values['kp'] = 'kp'
        values[holder] = '(list %s)' % x if holder == 'p6' else x
        return ' '.join(values[p] for p in FX_PARAMS.strip('()').split())

    out = []
    for oh in heads:
        for wr in WRAPPERS:
            def placed(h, oh=oh, wr=wr):
                b = body(h, oh)
                return None if b is None else wr.format(E=b)
            out.extend(Candidate(placed, h, FX_PARAMS, args) for h in METHODS if placed(h) is not None)
    return out


def probes_from_hand(kind, name, slots):
    base = name[2:] if name.startswith('h_') else name
    # a let row's _new twin (the next code) takes its _old twin's probes
    entry = HAND.get(base) or HAND.get(name) or HAND.get(base.replace('_new', '_old'))
    if entry is None and base.endswith(('_1', '_mv')):
        # a resume step of a row: the row's probes reach it
        entry = HAND.get(base.rsplit('_', 1)[0])
    if entry is None:
        entry = recursion_probes(base) or recursion_probes('tc_' + base)
    if entry is None:
        return None
    if name.startswith('h_'):
        # the unchecked twin: a head that is a constant
        entry = [t.replace('(mr-', '(mrc-') for t in entry]
    out = []
    for t in entry:
        def make(head, t=t):
            call = slot_call(('s',) if head != 'vector-ref' else ('s', 's'), head)
            return None if call is None else t.replace('@', call)
        out.extend(Candidate(make, h) for h in METHODS)
    return out


# Hand-written probes: @ is the slot's call (on x); kp is a closure that
# needs the evaluator; y is 1, z 7.
HAND = {
    'if_a_c_c': ["(if @ 'a 'b)"], 'if_a_a': ['(if @ (list y))'], 'if_a_a_a': ['(if @ (list y) (list z))'],
    'if_s_a_a': ['(if y @ (list z))', '(if y (list z) @)'], 'if_not_a_a': ['(if (not @) (list y))'],
    'if_not_a_a_a': ['(if (not @) (list y) (list z))'], 'if_a_a_p': ['(if @ (list y) (kp z))'],
    'if_a_p_a': ['(if @ (kp z) (list y))'], 'if_s_p_a': ['(if y (kp z) @)', '(if (not y) (kp z) @)'],
    'if_is_type_s_p_a': ['(if (pair? y) (kp z) @)'], 'if_is_type_s_a_a': ['(if (pair? y) (list z) @)'],
    'if_opsq_p': ['(if @ (kp z))'], 'if_opsq_p_p': ['(if @ (kp z) (kp y))'], 'if_opsq_r': ['(unless @ (kp z))'],
    'if_opsq_n': ['(if (not @) (kp z))'], 'if_opsq_n_n': ['(if (not @) (kp z) (kp y))'],
    'if_a_p': ['(if @ (kp z))'], 'if_a_p_p': ['(if @ (kp z) (kp y))'], 'if_a_r': ['(unless @ (kp z))'],
    'if_a_n': ['(if (not @) (kp z))'], 'if_a_n_n': ['(if (not @) (kp z) (kp y))'],
    'if_b_a': ['(if (eq? y 1) @)'], 'if_b_a_p': ['(if (eq? y 1) @ (kp z))'], 'if_b_p_a': ['(if (eq? y 1) (kp z) @)'],
    'if_and2_s_a': ['(if (and y @) (list z))'],
    'when_a': ['(when @ (kp z) 1)'], 'unless_a': ['(unless @ (kp z) 1)'],
    'when_and_2a': ['(when (and @ (< y z)) (kp z) 1)'], 'when_and_3a': ['(when (and @ (< y z) (> z y)) (kp z) 1)'],
    'and_2a': ['(and @ (list y))', '(and (list y) @)'], 'and_3a': ['(and @ (list y) (list z))'],
    'or_2a': ['(or @ (list y))', '(or (not y) @)'], 'or_3a': ['(or (not y) (not z) @)'],
    'cond_na_na': ["(cond (@ (list y)) ((pair? z) 2) (else 'e))"],
    'cond_na_np': ["(cond (@ (kp 1) (kp y)) (else (kp z)))"], 'cond_na_np_1': ["(cond (@ (kp 1) (kp y)) (else (kp z)))"],
    'cond_na_np_o': ["(cond (@ (kp y)) (else (kp z)))"], 'cond_na_2e': ["(cond (@ 1) (else 2))"],
    'cond_na_3e': ["(cond (@ 1) ((pair? y) 2) (else 3))"],
    'case_a_e_s': ["(case @ ((#\\a) 'a) ((#\\b) (kp 2)) (else 'c))", "(case @ ((()) 'a) ((#t) (kp 2)) (else 'c))"],
    'case_a_i_s': ["(case @ ((1) 'a) ((3) (kp 2)) (else 'c))"],
    'case_a_g_s': ["(case @ ((1.5) 'a) ((\"s\") (kp 2)) (else 'c))"],
    'case_a_s_g': ["(case @ ((a b) 'a) ((c) (kp y)) (else 'c))"],
    'case_a_e_g': ["(case @ ((#\\a #\\b) 'a) ((#\\c) (kp y)) (else 'c))"],
    'case_a_g_g': ["(case @ ((1.5 2.5) 'a) ((\"s\") (kp y)) (else 'c))"],
    'case_a_i_s_a': ["(case @ ((1) (list y)) ((2) (list z)) (else (list 3)))"],
    'case_a_e_s_a': ["(case @ ((#\\a) (list y)) ((#\\b) (list z)) (else (list 3)))"],
    'case_a_g_s_a': ["(case @ ((1.5) (list y)) ((\"s\") (list z)) (else (list 3)))"],
    'case_a_s_g_a': ["(case @ ((a b) (list y)) ((c) (list z)) (else (list 3)))"],
    'let_a_old': ['(let ((a @)) (list a y))'],
    'let_a_old_2': ['(let ((a @)) (kp a) (list a y))'],
    'let_2a_old': ['(let ((a @) (b (list y))) (list a b))'],
    'let_3a_old': ['(let ((a @) (b (list y)) (c (list z))) (list a b c))'],
    'let_a_p_old': ['(let ((a @)) (kp a))'],
    'let_a_a_old': ['(let ((a @)) (list a))'],
    'let_a_fx_old': ['(let ((a @)) (display "") (list a y))'],
    'let_opassq_old': ['(let ((a @)) (list a))'],
    'named_let_a': ['(let lp ((a @)) a)'], 'named_let_aa': ['(let lp ((a @) (b (list y))) (list a b))'],
    'let_temp_a_a': ['(let-temporarily ((mr-tmp @)) (list mr-tmp))'],
    'set_symbol_a': ['(begin (set! y @) y)'], 'set_pair_a': ['(let ((v (vector 1 2))) (set! (v 0) @) v)'],
    'set_dilambda_sa_a': ['(begin (set! (mr-dl y) @) mr-box)'],
    'increment_sa': ['(begin (set! y (+ y @)) y)'], 'increment_saa': ['(begin (set! y (+ y @ 1)) y)'],
    'begin_aa': ['(begin @ (list y))'], 'begin_na': ['(begin @ (list y) (list z))'],
    'c_catch_all_a': ['(catch #t (lambda () @) (lambda a 0))'],
    'apply_sa': ['(apply list @)', '(apply mr-k1 @)'],
    's_a': ['(kp @)'], 's_aa': ['(kp @ (list y))'], 'a_a': ['((car (list list)) @)'],
    'a_aa': ['((car (list list)) @ (list y))'], 'f_a': ['((lambda (a) (list a)) @)'],
    'f_aa': ['((lambda (a b) (list a b)) @ (list y))'],
    'implicit_vector_ref_a': ['(mr-vec @)'], 'implicit_vector_ref_aa': ['(mr-vec2 @ 0)'],
    'implicit_string_ref_a': ['(mr-str @)'], 'implicit_pair_ref_a': ['(mr-lst @)'],
    'implicit_pair_ref_aa': ['(mr-lst2 @ 0)'], 'implicit_hash_table_ref_a': ['(mr-ht @)'],
    'implicit_let_ref_a': ['(mr-let @)'], 'implicit_continuation_a': ['(call/cc (lambda (k) (k @)))'],
    'implicit_goto_a': ['(call-with-exit (lambda (k) (k @)))'],
    'unknown_a': ['(mr-later1 @)', '(cond ((pair? y) 1) ((= y 1) (kp @) (kp 2)) (else 3))'], 'unknown_aa': ['(mr-later2 @ (list y))'],
    'unknown_na': ['(mr-later3 @ (list y) (list z))'],
    'c_a': ['(values @)', '(hv-unsafe @)'], 'c_aa': ['(values @ (list y))', '(hv-unsafe @ (list y))'],
    'c_na': ['(values @ (list y) (list z))', '(hv-unsafe @ (list y) (list z))'],
    'safe_c_function*_a': ['(hv-star @)'], 'safe_c_function*_aa': ['(hv-star @ (list y))'],
    'safe_c_function*_fx': ['(hv-star @ (list y))'],
    'closure_a': ['(mr-u1 @)'], 'closure_a_o': ['(mr-u1o @)'], 'closure_aa': ['(mr-u2 @ (list y))'],
    'closure_aa_o': ['(mr-u2o @ (list y))'], 'closure_3a': ['(mr-u3 @ (list y) (list z))'],
    'closure_4a': ['(mr-u4 @ (list y) (list z) (list 1))'], 'closure_na': ['(mr-u5 @ (list y) (list z) 1 2)'],
    'closure_ass': ['(mr-u3 @ y z)'], 'closure_sas': ['(mr-u3 y @ z)'], 'closure_aas': ['(mr-u3 @ (list y) z)'],
    'closure_saa': ['(mr-u3 y @ (list z))'], 'closure_asa': ['(mr-u3 @ y (list z))'],
    'safe_closure_s_a': ['(mr-s1a y)'], 'safe_closure_p_a': ['(mr-s1a (kp y))'],
    'safe_closure_a': ['(mr-s1 @)', '(mr-s1m @)'], 'safe_closure_a_o': ['(mr-s1o @)'],
    'safe_closure_a_a': ['(mr-s1a @)'], 'safe_closure_a_to_sc': ['(mr-s1sc @)'],
    'safe_closure_ss_a': ['(mr-s2a y z)'], 'safe_closure_aa': ['(mr-s2 @ (list y))', '(mr-s2m @ (list y))'],
    'safe_closure_aa_o': ['(mr-s2o @ (list y))'], 'safe_closure_aa_a': ['(mr-s2a @ (list y))'],
    'safe_closure_saa': ['(mr-s3 y @ (list z))'], 'safe_closure_ssa': ['(mr-s3 y z @)'],
    'safe_closure_agg': ['(mr-s3 @ 1 2)', "(mr-s3 @ 'a 2)"], 'safe_closure_3a': ['(mr-s3 @ (list y) (list z))'],
    'safe_closure_na': ['(mr-s5 @ (list y) (list z) (list 1) (list 2))'], 'safe_closure_3s_a': ['(mr-s3a y z y)'],
    'any_closure_na': ['(mr-v @ (list y) (list z) (list 1))'],
    'closure*_a': ['(mr-us1 @)'], 'closure*_fx': ['(mr-us3 @ (list y) (list z))'],
    'closure*_ka': ['(mr-us1 :a @)'],
    'safe_closure*_a': ['(mr-ss1 @)'], 'safe_closure*_aa': ['(mr-ss2 @ (list y))'],
    'safe_closure*_aa_o': ['(mr-ss2 @ (list y))'], 'safe_closure*_a1': ['(mr-ss1 @)'],
    'safe_closure*_ka': ['(mr-ss1 :a @)'], 'safe_closure*_3a': ['(mr-ss3 @ (list y) (list z))'],
    'safe_closure*_fx': ['(mr-ss4 @ (list y) (list z) (list 1))'],
    'safe_closure*_fx_1': ['(mr-ss3 @)'], 'safe_closure*_fx_2': ['(mr-ss3 @ (list y))'],
    'closure_ap': ['(mr-u2 @ (kp y))'], 'closure_pa': ['(mr-u2 (kp y) @)'],
    'safe_closure_ap': ['(mr-s2 @ (kp y))'], 'safe_closure_pa': ['(mr-s2 (kp y) @)'],
    'c_ap': ['(hv-unsafe @ (kp y))', '(values @ (kp y))'],
    'cl_a': ['(eval @)'], 'cl_aa': ['(member @ (list y))', '(assoc @ (list (list y)))'],
    'cl_na': ['(member @ (list y) (car (list equal?)))'], 'cl_sas': ['(member y @ mr-eq2)', '(assoc y @ mr-eq2)'],
    'implicit_*zv*_set_sa': ["(let ((old (*zv* 'print-length))) (set! (*zv* 'print-length) @) "
                             "(set! (*zv* 'print-length) old))"],
    'let*_fx_a': ['(let* ((a @) (b (list a))) (list b))'],
    'and_ap': ['(and @ (kp y))'], 'or_ap': ['(or @ (kp y))'], 'when_and_ap': ['(when (and @ (kp y)) 1)'],
    'safe_c_all_ca': ['(list 1 @ 2)', '(list @ 1)'], 'fx_not_is_pair_opsq': ['(not (pair? @))'],
    'fx_add_mul_opssq_s': ['(+ (* @ 1) y)'],
    'safe_thunk_a': ['(mr-thunk)'],
    'safe_closure_p_a_1': ['(mr-s1a (kp y))'],
}
# the probes of the op, fx and cell rows, kept apart
import probes_ops  # noqa: E402
import probes_fx  # noqa: E402
import probes_cells  # noqa: E402
HAND.update(probes_ops.HAND)
HAND.update(probes_fx.HAND)
HAND.update(probes_cells.HAND)

# The self-recursive and tail-calling rows: a function F of n (m, k), defined
# in the probe's body, whose body the name spells: T, its first test, compares
# n with the slot's call (on x of the probe), so that every run ends; Z and A
# give a value, L is a self call (LA, LAA, L3A by its arguments).
RECURSION_PARTS = {
    'T': '(< n @)', 'T2': '(= n 100)', 'Z': '(list n)', 'A': '(list n)',
}
# a self call by the arguments its name gives: LA, LAA or L3A
SELF_CALLS = {'(n)': '(F (- n 1))', '(n m)': '(F (- n 1) m)', '(n m k)': '(F (- n 1) m k)'}


def recursion_probes(base):
    """probes of the tc_ and recur_ rows (and their fx twins), from their
    names: None for another row"""
    name = base[3:] if base.startswith('fx_') else base
    if not name.startswith(('tc_', 'recur_')):
        return None
    # the rows of one shape with self calls of one, two or three arguments share it
    body = RECURSION_SHAPES.get(name) or RECURSION_SHAPES.get(re.sub(r'l(aa|3a)', 'la', name))
    if body is None:
        return None
    params = '(n m k)' if 'l3a' in name else '(n m)' if 'laa' in name else '(n)'
    text = body
    for key in sorted(RECURSION_PARTS, key=len, reverse=True):
        text = text.replace(key, RECURSION_PARTS[key])
    text = text.replace('L', SELF_CALLS[params])
    return ['(begin (define (F %s) %s) (F 5%s))' % (params.strip('()'), text, ' 1 2'[:2 * (params.count(' ') + 1) - 2])]


RECURSION_SHAPES = {
    'tc_if_a_z_la': '(if T Z L)', 'tc_if_a_la_z': '(if (not T) L Z)', 'tc_if_a_z_if_a_z_la': '(if T Z (if T2 Z L))',
    'tc_if_a_z_if_a_la_z': '(if T Z (if (not T2) L Z))', 'tc_if_a_z_if_a_la_la': '(if T Z (if T2 L L))',
    'tc_cond_a_z_a_z_la': '(cond (T Z) (T2 Z) (else L))', 'tc_cond_a_z_a_la_z': '(cond (T Z) ((not T2) L) (else Z))',
    'tc_cond_a_z_la': '(cond (T Z) (else L))', 'tc_cond_a_la_z': '(cond ((not T) L) (else Z))',
    'tc_cond_a_z_a_la_la': '(cond (T Z) (T2 L) (else L))', 'tc_and_a_or_a_la': '(and (not T) (or T2 L))',
    'tc_or_a_and_a_la': '(or T (and (> n 0) L))', 'tc_or_a_a_and_a_a_la': '(or T T2 (and (> n 0) (> n -1) L))',
    'tc_or_a_and_a_a_la': '(or T (and (> n 0) (> n -1) L))',
    'tc_and_a_or_a_a_la': '(and (not T) (or T2 (= n 101) L))', 'tc_let_if_a_z_la': '(let ((j n)) (if T Z L))',
    'tc_if_a_z_let_if_a_z_la': '(if T Z (let ((j n)) (if T2 Z L)))',
    'tc_and_a_if_a_z_la': '(and (> n -5) (if T Z L))', 'tc_and_a_if_a_la_z': '(and (> n -5) (if (not T) L Z))',
    'recur_if_a_a_opa_laq': '(if T A (cons n L))', 'recur_if_a_opa_laq_a': '(if (not T) (cons n L) A)',
    'recur_if_a_a_opla_aq': '(if T A (cons L n))', 'recur_if_a_opla_aq_a': '(if (not T) (cons L n) A)',
    'recur_if_a_a_opla_laq': '(if T A (list L L))', 'recur_if_a_opla_laq_a': '(if (not T) (list L L) A)',
    'recur_if_a_a_opa_la_laq': '(if T A (list n L L))', 'recur_if_a_opa_la_laq_a': '(if (not T) (list n L L) A)',
    'recur_if_a_a_opla_la_laq': '(if T A (list L L L))',
    'recur_if_a_a_if_a_a_opla_laq': '(if T A (if T2 A (list L L)))',
    'recur_if_a_a_and_a_la_la': '(if T A (and (> n -5) L L))',
    'recur_if_a_a_if_a_la_opa_laq': '(if T A (if T2 L (cons n L)))',
    'recur_cond_a_a_op_a_laq': '(cond (T A) (else (cons n L)))',
    'recur_cond_a_a_a_a_opla_laq': '(cond (T A) (T2 A) (else (list L L)))',
    'recur_cond_a_a_a_a_opa_laq': '(cond (T A) (T2 A) (else (cons n L)))',
    'recur_cond_a_a_a_la_lopa_laq': '(cond (T A) (T2 L) (else (F (- n 1) (cons n L))))',
    'recur_cond_a_a_a_la_opa_laq': '(cond (T A) (T2 L) (else (cons n L)))',
    'recur_and_a_or_a_la_la': '(and (not T) (or T2 L L))',
    'recur_if_a_a_lopl3a_l3a_l3aq': '(if T A (F (F (- n 1) m k) (F (- m 1) k n) (F (- k 1) n m)))',
}

# what the programs share: the closures and data the hand-written probes call
PRELUDE = r"""(define (mr-show v) (#_write v) (#_newline))
(define mr-list list)
(define (mr-eq2 a b) (equal? a b))
(define (mr-report type info) (#_write type) (#_display " ") (#_write (#_apply #_format #f info)) (#_newline))
(define (kp v) (list 'kp v))
(define (mr-k1 . r) r)
(define mr-tmp 0)
(define mr-box 0)
(define mr-dl (dilambda (lambda (i) mr-box) (lambda (i v) (set! mr-box v))))
(define mr-vec (vector 0 1 2 3 4 5 6 7))
(define mr-vec2 (make-vector '(8 2) 0))
(define mr-str "abcdefgh")
(define mr-lst (list 0 1 2 3 4 5 6 7))
(define mr-lst2 (list (list 0) (list 1) (list 2) (list 3) (list 4) (list 5)))
(define mr-ht (hash-table 1 'one 2 'two 3 'three 5 'five))
(define mr-let (inlet 'a 1))
(define (mr-u1 a) (define t a) (list t))
(define (mr-u1o a) (call/cc (lambda (k) (list a))))
(define (mr-u2 a b) (define t a) (list t b))
(define (mr-u2o a b) (call/cc (lambda (k) (list a b))))
(define (mr-u3 a b c) (define t a) (list t b c))
(define (mr-u4 a b c d) (define t a) (list t b c d))
(define (mr-u5 a b c d e) (define t a) (list t b c d e))
(define (mr-s1o a) (let ((t a)) (list t)))
(define (mr-s2o a b) (let ((t a)) (list t b)))
(define (mr-s1 a) (list a))
(define (mr-s1m a) (list a) (list a a))
(define (mr-s1a a) (+ a 1))
(define (mr-s1sc a) (list a 1))
(define (mr-s2 a b) (list a b))
(define (mr-s2m a b) (list b) (list a b))
(define (mr-s2a a b) (cons a b))
(define (mr-s3 a b c) (list a b c))
(define (mr-s3a a b c) (+ a b c))
(define (mr-s5 a b c d e) (list a b c d e))
(define mr-v (lambda args args))
(define* (mr-us1 (a 1)) (define t a) (list t))
(define* (mr-us3 (a 1) (b 2) (c 3)) (define t a) (list t b c))
(define* (mr-ss1 (a 1)) (list a))
(define* (mr-ss2 (a 1) (b 2)) (list a b))
(define* (mr-ss3 (a 1) (b 2) (c 3)) (list a b c))
(define* (mr-ss4 (a 1) (b 2) (c 3) (d 4)) (list a b c d))
(define mr-gx -3)
(define mr-g1 1)
(define (mr-thunk) (abs mr-gx))
"""
# each closure the probes call, also bound as a constant (mrc-...): a call
# of it takes the unchecked twin of its row
PRELUDE += ''.join(line.replace('(define (mr-', '(define-constant (mrc-').replace('(define* (mr-', '(define-constant mrc-ss (lambda* (') + '\n'
                   for line in PRELUDE.splitlines() if line.startswith(('(define (mr-u', '(define (mr-s1', '(define (mr-s2',
                                                                     '(define (mr-s3', '(define (mr-s5', '(define (mr-t')))
PRELUDE += '''(define-constant mrc-v mr-v)
(define-constant mrc-us1 (lambda* ((a 1)) (define t a) (list t)))
(define-constant mrc-us3 (lambda* ((a 1) (b 2) (c 3)) (define t a) (list t b c)))
(define-constant mrc-ss1 (lambda* ((a 1)) (list a)))
(define-constant mrc-ss2 (lambda* ((a 1) (b 2)) (list a b)))
(define-constant mrc-ss3 (lambda* ((a 1) (b 2) (c 3)) (list a b c)))
(define-constant mrc-ss4 (lambda* ((a 1) (b 2) (c 3) (d 4)) (list a b c d)))
'''
LATER = """(define (mr-later1 a) (list a))
(define (mr-later2 a b) (list a b))
(define (mr-later3 a b c) (list a b c))
"""


def write(call):
    return '(catch #t (lambda () (mr-show %s)) mr-report)' % call


def args_of(params, x):
    values = {'x': x, 'y': '1', 'z': '7', 'w': '(list %s)' % x, 'kp': 'kp'}
    return ' '.join(values[p] for p in params.strip('()').split())


def program(candidates):
    """the probe program of a row's candidates"""
    out = [PRELUDE]
    for i, c in enumerate(candidates):
        out.append('(define (mr-c%d %s) %s)' % (i, c.params.strip('()'), c.body))
    out.append(LATER)
    for i, c in enumerate(candidates):
        out += [write('(mr-c%d %s)' % (i, c.args(c.x_plain)))] * 2
    # the slot a host's C function of each kind, on #f and a list
    for i, c in enumerate(candidates[:len(HOSTS) * 2]):
        body = c.make(HOSTS[i % len(HOSTS)])
        if body is None:
            continue
        out.append('(define (mr-h%d %s) %s)' % (i, c.params.strip('()'), body))
        for x in ('#f', '(list 4 5)'):
            out += [write('(mr-h%d %s)' % (i, c.args(x)))] * 2
    out.append("(define mr-obj (let ((m (lambda args (values #f 2)))) (openlet (inlet %s))))"
               % ' '.join("'%s m" % m for m in METHODS))
    out.append('(set! mr-gx mr-obj)')
    for i, c in enumerate(candidates):
        out += [write('(mr-c%d %s)' % (i, c.args('mr-obj')))] * 2
        out.append('(define (mr-d%d %s) %s)' % (i, c.params.strip('()'), c.body))
        out += [write('(mr-d%d %s)' % (i, c.args('mr-obj')))] * 2
    return '\n'.join(out) + '\n'


def candidates_of(kind, name, slots):
    # a row's hand-written probes come first (the host runs take the first
    # candidates): they stand where the shape its name spells does not reach it
    return (probes_from_hand(kind, name, slots) or []) + (probes_from_name(kind, name, slots) or [])


# ---- running ----


def reached(counts_host, path, work):
    seen = coverage.run_counted(counts_host, path, work, timeout=60)
    return seen


def start_up_rows(counts_host):
    """the rows the counting build reaches in a program of no forms: its
    start-up code reaches them, so a probe's reach cannot show there"""
    work = tempfile.mkdtemp(prefix='zv-marked-')
    try:
        path = os.path.join(work, 'empty.scm')
        with open(path, 'w') as f:
            f.write('\n')
        return coverage.run_counted(counts_host, path, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Rows that no program can reach, each with the reason: the test lists
# them apart and does not fail on them; any other row without a probe, or
# that its probe does not reach, fails it.
UNREACHABLE = {
    'opt_b_pp_ffo': 'only eq? has an unchecked two-object implementation, and eq? of two opened calls takes '
                    'opt_b_pp_ffo_is_eq',
    'fx_c_nc_opssq_direct': 'its inner call needs a (pointer, double) implementation, which no built-in has, and a '
                            "host's function called in place takes fx_c_host",
    'fx_c_opsaq': '(g s a) becomes the (g s a) call form before this evaluator could be chosen; only a unit test '
                  'that sets the plain variable reader reaches it',
    'fx_if_is_type_s_a_a': "an if's default evaluator from its own operation: the walk gives the operand its "
                           'evaluator before the form first runs',
    'fx_implicit_zv_let_set_sa': "a store's default evaluator from its own operation, as fx_if_is_type_s_a_a",
    'fx_let_temp_a_a': "let-temporarily's default evaluator from its own operation, as fx_if_is_type_s_a_a",
}


def check_row(row, counts_host, on, off, work):
    status = check_reached_row(row, counts_host, on, off, work)
    if status[1] in ('no probe', 'not reached') and row[1] in UNREACHABLE:
        return row, 'unreachable', '    ' + UNREACHABLE[row[1]]
    return status


def check_reached_row(row, counts_host, on, off, work):
    kind, name, slots = row
    cands = candidates_of(kind, name, slots)
    if not cands:
        return row, 'no probe', None
    text = program(cands)
    d = tempfile.mkdtemp(dir=work)
    path = os.path.join(d, 'probe.scm')
    with open(path, 'w') as f:
        f.write(text)
    seen = reached(counts_host, path, d)
    if name not in seen[kind]:
        shutil.rmtree(d, ignore_errors=True)
        return row, 'not reached', None
    a, b = run.run_program(on, off, text, d, 'probe.scm', 30)
    a = (a[0], run.without_context(a[1]), run.without_context(a[2]))
    b = (b[0], run.without_context(b[1]), run.without_context(b[2]))
    shutil.rmtree(d, ignore_errors=True)
    shown = run.values_shown(text, list(a[1:] + b[1:]))
    if a != b or a[0].startswith('signal') or shown:
        account = run.describe(a, b, limit=6)
        if shown:
            account += '\n  (values ...) shown: ' + shown[0][:160]
        return row, 'differ', account
    return row, 'ok', None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--counts', default=os.path.join(ROOT, 'build', 'counts', 'zv'))
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--only', nargs='*', help='these rows only')
    ap.add_argument('--show', help='print the probe program of this row and stop')
    args = ap.parse_args()
    counts = os.path.abspath(args.counts)
    if not os.access(counts, os.X_OK):
        sys.exit('marked_rows.py: no counting zv at %s (cmake -DZV_SHAPE_COUNTS=ON)' % counts)
    counts_host = run.host_beside(counts)
    on = os.path.abspath(os.environ.get('ZV_ON', os.path.join(ROOT, 'build', 'release', 'zv')))
    off = os.path.abspath(os.environ.get('ZV_OFF', os.path.join(ROOT, 'build', 'nooptimizer', 'zv')))
    on, off = run.hosts(on, off)
    rows, column = marked_rows(counts)
    start_up = start_up_rows(counts_host)
    if args.show:
        for kind, name, slots in rows:
            if name == args.show:
                sys.stdout.write(program(candidates_of(kind, name, slots)))
                return 0
        sys.exit('no marked row %s' % args.show)
    if args.only:
        rows = [r for r in rows if r[1] in args.only]
    work = tempfile.mkdtemp(prefix='zv-marked-')
    results = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            results = list(pool.map(lambda r: check_row(r, counts_host, on, off, work), rows))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('%d marked rows (%s)' % (len(rows), 'the tables\' column' if column else
                                   'provisional: read from the names'))
    bad = 0
    for what in ('no probe', 'not reached', 'differ'):
        these = [(row, account) for row, status, account in results if status == what]
        if not these:
            continue
        bad += len(these)
        print('\n%s (%d):' % ({'no probe': 'rows without a probe (add one to HAND)',
                                'not reached': 'rows no probe reached',
                                'differ': 'rows where the builds differ'}[what], len(these)))
        for (kind, name, slots), account in these:
            print('  %s %s (slots %s)' % (kind, name, ','.join(map(str, slots))))
            if account:
                print(account)
    unreachable = [(row, account) for row, status, account in results if status == 'unreachable']
    if unreachable:
        print('\nrows no program can reach (%d):' % len(unreachable))
        for (kind, name, slots), account in unreachable:
            print('  %s %s\n%s' % (kind, name, account))
    early = sorted(name for (kind, name, _), status, _ in results if name in start_up[kind] and status != 'no probe')
    if early:
        print('\nrows the start-up code reaches too, so that the count cannot show the probe reaches them (%d):\n  %s'
              % (len(early), ' '.join(early)))
    ok = sum(1 for _, status, _ in results if status == 'ok')
    print('\n%d passed, %d failed' % (ok, bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
