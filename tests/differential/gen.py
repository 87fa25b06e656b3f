#!/usr/bin/env python3
"""Random zv programs for the differential tester.

gen.py SEED prints one program. It defines a few small functions, calls each
of them at least three times at top level with values of every type, and
prints every call's value or error, so that the optimizer-on and
optimizer-off builds can be compared on its output.

Most programs open with a block of functions of the shapes the optimizer's
fast paths recognise (shapes.py), then a few scenes of the optimizer's
families (families.py, with typed.py's do-loop bodies and templates.py's named
shapes), each drawn from a random stream of its own.

Every program terminates quickly: functions call only functions defined
before them, loops count a fresh counter up to a small constant, self-recursive
functions stop on a guard, and the procedures a call can pass around are
built-ins or lambdas that call nothing of the program. The names the loops and
guards use (LOOP_OPS) are never rebound to anything that behaves differently.
"""
import random
import sys

import families
import reach
import shapes
import shapes_do_let
import shapes_fusion
import shapes_letter
import shapes_ports
import shapes_cells_reach
import shapes_cover
import shapes_element_stores
import shapes_errors
import shapes_float_products
import shapes_substrings_macros
import shapes_reach
import shapes_syntax_names
import shapes_values
import shapes_local_callees
import shapes_let_readers
import shapes_forms
import shapes_let_fields
import shapes_methods
import shapes_numgc
import shapes_output_and_halves
import shapes_caught_in_c
import shapes_several

# Used by loop tests and recursion guards: rebound only to wrappers that
# behave the same, so that every loop still ends.
LOOP_OPS = ('+', '-', '<', '>=', 'integer?', 'not')

# Built-ins: (name, fewest args, most args, argument kinds, result kind). The
# last kind repeats. Kinds: n number, i small index, l list, v vector,
# t typed vector, s string, c char, h hash table, y symbol, p procedure of
# one argument, x anything, b boolean, k hash key. Kinds that start with *
# repeat as a whole.
#
# Hash keys are numbers, strings and characters, never symbols: a symbol hashes
# by its address, so the order a table prints in depends on the heap's layout;
# the alists (which append can pour into a table) have no symbol keys either.
BUILTINS = [
    ('+', 0, 3, 'n', 'n'), ('-', 1, 3, 'n', 'n'), ('*', 0, 3, 'n', 'n'), ('/', 1, 2, 'n', 'n'),
    ('abs', 1, 1, 'n', 'n'), ('max', 1, 3, 'n', 'n'), ('min', 1, 3, 'n', 'n'),
    ('quotient', 2, 2, 'n', 'n'), ('remainder', 2, 2, 'n', 'n'), ('modulo', 2, 2, 'n', 'n'),
    ('expt', 2, 2, 'n', 'n'), ('sqrt', 1, 1, 'n', 'n'), ('exact->inexact', 1, 1, 'n', 'n'),
    ('inexact->exact', 1, 1, 'n', 'n'), ('floor', 1, 1, 'n', 'n'), ('round', 1, 1, 'n', 'n'),
    ('truncate', 1, 1, 'n', 'n'), ('ceiling', 1, 1, 'n', 'n'), ('number->string', 1, 2, 'ni', 's'),
    ('string->number', 1, 1, 's', 'n'), ('=', 1, 3, 'n', 'b'), ('<', 1, 3, 'n', 'b'),
    ('>', 1, 3, 'n', 'b'), ('<=', 1, 3, 'n', 'b'), ('>=', 1, 3, 'n', 'b'),
    ('zero?', 1, 1, 'n', 'b'), ('positive?', 1, 1, 'n', 'b'), ('negative?', 1, 1, 'n', 'b'),
    ('odd?', 1, 1, 'n', 'b'), ('even?', 1, 1, 'n', 'b'), ('nan?', 1, 1, 'n', 'b'),
    ('infinite?', 1, 1, 'n', 'b'), ('logand', 0, 3, 'n', 'n'), ('logior', 0, 3, 'n', 'n'),
    ('logxor', 0, 2, 'n', 'n'), ('ash', 2, 2, 'ni', 'n'), ('lognot', 1, 1, 'n', 'n'),
    ('gcd', 0, 2, 'n', 'n'), ('lcm', 0, 2, 'n', 'n'), ('integer?', 1, 1, 'x', 'b'),
    ('number?', 1, 1, 'x', 'b'), ('rational?', 1, 1, 'x', 'b'), ('real?', 1, 1, 'x', 'b'),
    ('exact?', 1, 1, 'n', 'b'), ('inexact?', 1, 1, 'n', 'b'), ('numerator', 1, 1, 'n', 'n'),
    ('denominator', 1, 1, 'n', 'n'), ('exp', 1, 1, 'n', 'n'), ('log', 1, 2, 'n', 'n'),
    ('sin', 1, 1, 'n', 'n'), ('atan', 1, 2, 'n', 'n'), ('magnitude', 1, 1, 'n', 'n'),
    ('integer-length', 1, 1, 'n', 'n'), ('exact', 1, 1, 'n', 'n'),
    ('car', 1, 1, 'l', 'x'), ('cdr', 1, 1, 'l', 'l'), ('cadr', 1, 1, 'l', 'x'),
    ('cddr', 1, 1, 'l', 'l'), ('caar', 1, 1, 'l', 'x'), ('cons', 2, 2, 'x', 'l'),
    ('list', 0, 4, 'x', 'l'), ('length', 1, 1, 'x', 'n'), ('reverse', 1, 1, 'l', 'l'),
    ('append', 0, 3, 'l', 'l'), ('list-ref', 2, 2, 'li', 'x'), ('list-tail', 2, 2, 'li', 'l'),
    ('memq', 2, 2, 'xl', 'l'), ('member', 2, 2, 'xl', 'l'), ('memv', 2, 2, 'xl', 'l'),
    ('assq', 2, 2, 'xl', 'l'), ('assoc', 2, 2, 'xl', 'l'), ('assv', 2, 2, 'xl', 'l'),
    ('list->vector', 1, 1, 'l', 'v'), ('null?', 1, 1, 'x', 'b'), ('pair?', 1, 1, 'x', 'b'),
    ('list?', 1, 1, 'x', 'b'), ('list-set!', 3, 3, 'lix', 'x'), ('set-car!', 2, 2, 'lx', 'x'),
    ('vector-ref', 2, 2, 'vi', 'x'), ('vector-set!', 3, 3, 'vix', 'x'),
    ('vector-length', 1, 1, 'v', 'n'), ('vector->list', 1, 1, 'v', 'l'), ('vector', 0, 3, 'x', 'v'),
    ('make-vector', 1, 2, 'ix', 'v'), ('vector-fill!', 2, 2, 'vx', 'v'),
    ('vector-append', 0, 2, 'v', 'v'), ('copy', 1, 1, 'x', 'x'), ('fill!', 2, 2, 'xx', 'x'),
    ('string-length', 1, 1, 's', 'n'), ('string-ref', 2, 2, 'si', 'c'),
    ('substring', 2, 3, 'sii', 's'), ('string-append', 0, 3, 's', 's'),
    ('string->list', 1, 1, 's', 'l'), ('list->string', 1, 1, 'l', 's'), ('string', 0, 2, 'c', 's'),
    ('string->symbol', 1, 1, 's', 'y'), ('symbol->string', 1, 1, 'y', 's'),
    ('string=?', 2, 2, 's', 'b'), ('string<?', 2, 2, 's', 'b'), ('string-upcase', 1, 1, 's', 's'),
    ('string-position', 2, 2, 's', 'n'), ('char->integer', 1, 1, 'c', 'n'),
    ('integer->char', 1, 1, 'i', 'c'), ('char-upcase', 1, 1, 'c', 'c'), ('char=?', 2, 2, 'c', 'b'),
    ('char<?', 2, 2, 'c', 'b'), ('char-alphabetic?', 1, 1, 'c', 'b'),
    ('hash-table-ref', 2, 2, 'hx', 'x'), ('hash-table-set!', 3, 3, 'hkx', 'x'),
    ('hash-table-entries', 1, 1, 'h', 'n'), ('hash-table', 0, 4, '*kx', 'h'),
    ('int-vector-ref', 2, 2, 'ti', 'n'), ('int-vector-set!', 3, 3, 'tin', 'n'),
    ('float-vector-ref', 2, 2, 'ti', 'n'), ('float-vector-set!', 3, 3, 'tin', 'n'),
    ('byte-vector-ref', 2, 2, 'ti', 'n'), ('byte-vector-set!', 3, 3, 'tin', 'n'),
    ('int-vector', 0, 3, 'n', 't'), ('float-vector', 0, 3, 'n', 't'), ('byte-vector', 0, 3, 'n', 't'),
    ('make-int-vector', 1, 2, 'in', 't'), ('make-float-vector', 1, 2, 'in', 't'),
    ('subvector', 1, 3, 'vi', 'v'), ('equal?', 2, 2, 'x', 'b'), ('eqv?', 2, 2, 'x', 'b'),
    ('eq?', 2, 2, 'x', 'b'), ('not', 1, 1, 'x', 'b'), ('boolean?', 1, 1, 'x', 'b'),
    ('vector?', 1, 1, 'x', 'b'), ('string?', 1, 1, 'x', 'b'), ('char?', 1, 1, 'x', 'b'),
    ('symbol?', 1, 1, 'x', 'b'), ('procedure?', 1, 1, 'x', 'b'), ('hash-table?', 1, 1, 'x', 'b'),
    ('object->string', 1, 1, 'x', 's'), ('type-of', 1, 1, 'x', 'y'), ('make-list', 1, 2, 'ix', 'l'),
    ('make-string', 1, 2, 'ic', 's'), ('list-values', 0, 3, 'x', 'l'), ('reverse!', 1, 1, 'l', 'l'),
]
BY_RESULT = {}
for _b in BUILTINS:
    BY_RESULT.setdefault(_b[4], []).append(_b)

# Rebindings of a built-in that change what it does: same-shaped built-ins
# and lambdas that call nothing of the program.
HOSTILE = {
    'car': ['cdr', 'cadr', '(lambda (x) (list (quote car) x))'],
    'cdr': ['car', 'reverse'],
    'cadr': ['car', 'caddr'],
    'vector-ref': ['list-ref', 'string-ref', '(lambda (v i) i)'],
    'vector-set!': ['list-set!', '(lambda (v i x) (list v i x))'],
    'length': ['abs', 'vector-length', '(lambda (x) 2)'],
    'abs': ['-', 'length', '(lambda (x) (quote abs))'],
    '*': ['max', 'list', '(lambda args 0)'],
    '/': ['quotient', 'list'],
    'max': ['min', '*'],
    'list': ['vector', 'values', 'cons'],
    'vector': ['list', 'int-vector'],
    'cons': ['list', 'vector'],
    'append': ['list', 'string-append'],
    'string-append': ['list', 'append'],
    'null?': ['pair?', '(lambda (x) #t)'],
    'pair?': ['null?', 'list?'],
    'zero?': ['negative?', 'odd?'],
    'memq': ['assq', 'member'],
    'string-length': ['vector-length', 'length'],
    'apply': ['list', 'map'],
    'values': ['list', '(lambda args (car args))'],
    'display': ['(lambda (x) x)', 'write'],
    'write': ['display'],
    'format': ['list', '(lambda args "fmt")'],
    'else': ['#f', "'other"],
    'equal?': ['eq?', '(lambda (a b) #t)'],
    'hash-table-ref': ['(lambda (h k) k)'],
    'reverse': ['cdr', 'list'],
}

INTS_BIG = ['9223372036854775807', '-9223372036854775808', '4611686018427387904',
            '-4611686018427387904', '4611686018427387903', '-4611686018427387905',
            '4294967296', '-2147483649', '-9223372036854775807']
INTS_SMALL = ['0', '1', '2', '3', '-1', '-2', '5', '7', '10', '100', '-7']
REALS = ['0.0', '-0.0', '1.5', '-2.5', '+nan.0', '+inf.0', '-inf.0', '1e300', '0.1',
         '3.0', '-1e-310', '9.223372036854776e18']
RATIOS = ['1/2', '-1/3', '7/3', '9223372036854775807/2', '-1/9223372036854775807', '3/4']
COMPLEX = ['1+2i', '0-1i']
STRINGS = ['""', '"abc"', '"Hello World"', '"a~Ab"', '"x"', '"12"', '"a\\nb"', '"~S~%"']
CHARS = ['#\\a', '#\\Z', '#\\space', '#\\0', '#\\newline', '#\\~', '#\\x7f']
LISTS = ["'()", "'(1 2 3)", '(list 1 2 3)', "'(a b c)", '(list "s" #\\c 1.5)',
         "'((1 . a) (#\\b . 2))", '(cons 1 2)', "'(1 (2 3) #(4))", '(list 9223372036854775807 -1)',
         "(list 'a 2 3.5)", "'(1)", '(list (list 1 2) (list 3))']
VECTORS = ['(vector 1 2 3)', '#()', "(vector 'a \"b\" #\\c)", '(make-vector 3 0)', '#(1.5 2.5)',
           '(vector (list 1) (vector 2))', "#(a b)", '(vector 9223372036854775807 -0.0)']
TYPED = ['(int-vector 1 2 3)', '(int-vector 9223372036854775807 -9223372036854775808)',
         '(float-vector 1.0 -0.0)', '(float-vector +nan.0 2.5)', '(byte-vector 1 2 255)',
         '(make-int-vector 2 0)', '(byte-vector)', '(make-float-vector 3 1.5)']
HASHES = ['(hash-table 1 2 3 4)', '(make-hash-table)', "(hash-table 1 \"one\" \"k\" 'v)",
          '(hash-table "x" (list 1 2))', '(hash-table #\\a 1.5 2.5 #\\b)']
KEYS = ['0', '1', '2', '-1', '"k"', '"x"', '#\\a', '1.5', '9223372036854775807', '1/2']
SYMBOLS = ["'sym", "'a", "'car", "'else", "':key"]
PROCS = ['car', '+', 'abs', 'list', 'vector', 'length', 'not', 'cdr', 'string-length',
         '(lambda (x) x)', '(lambda (x) (+ x 1))', '(lambda args args)', '(lambda (x . r) r)',
         '(lambda (x) (vector x))']
UNBOUND = ['undefined-var', 'no-such-name', 'unbound-x']
MISC = ['#f', '#t', '#f', '(if #f #f)', '#<eof>']
FORMATS = ['"~A"', '"~S"', '"~A ~A"', '"~D"', '"~{~A~^ ~}"', '"~X"', '"~,2F"', '"~Z"',
           '"~A ~A ~A"', '"x~Cy"', '"~B"', '"~A~%"', '"~nope"', '"~10A|"', '"~{~A"']
THROW_TAGS = ["'my-tag", "'wrong-type-arg", "'out-of-range", "'oops"]

PARAMS = ['a', 'b', 'c', 'd']
LET_NAMES = ['x', 'y', 'z', 'w', 'a', 'b']


class Env:
    """What an expression can see: local names, names it must not assign
    (loop counters), built-ins rebound here to something else, the functions
    it may call and the escape procedures it is inside."""

    __slots__ = ('vars', 'fixed', 'shadowed', 'fn', 'escapes', 'plain', 'loops')

    def __init__(self, vars=(), fixed=frozenset(), shadowed=frozenset(), fn=0,
                 escapes=(), plain=False, loops=0):
        self.vars = tuple(vars)
        self.fixed = fixed
        self.shadowed = shadowed
        self.fn = fn
        self.escapes = tuple(escapes)
        self.plain = plain
        self.loops = loops

    def but(self, **kw):
        e = Env(self.vars, self.fixed, self.shadowed, self.fn, self.escapes, self.plain, self.loops)
        for k, v in kw.items():
            setattr(e, k, v)
        return e

    def bind(self, names, fixed=False):
        names = tuple(names)
        vars = tuple(v for v in self.vars if v not in names) + names
        fx = (self.fixed | set(names)) if fixed else (self.fixed - set(names))
        return self.but(vars=vars, fixed=frozenset(fx),
                        shadowed=frozenset(self.shadowed - set(names)))

    def can_loop(self):
        return not (self.shadowed & set(LOOP_OPS)) and self.loops < 2


class Gen:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.seed = seed
        self.sigs = []      # per function: (required names, rest name or None, recursive)
        self.counter = 0

    # ---- helpers ----
    def pick(self, seq):
        return self.r.choice(seq)

    def chance(self, p):
        return self.r.random() < p

    def fresh(self, base):
        self.counter += 1
        return '%s%d' % (base, self.counter)

    # ---- leaves ----
    def literal(self, kind):
        r = self.r
        if kind == 'x':
            kind = self.pick('nnnillvtschhyxpmm')
        if kind == 'n':
            pools = [INTS_SMALL, INTS_SMALL, INTS_BIG, REALS, RATIOS]
            if r.random() < 0.1:
                pools.append(COMPLEX)
            return self.pick(self.pick(pools))
        if kind == 'i':
            return self.pick(['0', '1', '2', '1', '0', '3', '-1', '9223372036854775807', '1.0', '1/2'])
        if kind == 'l':
            return self.pick(LISTS)
        if kind == 'v':
            return self.pick(VECTORS + TYPED[:3])
        if kind == 't':
            return self.pick(TYPED)
        if kind == 's':
            return self.pick(STRINGS)
        if kind == 'c':
            return self.pick(CHARS)
        if kind == 'h':
            return self.pick(HASHES)
        if kind == 'y':
            return self.pick(SYMBOLS)
        if kind == 'p':
            return self.pick(PROCS)
        if kind == 'b':
            return self.pick(['#t', '#f'])
        if kind == 'k':
            return self.pick(KEYS)
        return self.pick(MISC + SYMBOLS[:2])

    def leaf(self, env, kind='x'):
        r = self.r
        if kind == 'k':
            return self.literal(kind)
        x = r.random()
        if x < 0.015:
            return self.pick(UNBOUND)
        if env.vars and x < 0.5:
            return self.pick(env.vars)
        if x < 0.58:
            return self.pick(['g0', 'g1', 'g2', 'g3', 'g4'])
        if r.random() < 0.12:
            kind = 'x'
        return self.literal(kind)

    # ---- expressions ----
    def expr(self, env, d, kind='x'):
        r = self.r
        # a computed key could be a symbol (string->symbol ...), which hashes
        # by its address: keys stay literals
        if kind == 'k' or d <= 0 or r.random() < 0.2:
            return self.leaf(env, kind)
        forms = self.FORMS
        total = sum(w for w, _ in forms)
        x = r.random() * total
        for w, f in forms:
            x -= w
            if x < 0:
                s = f(self, env, d - 1, kind)
                if s is not None:
                    return s
                break
        return self.builtin_call(env, d - 1, kind)

    def body(self, env, d, kind='x', extra=2):
        """A body: a few statements (internal defines, assignments, output)
        and a final expression."""
        r = self.r
        parts = []
        for _ in range(r.randrange(extra + 1) if r.random() < 0.5 else 0):
            y = r.random()
            if y < 0.25:
                name = self.pick(LET_NAMES)
                parts.append('(define %s %s)' % (name, self.expr(env, d - 1)))
                env = env.bind([name])
            elif y < 0.35:
                name = self.pick(['h', 'helper', 'car', 'abs'])
                ps = self.r.sample(PARAMS, r.randrange(3))
                inner = env.bind(ps).but(plain=True)
                parts.append('(define (%s%s) %s)' % (name, ''.join(' ' + p for p in ps),
                                                     self.expr(inner, d - 1)))
                if name in ('car', 'abs'):
                    env = env.bind([name]).but(shadowed=env.shadowed | {name})
                else:
                    env = env.bind([name])
            elif y < 0.45:
                parts.append('(display %s)' % self.expr(env, d - 1))
            else:
                parts.append(self.expr(env, d - 1))
        parts.append(self.expr(env, d, kind))
        return ' '.join(parts)

    def builtin_call(self, env, d, kind='x'):
        r = self.r
        if kind in BY_RESULT and r.random() < 0.6:
            b = self.pick(BY_RESULT[kind])
        else:
            b = self.pick(BUILTINS)
        name, lo, hi, kinds, _ = b
        n = r.randint(lo, hi)
        if r.random() < 0.04:
            n = max(0, n + self.pick([-1, 1]))
        if kinds[0] == '*':
            kinds = kinds[1:] * (n // 2 + 1)
        args = [self.expr(env, d, kinds[min(i, len(kinds) - 1)]) for i in range(n)]
        return '(%s)' % ' '.join([name] + args)

    def nested_constant_call(self, env, d, kind):
        # calls whose arguments are calls of constants: the shapes the
        # optimizer folds or evaluates in place
        a = self.pick(['(+ 1 2)', '(* 2 3)', "(car '(1 2))", '(vector-ref #(1 2) 0)',
                       '(string-length "abc")', '(list 1 2)', '(- 9223372036854775807 1)',
                       '(abs -9223372036854775808)', '(+ 4611686018427387904 4611686018427387904)',
                       "(cadr '(1 2))", '(length (list 1 2 3))', '(* 1.5 2)'])
        b = self.expr(env, d, 'n')
        op = self.pick(['+', '-', '*', 'list', 'max', '<', 'cons', 'vector', '='])
        if self.chance(0.5):
            a, b = b, a
        return '(%s %s %s)' % (op, a, b)

    def user_call(self, env, d, kind):
        if env.plain or env.fn == 0:
            return None
        j = self.r.randrange(env.fn)
        return self.call_of(j, lambda k: self.expr(env, d, k))

    def call_of(self, j, arg):
        r = self.r
        req, rest, rec = self.sigs[j]
        n = len(req)
        if rest:
            n += r.randrange(3)
        if r.random() < 0.06:
            n = max(0, n + self.pick([-1, 1]))
        args = []
        for i in range(n):
            if rec and i == 0 and r.random() < 0.8:
                args.append(str(r.randint(0, 9)))
            else:
                args.append(arg(self.pick('nnnxlvs')))
        return '(%s)' % ' '.join(['f%d' % j] + args)

    def f_if(self, env, d, kind):
        c = self.expr(env, d, 'b')
        if self.chance(0.2):
            return '(if %s %s)' % (c, self.expr(env, d, kind))
        return '(if %s %s %s)' % (c, self.expr(env, d, kind), self.expr(env, d, kind))

    def f_when(self, env, d, kind):
        return '(%s %s %s)' % (self.pick(['when', 'unless']), self.expr(env, d, 'b'),
                               self.body(env, d, kind, 1))

    def f_cond(self, env, d, kind):
        clauses = []
        for _ in range(self.r.randint(1, 3)):
            y = self.r.random()
            if y < 0.2:
                clauses.append('(%s => %s)' % (self.expr(env, d, 'x'), self.proc(env, d)))
            elif y < 0.3:
                clauses.append('(%s)' % self.expr(env, d, 'x'))
            else:
                clauses.append('(%s %s)' % (self.expr(env, d, 'b'), self.body(env, d, kind, 1)))
        if self.chance(0.7):
            if self.chance(0.15):
                clauses.append('(else => %s)' % self.proc(env, d))
            else:
                clauses.append('(else %s)' % self.body(env, d, kind, 1))
        return '(cond %s)' % ' '.join(clauses)

    def f_case(self, env, d, kind):
        data = ['1', '2', '0', 'a', 'b', '#\\a', '"abc"', '()', '#f', '1.5', '9223372036854775807',
                'else', 'x']
        clauses = []
        for _ in range(self.r.randint(1, 3)):
            keys = ' '.join(self.r.sample(data, self.r.randint(1, 3)))
            if self.chance(0.15):
                clauses.append('((%s) => %s)' % (keys, self.proc(env, d)))
            else:
                clauses.append('((%s) %s)' % (keys, self.body(env, d, kind, 1)))
        if self.chance(0.6):
            if self.chance(0.2):
                clauses.append('(else => %s)' % self.proc(env, d))
            else:
                clauses.append('(else %s)' % self.body(env, d, kind, 1))
        return '(case %s %s)' % (self.expr(env, d, 'x'), ' '.join(clauses))

    def f_andor(self, env, d, kind):
        n = self.r.randint(0, 3)
        return '(%s)' % ' '.join([self.pick(['and', 'or'])] +
                                 [self.expr(env, d, 'b' if i < n - 1 else kind) for i in range(n)])

    def bindings(self, env, d, names, star):
        out = []
        e = env
        for name in names:
            out.append('(%s %s)' % (name, self.expr(e if star else env, d)))
            if star:
                e = e.bind([name])
        return out

    def f_let(self, env, d, kind):
        names = self.r.sample(LET_NAMES, self.r.randint(0 if self.chance(0.1) else 1, 3))
        form = self.pick(['let', 'let', 'let*', 'letrec', 'letrec*'])
        if form == 'let*' and self.chance(0.3) and names:
            names.append(names[0])  # let* may bind a name again
        if form.startswith('letrec'):
            # lambdas that see each other, called only from the body: the
            # lambdas themselves call none of the names, so nothing recurs
            binds = []
            outer = env.but(vars=tuple(v for v in env.vars if v not in names), plain=True)
            for n in names:
                ps = self.r.sample(PARAMS, self.r.randrange(3))
                binds.append('(%s (lambda (%s) %s))' % (n, ' '.join(ps), self.expr(outer.bind(ps), d)))
            calls = ['(%s%s)' % (n, ''.join(' ' + self.expr(env, d - 1) for _ in range(self.r.randrange(3))))
                     for n in names[:2]]
            return '(%s (%s) %s)' % (form, ' '.join(binds), ' '.join(calls) or self.expr(env, d, kind))
        binds = self.bindings(env, d, names, form == 'let*')
        return '(%s (%s) %s)' % (form, ' '.join(binds), self.body(env.bind(names), d, kind))

    def f_shadow(self, env, d, kind):
        # a built-in, or else, rebound around a body
        name = self.pick(list(HOSTILE))
        if name == 'else':
            val = self.pick(HOSTILE['else'])
            inner = env.but(shadowed=env.shadowed | {'else'})
            body = self.pick([self.f_cond, self.f_case])(inner, d, kind)
            return '(let ((else %s)) %s)' % (val, body)
        if self.chance(0.25) and env.can_loop():
            name = self.pick(LOOP_OPS[:4])
            val = self.pick({'+': ['-', '*', 'max'], '-': ['+', 'max'], '<': ['>', '='],
                             '>=': ['<=', '=']}[name])
        else:
            val = self.pick(HOSTILE[name])
        inner = env.bind([name]).but(shadowed=env.shadowed | {name})
        return '(let ((%s %s)) %s)' % (name, val, self.body(inner, d, kind))

    def f_named_let(self, env, d, kind):
        if not env.can_loop():
            return None
        i = self.fresh('i')
        loop = self.fresh('loop')
        acc = self.pick(['acc', 'x', 'a'])
        n = self.r.randint(0, 4)
        inner = env.bind([acc]).bind([i], fixed=True).but(loops=env.loops + 1)
        step = self.expr(inner, d, kind)
        res = acc if self.chance(0.6) else self.expr(inner, d, kind)
        shape = self.r.randrange(3)
        if shape == 0:
            b = '(if (< %s %d) (%s (+ %s 1) %s) %s)' % (i, n, loop, i, step, res)
        elif shape == 1:
            b = '(cond ((>= %s %d) %s) (#t (%s (+ %s 1) %s)))' % (i, n, res, loop, i, step)
        else:
            b = '(if (>= %s %d) %s (begin %s (%s (+ %s 1) %s)))' % (i, n, res, self.expr(inner, d),
                                                                  loop, i, step)
        return '(let %s ((%s 0) (%s %s)) %s)' % (loop, i, acc, self.expr(env, d, kind), b)

    def f_do(self, env, d, kind):
        if not env.can_loop():
            return None
        i = self.fresh('i')
        acc = self.pick(['acc', 'x', 'y'])
        n = self.r.randint(0, 4)
        inner = env.bind([acc]).bind([i], fixed=True).but(loops=env.loops + 1)
        step = (' ' + self.expr(inner, d, kind)) if self.chance(0.7) else ''
        body = ''
        if self.chance(0.6):
            body = ' ' + self.pick(['(set! %s %s)' % (acc, self.expr(inner, d, kind)),
                                    self.expr(inner, d)])
        res = self.pick([acc, acc, self.expr(inner, d, kind), ''])
        return '(do ((%s 0 (+ %s 1)) (%s %s%s)) ((>= %s %d)%s)%s)' % (
            i, i, acc, self.expr(env, d, kind), step, i, n, (' ' + res) if res else '', body)

    def f_begin(self, env, d, kind):
        n = self.r.randint(1, 3)
        return '(begin %s)' % ' '.join(self.expr(env, d, kind if k == n - 1 else 'x') for k in range(n))

    def lambda_expr(self, env, d, kind, nparams=None):
        if nparams is None:
            nparams = self.r.randrange(4)
        ps = self.r.sample(PARAMS + ['x', 'y'], nparams)
        y = self.r.random()
        if y < 0.1:
            plist = 'args'
            ps = ['args']
        elif y < 0.2 and ps:
            plist = '(%s . r)' % ' '.join(ps)
            ps = ps + ['r']
        else:
            plist = '(%s)' % ' '.join(ps)
        return ps, '(lambda %s %s)' % (plist, self.body(env.bind(ps), d, kind, 1))

    def f_inplace(self, env, d, kind):
        # ((lambda (p ...) body) arg ...)
        ps, lam = self.lambda_expr(env, d, kind)
        n = len([p for p in ps if p not in ('args', 'r')])
        if self.chance(0.1):
            n += self.pick([-1, 1, 2])
        return '(%s %s)' % (lam, ' '.join(self.expr(env, d) for _ in range(max(0, n))))

    def proc(self, env, d):
        """A procedure of one argument that calls nothing of the program."""
        if self.chance(0.5):
            return self.pick(PROCS + ['car', 'list', 'length', 'abs', 'vector?'])
        p = self.pick(['x', 'a', 'y'])
        e = env.bind([p]).but(plain=True)
        return '(lambda (%s) %s)' % (p, self.expr(e, d))

    def f_hof(self, env, d, kind):
        y = self.r.random()
        seq = self.expr(env, d, self.pick('llvsvt'))
        if y < 0.3:
            return '(map %s %s)' % (self.proc(env, d), seq)
        if y < 0.45:
            return '(for-each %s %s)' % (self.proc(env, d), seq)
        if y < 0.6:
            f = self.pick(['+', 'list', 'vector', 'max', 'string-append', 'car', 'cons'])
            return '(apply %s %s)' % (f, self.expr(env, d, 'l'))
        if y < 0.7:
            return '(map %s %s %s)' % (self.pick(['+', 'list', 'cons', '(lambda (a b) (list b a))']),
                                       seq, self.expr(env, d, 'l'))
        if y < 0.8:
            return '(sort! %s %s)' % (self.pick(['(copy %s)' % seq, seq]),
                                      self.pick(['<', '>', 'string<?', '(lambda (a b) (< a b))']))
        if y < 0.9:
            return '(%s %s %s %s)' % (self.pick(['member', 'assoc']), self.expr(env, d),
                                      self.expr(env, d, 'l'), self.pick(['=', 'equal?', '(lambda (a b) #t)']))
        return '(%s 0)' % self.proc(env, d)

    def f_set(self, env, d, kind):
        targets = [v for v in env.vars if v not in env.fixed]
        if targets and self.chance(0.6):
            t = self.pick(targets)
        else:
            t = self.pick(['g0', 'g1', 'g2', 'g3', 'g4'])
        return '(set! %s %s)' % (t, self.expr(env, d, kind))

    def f_lettemp(self, env, d, kind):
        targets = [v for v in env.vars if v not in env.fixed]
        pool = ['g0', 'g1', 'g2', 'g3', 'g4'] + (targets if targets else [])
        names = []
        for _ in range(self.r.randint(1, 2)):
            t = self.pick(pool) if self.chance(0.85) else self.pick(['car', 'abs', 'length', 'vector-ref'])
            if t not in names:
                names.append(t)
        binds = ' '.join('(%s %s)' % (t, self.expr(env, d) if t not in HOSTILE else self.pick(HOSTILE[t]))
                         for t in names)
        return '(let-temporarily (%s) %s)' % (binds, self.body(env, d, kind, 1))

    def f_catch(self, env, d, kind):
        tag = self.pick(['#t', '#t', "'my-tag", "'wrong-type-arg", "'out-of-range"])
        thunk = '(lambda () %s)' % self.body(env, d, kind, 1)
        y = self.r.random()
        if y < 0.5:
            # an unbound variable's info may name a form in one build and not
            # in the other (a declared difference): its length is not compared
            h = self.pick(["'caught", 'type', 'info',
                           "(list type (if (eq? type 'unbound-variable) 'u (length info)))", 'type',
                           '(car info)', '(apply format #f info)', self.expr(env, d)])
            handler = '(lambda (type info) %s)' % h
        elif y < 0.7:
            handler = '(lambda args %s)' % self.pick(['(car args)', 'args', "'err", '(length args)'])
        elif y < 0.8:
            handler = 'report'
        else:
            handler = '(lambda (type info) %s)' % self.expr(env.bind(['type', 'info']), d)
        return '(catch %s %s %s)' % (tag, thunk, handler)

    def f_error(self, env, d, kind):
        y = self.r.random()
        if y < 0.5:
            return '(error %s "%s ~A" %s)' % (self.pick(THROW_TAGS), self.pick(['bad', 'no', 'err']),
                                              self.expr(env, d))
        if y < 0.8:
            return '(throw %s %s)' % (self.pick(THROW_TAGS), self.expr(env, d))
        return '(error %s)' % self.pick(THROW_TAGS)

    def f_format(self, env, d, kind):
        n = self.r.randrange(3)
        return '(format #f %s%s)' % (self.pick(FORMATS), ''.join(' ' + self.expr(env, d) for _ in range(n)))

    def f_values(self, env, d, kind):
        y = self.r.random()
        vals = ' '.join(self.expr(env, d) for _ in range(self.r.randrange(4)))
        if y < 0.35:
            return '(values %s)' % vals
        if y < 0.7:
            consumer = self.pick(['list', '+', 'vector', '(lambda (a b) (list b a))', '(lambda args args)',
                                  '(lambda (x . r) r)', 'max'])
            return '(call-with-values (lambda () (values %s)) %s)' % (vals, consumer)
        if y < 0.85:
            return '(%s (values %s) %s)' % (self.pick(['list', '+', 'vector', 'max']), vals, self.expr(env, d))
        return '(let ((v (values %s))) v)' % vals

    def f_callcc(self, env, d, kind):
        k = self.pick(['k', 'ret', 'return'])
        form = self.pick(['call/cc', 'call-with-exit', 'call-with-current-continuation'])
        # k is reachable only through f_escape: a continuation stored away and
        # called later could run the rest of the program again
        inner = env.but(escapes=env.escapes + (k,))
        y = self.r.random()
        if y < 0.15:
            # several values through the exit, then bound by let
            return '(let ((v (%s (lambda (%s) (%s %s %s))))) v)' % (
                form, k, k, self.expr(env, d), self.expr(env, d))
        if y < 0.3:
            # escaping from an argument before others are evaluated
            return '(%s (%s (lambda (%s) (%s %s))) %s)' % (
                self.pick(['list', '+', 'vector', 'cons']), form, k, k, self.expr(env, d),
                self.expr(env, d))
        return '(%s (lambda (%s) %s))' % (form, k, self.body(inner, d, kind, 1))

    def f_escape(self, env, d, kind):
        if not env.escapes:
            return None
        k = env.escapes[-1] if self.chance(0.7) else self.pick(env.escapes)
        return '(%s %s)' % (k, ' '.join(self.expr(env, d) for _ in range(self.r.choice([1, 1, 1, 0, 2]))))

    def f_reenter(self, env, d, kind):
        # a continuation entered again from outside its call, a bounded number of times
        if not env.can_loop():
            return None
        n = self.fresh('n')
        k = self.fresh('k')
        inner = env.bind([n], fixed=True)
        return '(let ((%s 0) (%s #f)) (call/cc (lambda (c) (set! %s c))) (set! %s (+ %s 1)) %s (if (< %s 3) (%s %s) %s))' % (
            n, k, k, n, n, self.expr(inner, d), n, k, self.expr(inner, d), self.expr(inner, d, kind))

    def f_implicit(self, env, d, kind):
        # applying a data object: (v 0), (h 'a), (lst 1)
        target = self.pick(env.vars) if env.vars and self.chance(0.7) else self.pick(['g1', 'g2', 'g3', 'g4'])
        return '(%s %s)' % (target, self.expr(env, d, self.pick('iiy')))

    def f_redefine(self, env, d, kind):
        # a built-in rebound for the rest of the program, from inside a body
        name = self.pick([n for n in HOSTILE if n != 'else'])
        return '(set! %s %s)' % (name, self.pick(HOSTILE[name]))

    def f_quote(self, env, d, kind):
        return "'%s" % self.pick(['(1 2 3)', 'a', '()', '#(1 2)', '(a . b)', '"s"', '(quote x)', '9223372036854775807'])

    def f_vector_peek(self, env, d, kind):
        # a mutation in an earlier argument, seen by a later call
        if env.fn == 0 or env.plain:
            return None
        j = self.r.randrange(env.fn)
        mut = self.pick(['(vector-set! g2 0 %s)', '(set! g0 %s)', '(set-car! g1 %s)', '(hash-table-set! g4 1 %s)',
                         '(string-set! g3 0 #\\z)' + '%.0s', '(set! g1 (list %s))'])
        mut = mut % self.expr(env, d) if '%s' in mut else mut
        return '(%s %s %s)' % (self.pick(['list', 'vector', 'cons']), mut, self.call_of(j, lambda k: self.pick(
            ['g0', 'g1', 'g2', 'g3', 'g4', self.literal(k)])))

    FORMS = [
        (30, builtin_call), (6, nested_constant_call), (12, user_call), (6, f_if), (3, f_when),
        (4, f_cond), (3, f_case), (4, f_andor), (6, f_let), (2, f_shadow), (3, f_named_let),
        (3, f_do), (2, f_begin), (3, f_inplace), (4, f_hof), (4, f_set), (2, f_lettemp),
        (3, f_catch), (2, f_error), (2, f_format), (3, f_values), (3, f_callcc), (4, f_escape),
        (1, f_reenter), (3, f_implicit), (0.7, f_redefine), (1, f_quote), (2, f_vector_peek),
    ]

    # ---- functions ----
    def params(self, rec):
        r = self.r
        n = r.randint(0, 4)
        req = r.sample(PARAMS, n)
        if rec:
            req = ['n'] + req[:3]
        rest = self.pick(['rest', 'r', 'args']) if r.random() < 0.15 else None
        return req, rest

    def plist(self, req, rest):
        if rest and not req:
            return rest
        if rest:
            return '(%s . %s)' % (' '.join(req), rest)
        return '(%s)' % ' '.join(req)

    def define_function(self, j, redefine=False):
        r = self.r
        rec = self.sigs[j][2] if redefine else r.random() < 0.2
        req, rest = self.params(rec)
        if redefine and r.random() < 0.6:
            req, rest, _ = self.sigs[j]
        if not redefine:
            self.sigs.append((req, rest, rec))
        else:
            self.sigs[j] = (req, rest, rec)
        names = req + ([rest] if rest else [])
        env = Env(vars=names, fn=j)
        depth = r.randint(2, 4)
        name = 'f%d' % j
        if rec:
            others = req[1:]
            env = env.bind(['n'], fixed=True)
            recur = '(%s (- n 1)%s)' % (name, ''.join(' ' + self.expr(env, depth - 2) for _ in others) +
                                         (' ' + self.expr(env, 1) if rest and r.random() < 0.3 else ''))
            op = self.pick(['+', 'list', 'cons', 'max', 'vector', None])
            step = recur if op is None else '(%s %s %s)' % (op, recur, self.expr(env, depth - 2))
            if r.random() < 0.2 and op is not None:
                step = '(%s %s (%s (- n 2)%s))' % (op, recur, name, ''.join(' ' + p for p in others))
            guard = self.pick(['(or (not (integer? n)) (< n 1) (< 9 n))',
                               '(if (integer? n) (or (< n 1) (< 9 n)) #t)'])
            body = '(if %s %s %s)' % (guard, self.expr(env, depth - 1), step)
        else:
            body = self.body(env, depth)
        form = '(define (%s%s) %s)' if not (rest and not req) else '(define (%s . %s) %s)'
        if rest and not req:
            return form % (name, rest, body)
        pl = self.plist(req, rest)[1:-1]
        if r.random() < 0.15:
            # the same function bound by set! or define of a lambda
            return '(%s %s (lambda %s %s))' % (self.pick(['define', 'set!']) if redefine else 'define',
                                               name, self.plist(req, rest), body)
        return form % (name, (' ' + pl) if pl else '', body)

    # ---- top level ----
    def top_value(self):
        r = self.r
        y = r.random()
        if y < 0.07:
            return self.pick(UNBOUND)
        if y < 0.15:
            return self.pick(['g0', 'g1', 'g2', 'g3', 'g4'])
        if y < 0.22:
            return self.nested_constant_call(Env(), 1, 'n')
        return self.literal(self.pick('nnnniiilvtschxpbb'))

    def top_call(self, j):
        call = self.call_of(j, lambda k: self.top_value() if self.r.random() < 0.8 else self.literal(k))
        return self.wrap(call)

    def wrap(self, call):
        y = self.r.random()
        if y < 0.6:
            return '(catch #t (lambda () (#_write %s) (#_newline)) report)' % call
        if y < 0.8:
            return '(catch #t (lambda () (#_write (#_list %s)) (#_newline)) (lambda (type info) (report type info)))' % call
        return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_display " ") '
                '(#_write (#_apply #_format #f info)) (#_newline)))' % call)

    def top_misc(self):
        r = self.r
        y = r.random()
        nf = len(self.sigs)
        if y < 0.2:
            return '(set! g%d %s)' % (r.randrange(5), self.top_value())
        if y < 0.35 and nf:
            return self.define_function(r.randrange(nf), redefine=True)
        if y < 0.5:
            name = self.pick(list(HOSTILE))
            if name == 'else':
                return '(define else %s)' % self.pick(HOSTILE['else'] + ["'else"])
            return '(%s %s %s)' % (self.pick(['set!', 'define']), name, self.pick(HOSTILE[name]))
        if y < 0.58:
            name = self.pick(list(HOSTILE))
            return '(set! %s #_%s)' % (name, name) if name != 'else' else "(define else 'else)"
        if y < 0.66:
            # a loop op replaced by a wrapper that behaves the same
            name = self.pick(LOOP_OPS)
            return '(define (%s . args) (#_apply #_%s args))' % (name, name)
        if y < 0.78:
            return '(#_write last-info) (#_newline)'
        # an expression at top level, calling any of the functions
        return self.wrap(self.expr(Env(fn=nf), self.pick([2, 3])))

    def program(self):
        r = self.r
        out = [';; zv differential program, seed %s' % self.seed,
               '(define last-info #f)',
               '(define (report type info) (set! last-info info) (#_write type) (#_display " ") '
               '(if (and (#_pair? info) (#_string? (#_car info))) '
               '(catch #t (lambda () (#_display (#_apply #_format #f info))) (lambda args (#_write info))) '
               '(#_write info)) (#_newline))',
               '(define g0 %s)' % self.literal('n'),
               '(define g1 (list 1 2 3))' if r.random() < 0.5 else '(define g1 %s)' % self.literal('l'),
               '(define g2 (vector 1 2 3))' if r.random() < 0.5 else '(define g2 %s)' % self.literal('v'),
               '(define g3 (string #\\a #\\b))' if r.random() < 0.5 else '(define g3 %s)' % self.literal('s'),
               '(define g4 %s)' % self.literal('h')]
        # the fast paths' shapes, from their own random stream: the lines
        # after them are what this seed gave before they existed
        # several values from host C functions and rebound globals beside
        # every kind of neighbour, before any other block opens an object
        out.extend(shapes_several.early_block(self.seed))
        out.extend(shapes.block(self.seed))
        out.extend(shapes_do_let.block(self.seed))  # do loops rewritten towards their lets
        # scenes of every family (families.py), from a stream of their own too
        out.extend(families.block(self.seed))
        # the shapes the others reach rarely or never, taken in turn by seed
        out.extend(reach.block(self.seed))
        out.extend(shapes_fusion.block(self.seed))
        out.extend(shapes_cover.block(self.seed))  # the shapes the test suite reaches
        out.extend(shapes_element_stores.block(self.seed))  # element stores folding their value
        out.extend(shapes_float_products.block(self.seed))  # two-index products, literal float-vector reads
        out.extend(shapes_substrings_macros.block(self.seed))  # lent substrings, expanded macro calls
        out.extend(shapes_reach.block(self.seed))  # the last shapes only the test suite reached
        out.extend(shapes_cells_reach.block(self.seed))  # cell operand mixes the suite reaches
        out.extend(shapes_values.block(self.seed))  # several values from a procedure as an argument
        out.extend(shapes_values.rebinding_block(self.seed))  # an argument rebinding a later one's callee
        out.extend(shapes_ports.block(self.seed))  # function ports returning several values, closed ports
        out.extend(shapes_local_callees.block(self.seed))  # callees their caller defines on some runs only
        out.extend(shapes_forms.block(self.seed))  # let-wrapped definitions, let* lets, dotted bodies
        out.extend(shapes_errors.block(self.seed))  # traces, apply, format methods, the unbound-variable hook
        out.extend(shapes_letter.block(self.seed))  # 64-bit patterns, copy between kinds, NaN signs
        out.extend(shapes_let_fields.block(self.seed))  # let-ref and let-set! of record fields (cdr p)
        out.extend(shapes_numgc.block(self.seed))  # dropped values across (gc), exact quotients, signed-zero remainders
        out.extend(shapes_output_and_halves.block(self.seed))  # closed output ports, ~A methods, halving
        out.extend(shapes_syntax_names.block(self.seed))  # special forms' names bound locally and rebound
        out.extend(shapes_caught_in_c.block(self.seed))  # errors caught in procedures that C code applies
        out.extend(shapes_let_readers.block(self.seed))  # one-form bodies of built-ins that read the current let
        nfun = r.randint(3, 6)
        for j in range(nfun):
            out.append(self.define_function(j))
            calls = [self.top_call(j) for _ in range(r.randint(3, 5))]
            if r.random() < 0.3:
                k = r.randrange(len(calls))
                calls.insert(k, calls[k])   # the same call again: stored operations rerun
            for c in calls:
                out.append(c)
                if r.random() < 0.15:
                    out.append(self.top_misc())
        for _ in range(r.randint(5, 16)):
            if r.random() < 0.55:
                out.append(self.top_call(r.randrange(nfun)))
            else:
                out.append(self.top_misc())
        # several values from methods and other procedures that C code runs:
        # last, as the first open object leaves calls to the evaluator
        out.extend(shapes_methods.block(self.seed))
        out.extend(shapes_several.late_block(self.seed))  # the same once an object is open, and methods
        if r.random() < 0.12:
            # an error nothing catches: the host reports it and exits 1
            j = r.randrange(nfun)
            call = self.call_of(j, lambda k: self.top_value())
            out.append(self.pick(['(#_write %s)' % call, call, '(vector-ref (vector %s) 5)' % call,
                                  '(car (f%d %s))' % (j, ' '.join(self.top_value()
                                                                   for _ in self.sigs[j][0]))]))
        return '\n'.join(out) + '\n'


def generate(seed):
    return Gen(seed).program()


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.stderr.write('usage: gen.py SEED\n')
        sys.exit(2)
    sys.stdout.write(generate(int(sys.argv[1])))
