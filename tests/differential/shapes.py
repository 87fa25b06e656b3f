"""Functions of the shapes the optimizer's fast paths recognise, for gen.py.

A block of them opens most programs: self-tail-recursive loops (list walks,
countdowns, counters, two accumulators, bodies of and/or/if/cond/case/when/
unless/let/let*), non-tail self recursions (fib-, fact-, len-, tak-, ack-like,
cond/and/or walks) and do loops of every kind (counting with = and >=, fill
and copy over every vector kind and strings, parallel steppers, bodies that
assign steppers, list walks, no body, no variables). Each is called several
times, in function bodies too, with values of every type; between and during
the calls its name and the operators it uses are rebound, errors are caught
with catch and call/cc escapes leave it.

The block draws from its own random stream, so the rest of a seed's program
is what it was before the block existed. Every call terminates: a loop's
counter starts and ends at values the generator picked (close together,
also near the fixnum limits), guards on = are called only with integers that
reach them, and operators the loop needs to end are rebound only to
wrappers that compute the same (they may count, escape or rebind other names).
"""
import random

import shapes_tail_let

BIG = 9223372036854775807
SMALL = -9223372036854775808


class Shape:
    """One function: its definition, how to make its argument lists, the
    operators that decide whether it ends (control) and the ones that only
    shape its value (data)."""

    def __init__(self, params, body, args, control, data, kind):
        self.params = params
        self.body = body
        self.args = args          # function of the rng giving one argument list (strings)
        self.control = control
        self.data = [op for op in data if op not in control]
        self.kind = kind


def any_value(r):
    return r.choice(['0', '1', '-1', '2.5', '1/2', "'a", '"str"', '#\\c', "'()", '#f', '(list 1 2)',
                     '(vector 1 2)', str(BIG), str(SMALL), '+nan.0', '-0.0', '(float-vector 1.0)'])


def wrong(r):
    """not a number: a comparison with it fails (+nan.0 or a complex number
    would keep some loops going for ever)"""
    return r.choice(["'a", '"str"', '#\\c', '#f', "'()", '(vector 1)'])


def counter(r, lo=0, hi=12):
    """A counter that counts down to a guard of < or <=: never far from it."""
    y = r.random()
    if y < 0.6:
        return str(r.randint(lo, hi))
    if y < 0.7:
        return r.choice(['2.5', '10.0', '7/2', '1/3', '-0.5', '0.0'])
    if y < 0.78:
        return r.choice([str(SMALL), str(SMALL + 1), '-1e300', '-inf.0'])
    return wrong(r) if y < 0.9 else r.choice(['-1', '-3'])


def exact_counter(r, hi=12):
    """A counter for a guard of = 0: non-negative integers (reals that are
    integral), and wrong types that fail at the first test."""
    y = r.random()
    if y < 0.75:
        return str(r.randint(0, hi))
    if y < 0.85:
        return r.choice(['3.0', '0.0', '5.0'])
    return wrong(r)


def acc_value(r):
    return r.choice(['0', '1', '0.0', '-1', str(BIG), str(BIG - 5), str(SMALL), str(SMALL + 3),
                     '4611686018427387904', '1.5', '1/3', "'()", "'a", '"s"', '+nan.0', '-0.0', '2'])


def span(r, top=BIG):
    """(start end) of a counting loop: close together, anywhere (also at the
    fixnum limits, up to top), sometimes empty or reversed. A loop whose
    counter steps past the largest fixnum counts on in reals, where adding 1
    no longer changes it: one that ends on > or steps by more than 1 is given
    an end below top (or none near the limits)."""
    y = r.random()
    if y < 0.5 or top is None:
        a = r.randint(-2, 6)
        return str(a), str(a + r.randint(-1, 8))
    if y < 0.7:
        b = r.choice([top, top - 1, SMALL + 8, 4611686018427387903])
        a = b - r.randint(0, 6)
        return str(a), str(b)
    if y < 0.85:
        a = r.choice([0.5, 0.0, -1.5, 2.0])
        return repr(a), r.choice([repr(a + r.randint(0, 5)), str(int(a) + r.randint(0, 5))])
    if y < 0.92:
        return r.choice(['1/2', '-1/3']), str(r.randint(0, 5))
    return r.choice([('0', wrong(r)), (wrong(r), '3')])


def int_span(r):
    """(start end) of a loop that ends on =: integers, start <= end."""
    y = r.random()
    if y < 0.65:
        a = r.randint(-2, 6)
        return str(a), str(a + r.randint(0, 8))
    if y < 0.9:
        b = r.choice([BIG, BIG - 1, SMALL + 8, 4611686018427387903])
        return str(b - r.randint(0, 6)), str(b)
    return r.choice([('0', wrong(r)), (wrong(r), '3'), ('3.0', '5')])


def a_list(r):
    return r.choice(["'()", "'(1 2 3)", '(list 1 2 3 4 5)', "'(a b c)", '(cons 1 2)', "'(1 2 . 3)", '5',
                     '"abc"', '(vector 1 2)', "(make-list 40 'x)", "'(1 (2 3) (4 (5)))", "'((a . 1) (b . 2))",
                     '(list 1.5 -2 1/2)', "'(a)", '#f'])


def a_tree(r):
    return r.choice(["'(a (b (c)) d)", "'(a (b) d)", "'((1 2) (3 (4 5)) 6)", "'()", "'(c)", "'(a . c)", '7',
                     "'(((c)))", "(list 'a (vector 'c) 'd)"])


def a_sym(r):
    return r.choice(["'a", "'b", "'c", "'z", '1', '"c"', '#\\c'])


# ---- tail-recursive loops ----

def tail_shapes(r, s):
    lt = r.choice(['<', '<='])
    acc_op = r.choice(['+', '*', '-', 'max', 'cons', 'list', 'min'])
    acc_part = r.choice(['n', 'acc', '1', '2.5', '(* n n)'])
    count_args = lambda r: [counter(r)]
    count_acc = lambda r: [counter(r), acc_value(r)]
    # (params, body, args, control, data)
    shapes = [
        (['x', 'y'], '(and (not (null? y)) (or (null? x) (%s (cdr x) (cdr y))))' % s,
         lambda r: [a_list(r), a_list(r)], ['null?', 'not', 'cdr'], []),
        (['x'], "(or (memq x '(a b)) (and (symbol? x) (%s 'a)))" % s,
         lambda r: [a_sym(r)], ['memq', 'symbol?'], []),
        (['n'], '(if (%s n 0) n (%s (- n 1)))' % (lt, s), count_args, [lt, '-'], []),
        (['n', 'acc'], '(if (%s n 1) acc (%s (- n 1) (%s acc %s)))' % (lt, s, acc_op, acc_part),
         count_acc, [lt, '-'], [acc_op]),
        (['n', 'acc'], '(cond ((%s n 1) acc) (else (%s (- n 1) (%s %s acc))))' % (lt, s, acc_op, acc_part),
         count_acc, [lt, '-'], [acc_op]),
        (['n', 'a', 'b'], '(if (%s n 1) (list a b) (%s (- n 1) (+ a n) (%s b 2)))' % (lt, s, acc_op),
         lambda r: [counter(r), acc_value(r), acc_value(r)], [lt, '-'], ['+', acc_op]),
        (['i', 'n'], '(let ((x (* i i))) (if (> x n) x (%s (+ i 1) n)))' % s,
         lambda r: [r.choice(['0', '1', '-3', '0.5', '1/2', wrong(r)]),
                    r.choice(['10', '0', '-1', '100.5', '1000', '7/2', wrong(r)])], ['>', '+', '*'], []),
        (['a', 'b', 'n'], '(let ((k (- n 1))) (cond ((<= n 0) (list a b)) (else (%s b a k))))' % s,
         lambda r: [acc_value(r), acc_value(r), counter(r)], ['<=', '-'], ['list']),
        (['x', 'n'], "(case x ((a) (%s 'b (+ n 1))) ((b c) (%s 'd (* n 2))) ((1 2) (%s (+ x 1) n)) (else (list x n)))"
         % (s, s, s), lambda r: [r.choice(["'a", "'b", "'c", '1', '2', '3', '"a"', '1.0']), acc_value(r)],
         ['+'], ['*', 'list']),
        (['t', 'u'], '(if (= u 0) (list t u) (%s (cdr t) (- u 1)))' % s,
         lambda r: [a_list(r), r.choice(['0', '1', '2', '3', '-1', '2.5', wrong(r)])], ['=', '-', 'cdr'], ['list']),
        (['n', 'acc'], '(when (> n 0) (set! acc (%s acc n)) (%s (- n 1) acc))' % (acc_op, s),
         count_acc, ['>', '-'], [acc_op]),
        (['n', 'acc'], '(unless (%s n 1) (%s (- n 1) (%s acc n)))' % (lt, s, acc_op), count_acc, [lt, '-'], [acc_op]),
        (['n', 'acc'], '(let* ((m (- n 1)) (a (%s acc m))) (if (%s n 1) acc (%s m a)))' % (acc_op, lt, s),
         count_acc, [lt, '-'], [acc_op]),
        (['x', 'n'], '(if (%s n 1) x (let%s ((x (+ x 1)) (n (- n 1)) (y (list x n))) (if (null? y) y (%s x n))))'
         % (lt, r.choice(['', '*']), s), lambda r: [acc_value(r), counter(r)], [lt, '-', '+'], ['list']),
        (['n'], '(let ((x n)) (if (%s n 1) (%s) (%s (- n 1))))' % (lt, r.choice(['curlet', 'lambda () x']), s),
         count_args, [lt, '-'], []),
        (['l', 'n'], '(if (null? l) n (%s (cdr l) (+ n 1)))' % s, lambda r: [a_list(r), acc_value(r)],
         ['null?', 'cdr'], ['+']),
        (['l', 'acc'], '(if (pair? l) (%s (cdr l) (%s (car l) acc)) acc)' % (s, r.choice(['cons', 'list', '+', 'max'])),
         lambda r: [a_list(r), acc_value(r)], ['pair?', 'cdr'], ['car']),
        (['n', 'acc'], '(and (%s 0 n) (or (%s (- n 1) (%s acc n)) acc))' % (lt, s, acc_op),
         count_acc, [lt, '-'], [acc_op]),
    ] + shapes_tail_let.tail_let_shapes(r, s, counter, acc_value, a_list, wrong)
    return shapes


def dotted_shape(s):
    return Shape('(n . r)', '(if (< n 1) r (%s (- n 1) n))' % s,
                 lambda r: [counter(r)] + [acc_value(r) for _ in range(r.randrange(3))], ['<', '-'], [], 'tail')


def char_copy(s):
    return Shape('(in out)', '(let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (%s in out)))' % s,
                 None, ['eof-object?', 'read-char'], ['write-char'], 'copy')


# ---- non-tail recursions ----

def rec_shapes(r, s):
    lt = r.choice(['<', '<='])
    op = r.choice(['+', '+', '-', '*', 'max', 'cons', 'list'])
    fib_n = lambda r: [counter(r, 0, 16)]
    return [
        (['n'], '(if (%s n 2) n (%s (%s (- n 1)) (%s (- n 2))))' % (lt, op, s, s), fib_n, [lt, '-'], [op]),
        (['n'], '(if (%s n 2) 1 (%s (%s (- n 2)) (%s (- n 1))))' % (lt, op, s, s), fib_n, [lt, '-'], [op]),
        (['n'], '(if (= n 0) 1 (* n (%s (- n 1))))' % s, lambda r: [exact_counter(r, 24)], ['=', '-'], ['*']),
        (['n'], '(if (%s n 1) 1 (%s n (%s (- n 1))))' % (lt, op, s), lambda r: [counter(r, 0, 24)], [lt, '-'], [op]),
        (['n'], '(if (= n 0) 0 (- (%s (- n 1)) n))' % s, lambda r: [exact_counter(r)], ['=', '-'], ['-']),
        (['l'], '(if (null? l) 0 (+ 1 (%s (cdr l))))' % s, lambda r: [a_list(r)], ['null?', 'cdr'], ['+']),
        (['l'], '(if (pair? l) (%s (car l) (%s (cdr l))) %s)' % (op, s, r.choice(["'()", '0', 'l'])),
         lambda r: [a_list(r)], ['pair?', 'cdr'], [op, 'car']),
        (['n', 'acc'], '(if (%s n 1) acc (%s n (%s (- n 1) acc)))' % (lt, op, s),
         lambda r: [counter(r), acc_value(r)], [lt, '-'], [op]),
        (['x', 'y', 'z'], '(if (not (< y x)) z (%s (%s (- x 1) y z) (%s (- y 1) z x) (%s (- z 1) x y)))' % (s, s, s, s),
         lambda r: tak_args(r), ['<', 'not', '-'], []),
        (['m', 'n'], '(cond ((= m 0) (+ n 1)) ((= n 0) (%s (- m 1) 1)) (else (%s (- m 1) (%s m (- n 1)))))' % (s, s, s),
         lambda r: [r.choice(['0', '1', '2', '2', '3', '2.0', wrong(r)]), r.choice(['0', '1', '2', '3', '3.0', wrong(r)])],
         ['=', '-'], ['+']),
        (['x', 'n'], '(if (null? x) #t (and (> n 0) (%s (cdr x) (- n 1)) (%s (cdr x) (- n 2))))' % (s, s),
         lambda r: [a_list(r), counter(r, 0, 6)], ['null?', '>', '-', 'cdr'], []),
        (['x', 'y'], '(and (pair? x) (or (eq? (car x) y) (%s (car x) y) (%s (cdr x) y)))' % (s, s),
         lambda r: [a_tree(r), a_sym(r)], ['pair?', 'car', 'cdr'], ['eq?']),
        (['l'], '(cond ((null? l) 0) ((pair? (car l)) (+ (%s (car l)) (%s (cdr l)))) (else (+ 1 (%s (cdr l)))))' % (s, s, s),
         lambda r: [a_tree(r)], ['null?', 'pair?', 'car', 'cdr'], ['+']),
        (['n'], '(or (%s n 1) (and (%s (- n 1)) (%s (- n 2))))' % (lt, s, s), fib_n, [lt, '-'], []),
        (['n'], '(cond ((%s n 2) n) (else (%s (%s (- n 1)) (%s (- n 2)))))' % (lt, op, s, s), fib_n, [lt, '-'], [op]),
    ]


def tak_args(r):
    y = r.random()
    if y < 0.6:
        return [str(r.randint(0, 9)), str(r.randint(0, 6)), str(r.randint(0, 4))]
    if y < 0.75:
        return [str(BIG), str(BIG - 2), str(BIG - 4)] if r.random() < 0.5 else [str(SMALL + 12), str(SMALL + 10), str(SMALL + 8)]
    if y < 0.9:
        return ['9.0', '5.0', '2.5'] if r.random() < 0.5 else ['7/2', '1', '0']
    return ['3', wrong(r), '1']


# ---- do loops ----

VEC_KINDS = [
    # (make, ref, set, element values)
    ('(make-vector %s 0)', 'vector-ref', 'vector-set!', ['1', "'a", '2.5', '"s"']),
    ('(make-int-vector %s 0)', 'int-vector-ref', 'int-vector-set!', ['1', '-5', str(BIG), '2.5', "'a", '1/2']),
    ('(make-float-vector %s 0.0)', 'float-vector-ref', 'float-vector-set!', ['1.5', '2', '-0.0', "'a", '1/2', str(BIG)]),
    ('(make-byte-vector %s 0)', 'byte-vector-ref', 'byte-vector-set!', ['1', '255', '256', '-1', '1.0', "'a"]),
    ('(make-string %s #\\a)', 'string-ref', 'string-set!', ['#\\b', '#\\x7f', '"b"', '66', '#\\space']),
]


def do_shapes(r, s):
    vk = r.choice(VEC_KINDS)
    vk2 = r.choice(VEC_KINDS) if r.random() < 0.3 else vk
    make, ref, st, elems = vk
    make2, ref2, st2, _ = vk2
    eq = r.choice(['>=', '>=', '='])
    ge = r.choice(['>=', '>'])
    length = r.randint(0, 6)

    def fill_args(r):
        a, b = r.choice([('0', str(length)), ('0', str(length + 2)), ('-1', '2'), ('2', '1'), ('1', str(length)),
                         (str(length), str(length)), ('0', "'a"), ('0.0', '2')])
        return [make % length if r.random() < 0.85 else r.choice(['(vector 1 2)', '"ab"', '(int-vector 1 2)', "'(1 2)", '5']),
                a, b, r.choice(elems)]

    def copy_args(r):
        a, b = r.choice([('0', str(length)), ('0', str(length + 1)), ('-1', str(length)), ('1', str(length)),
                         ('0', '0'), ('2', str(length))])
        src = make % length if r.random() < 0.8 else make % (length + r.choice([-1, 1, 2]) if length else 1)
        return [src, make2 % length if r.random() < 0.8 else make2 % max(0, length - 1), a, b]

    count = lambda r: list(span(r, BIG if ge == '>=' else BIG - 1))
    count_nolimit = lambda r: list(span(r, None))
    count_eq = (lambda r: list(int_span(r))) if eq == '=' else count
    shapes = [
        # fill: (s v start end x)
        (['v', 'i0', 'n', 'x'], '(do ((i i0 (+ i 1))) ((%s i n) v) (%s v i x))' % (ge, st), fill_args, [ge, '+'], []),
        (['v', 'i0', 'n', 'x'], '(do ((i i0 (+ i 1))) ((%s i n) v) (%s v i x) (%s v i))' % (ge, st, ref),
         fill_args, [ge, '+'], []),
        # copy: (s src dst start end)
        (['a', 'b', 'i0', 'n'], '(do ((i i0 (+ i 1))) ((%s i n) b) (%s b i (%s a i)))' % (ge, st2, ref),
         copy_args, [ge, '+'], []),
        (['a', 'b', 'i0', 'n'], '(do ((i i0 (+ i 1))) ((%s i n) (list a b)) (%s b i (%s a (- n i 1))))' % (ge, st2, ref),
         copy_args, [ge, '+'], ['-', 'list']),
        (['a', 'b', 'i0', 'n'], '(do ((i i0 (+ i 1)) (j 0 (+ j 1))) ((%s i n) b) (%s b j (%s a i)))' % (ge, st2, ref),
         copy_args, [ge, '+'], []),
        # counting: (s start end)
        (['i0', 'n'], '(do ((i i0 (+ i 1)) (acc 0 (+ acc i))) ((%s i n) (list i acc)))' % eq,
         count_eq, [eq, '+'], ['list']),
        (['i0', 'n'], '(let ((acc %s)) (do ((i i0 (+ i 1))) ((%s i n) acc) (set! acc (%s acc i))))'
         % (r.choice(['0', "'()", '0.0', str(BIG - 3)]), eq, r.choice(['+', 'cons', '-', '*', 'max'])),
         count_eq, [eq, '+'], []),
        (['i0', 'n'], '(do ((i i0 (+ i 1))) ((%s i n) i))' % eq, count_eq, [eq, '+'], []),
        (['i0', 'n'], '(do ((i i0 (+ i 1)) (j n (- j 1)) (acc (quote ()) (cons (list i j) acc))) ((>= i j) acc))',
         count, ['>=', '+', '-'], ['cons', 'list']),
        (['i0', 'n'], '(do ((i i0 (+ i 1))) ((%s i n) i) (set! i (+ i %s)))' % (ge, r.choice(['1', '2', '0.5'])),
         count_nolimit, [ge, '+'], []),
        (['i0', 'n'], '(do ((i i0 (+ i 1)) (k 0)) ((%s i n) k) (set! k (+ k 1)))' % ge, count, [ge, '+'], []),
        (['i0', 'n'], '(let ((i i0)) (do () ((%s i n) i) (set! i (+ i 1))))' % ge, count, [ge, '+'], []),
        (['i0', 'n'], '(do ((i i0 (+ i 1))) ((%s i n)))' % ge, count, [ge, '+'], []),
        (['i0', 'n'], '(do ((i i0 (+ i 1)) (j i0 i)) ((%s i n) (list i j)))' % ge, count, [ge, '+'], ['list']),
        # float vector sums and reads past the end
        (['v', 'n'], '(do ((i 0 (+ i 1)) (acc 0 (+ acc (%s v i)))) ((%s i n) acc))' % (ref, ge),
         lambda r: [make % length, r.choice([str(length), str(length + 1), '0', '-1', "'a"])], [ge, '+'], []),
        # list walks
        (['l'], '(do ((l l (cdr l)) (n 0 (+ n 1))) ((null? l) n))', lambda r: [a_list(r)], ['null?', 'cdr', '+'], []),
        (['l'], '(do ((x l (cdr x)) (acc (quote ()) (cons (car x) acc))) ((not (pair? x)) (list acc x)))',
         lambda r: [a_list(r)], ['not', 'pair?', 'cdr'], ['cons', 'car', 'list']),
        # string copy and fill
        (['a', 'b', 'n'], '(do ((i 0 (+ i 1))) ((%s i n) b) (string-set! b i (char-upcase (string-ref a i))))' % ge,
         lambda r: [r.choice(['"hello"', '""', '(make-string 3 #\\z)', '"ab"']), r.choice(['(make-string 5 #\\-)', '(string-copy "abc")', '(make-string 0)']),
                    r.choice(['0', '2', '3', '5', '6', '-1'])], [ge, '+'], ['char-upcase']),
    ]
    return shapes


class Shapes:
    def __init__(self, seed):
        self.r = random.Random('shapes-%d' % seed)
        self.seed = seed
        self.n = 0

    def wrap(self, call):
        """call with its value written, or its error reported"""
        if self.r.random() < 0.7:
            return '(catch #t (lambda () (#_write %s) (#_newline)) report)' % call
        return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_display " ") '
                '(#_write (#_apply #_format #f info)) (#_newline)))' % call)

    def pick_shape(self, name):
        r = self.r
        y = r.random()
        if y < 0.38:
            table, kind = tail_shapes(r, name), 'tail'
        elif y < 0.66:
            table, kind = rec_shapes(r, name), 'rec'
        elif y < 0.95:
            table, kind = do_shapes(r, name), 'do'
        elif y < 0.98:
            return dotted_shape(name)
        else:
            return char_copy(name)
        params, body, args, control, data = r.choice(table)
        return Shape('(%s)' % ' '.join(params), body, args, control, data, kind)

    def call(self, name, shape, target=None):
        target = target or name
        if shape.kind == 'copy':
            src = self.r.choice(['"hello"', '""', '"a\\nb"'])
            if self.r.random() < 0.6:
                return '(call-with-output-string (lambda (out) (%s (open-input-string %s) out)))' % (target, src)
            # a file of this seed's own: the tester runs programs side by side in one folder
            f = '"copy-%d.out"' % self.seed
            return ('(let ((p (open-output-file %s))) (%s (open-input-string %s) p) (close-output-port p) '
                    '(call-with-input-file %s read-line))' % (f, target, src, f))
        return '(%s %s)' % (target, ' '.join(shape.args(self.r)))

    def hook(self, name, shape, call):
        """call with an operator rebound while it runs: a control operator
        to a wrapper that computes the same but, on its k-th use, rebinds the
        function's name, a data operator, or escapes; a data operator to
        anything."""
        r = self.r
        y = r.random()
        keep = name + '-keep'
        if shape.data and y < 0.3:
            op = r.choice(shape.data)
            val = r.choice(['#_list', '#_vector', '(lambda args 0)', '#_max', '#_cons', '(lambda (a . r) a)'])
            return '(let-temporarily ((%s %s)) %s)' % (op, val, call)
        if not shape.control:
            return call
        op = r.choice(shape.control)
        k = r.randint(1, 6)
        act = r.choice(['(set! %s (lambda args (#_quote cut)))' % name,
                        '(set! %s %s)' % (name, keep),
                        '(esc (#_quote escaped))',
                        '(error (#_quote hooked) "hook ~A" cnt)',
                        '(set! %s #_list)' % (r.choice(shape.data) if shape.data else name)])
        wrapper = ('(lambda args (set! cnt (#_+ cnt 1)) (if (#_= cnt %d) %s) (#_apply #_%s args))' % (k, act, op))
        return ('(let ((cnt 0)) (call/cc (lambda (esc) (let-temporarily ((%s %s)) %s))))'
                % (op, wrapper, call))

    def block(self):
        r = self.r
        out = []
        for _ in range(r.randint(1, 3)):
            name = 's%d' % self.n
            self.n += 1
            shape = self.pick_shape(name)
            keep = name + '-keep'
            if r.random() < 0.15:
                out.append('(define %s (lambda %s %s))' % (name, shape.params, shape.body))
            else:
                p = shape.params
                if p.startswith('(') and '.' in p:
                    out.append('(define (%s %s) %s)' % (name, p[1:-1], shape.body))
                else:
                    out.append('(define (%s%s) %s)' % (name, (' ' + p[1:-1]) if p != '()' else '', shape.body))
            out.append('(define %s %s)' % (keep, name))
            # the same calls from a function body: first run and later runs
            if shape.kind != 'copy':
                args = shape.args(r)
                body_call = '(%s %s)' % (name, ' '.join(args))
                out.append('(define (%s-twice) (list %s %s))' % (name, body_call, body_call))
            for _ in range(r.randint(3, 6)):
                y = r.random()
                c = self.call(name, shape)
                if y < 0.5:
                    out.append(self.wrap(c))
                elif y < 0.65 and shape.kind != 'copy':
                    out.append(self.wrap('(%s-twice)' % name))
                elif y < 0.85:
                    out.append(self.wrap(self.hook(name, shape, c)))
                    out.append('(set! %s %s)' % (name, keep))
                    out.extend('(set! %s #_%s)' % (op, op) for op in shape.data)
                elif y < 0.93:
                    # the name rebound between calls: the kept function's self
                    # calls now reach the new value
                    other = r.choice(['(lambda args 7)', '#_list', '(lambda args (#_apply %s args))' % keep])
                    out.append('(set! %s %s)' % (name, other))
                    out.append(self.wrap(self.call(name, shape, keep)))
                    out.append('(set! %s %s)' % (name, keep))
                else:
                    # an operator rebound between calls, globally
                    ops = shape.data or shape.control
                    if ops:
                        op = r.choice(ops)
                        same = op in shape.control
                        val = ('(lambda args (#_apply #_%s args))' % op) if same else r.choice(
                            ['#_list', '(lambda args 1)', '#_vector'])
                        out.append('(set! %s %s)' % (op, val))
                        out.append(self.wrap(c))
                        if shape.kind != 'copy':
                            out.append(self.wrap('(%s-twice)' % name))
                        out.append('(set! %s #_%s)' % (op, op))
                    else:
                        out.append(self.wrap(c))
            if r.random() < 0.2:
                out.append(self.wrap('(catch (quote wrong-type-arg) (lambda () %s) (lambda (t i) (list t (length i))))'
                                     % self.call(name, shape)))
        return out


def block(seed):
    """The lines of a seed's block (often none)."""
    s = Shapes(seed)
    if s.r.random() < 0.25:
        return []
    return s.block()
