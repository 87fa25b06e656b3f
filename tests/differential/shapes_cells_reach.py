"""Shapes of the compiled cells the test suite reaches and the other
generators did not: exact operand mixes (a variable, a constant or a child
in each place) of the float, integer, boolean and object cells, the
one- and two-index element reads and stores of float, int and plain
matrices and of nested lists, the fused (if (not test) ...) roots, and/or
and when of several forms, the do runners without variables or with
several body forms, and a closure call through its fx evaluator.

Each shape is run through zv-optimize (its value, or eval's where nothing
compiles) and as the body of a counting do loop in a function (compiled
once, then run again with operands of other kinds), first with the values
its cell is made for, then with values of other kinds, out-of-range
indices and short objects, and with one of its built-ins rebound in a let.
Every loop ends: its limit is reached by a count, by an error, or by an
element store past a finite object's end."""

import random

# name: (values the cells are made for, other values)
VALUES = {
    'n': (['1', '2', '0', '5'], ['9223372036854775807', '-1', '1.5', "'a", '1/2', '-9223372036854775808']),
    'm': (['3', '-2', '7'], ['9223372036854775807', '2.5', '"s"', '0']),
    'i': (['0', '1'], ['2', '-1', '3', '1.5', "'a", '9223372036854775807']),
    'j': (['1', '0'], ['2', '-1', '4', '1/2', '#\\a']),
    'k1': (['1', '2'], ['0', '3', '-1', '1.5', "'a"]),  # one-based: the shapes subtract one
    'k2': (['2', '1'], ['4', '0', '2.5']),
    'x': (['1.5', '-0.5', '2.0'], ['-0.0', '+nan.0', '1e300', '3', '1/2', "'x", '+inf.0']),
    'y': (['0.25', '-3.0'], ['-0.5', '0.0', '2', '-1/3', '"y"', '-inf.0']),
    'c': (['#\\a', '#\\B', '#\\z'], ['"a"', '1', "'c"]),
    'd': (['#\\b', '#\\Z'], ['#\\a', '"b"', '2.5']),
    'a': (["'(1 2)", "(list 1 2.0)", "(list 'a \"s\")", "'(3 (1 2))"], ["'(1)", '5', "'(1 . 2)", '(vector 1 2)']),
    'b': (["(list 0 2)", "'(x (1 2))", "(list 1 \"s\")"], ["'()", "'(1 . 2)", '"ab"']),
    'l': (['(list 1 2)', "(list 2.0 1)", "(list 'a 'c)", '(list "ab" 3)'], ["'()", '5', "'(#f)", '(vector 1 2)']),
    'o': (['1', '2.0', '"ab"', "'a"], ['(list 1 2)', '+nan.0', '#\\a', '#f', '1/2']),
    'f': (['#f'], ['#t', "'(1)", '0']),
    'v': (['(float-vector 1.5 -2.5 4.0)', '(make-float-vector 3 0.5)'],
          ['(float-vector 1.0)', '(vector 1.0 2.0 3.0)', '(int-vector 1 2 3)', "(make-float-vector '(2 2) 1.0)",
           '(immutable! (float-vector 1 2 3))', '2.5']),
    'w': (['(float-vector -0.5 8.0 0.125)', '(make-float-vector 2 2.0)'],
          ['(float-vector)', '(vector 1 2)', "(make-float-vector '(1 3) 1.0)"]),
    'mf': (["(make-float-vector '(2 3) 1.5)", "(make-float-vector '(3 3) -0.5)"],
           ["(make-float-vector '(2 2 2) 1.0)", '(float-vector 1.0 2.0)', "(make-int-vector '(2 3) 1)",
            "(make-vector '(2 3) 1.0)", "(immutable! (make-float-vector '(2 3) 0.0))"]),
    'mi': (["(make-int-vector '(2 3) 0)", "(make-int-vector '(3 3) 5)"],
           ["(make-byte-vector '(2 3) 0)", '(int-vector 1 2 3)', "(make-float-vector '(2 3) 0.0)",
            "(immutable! (make-int-vector '(2 3) 0))"]),
    'mv': (["(make-vector '(2 3) 0)", "(make-vector '(3 3) 'e)"],
           ['(vector 1 2 3)', "(make-vector '(2 2 2) 0)", "(immutable! (make-vector '(2 3) 0))",
            '(list (list 1 2) (list 3 4))', "(make-float-vector '(2 3) 0.0)"]),
    'll': (['(list (list 1 2) (list 3 4))', "(list (list 'a 'b 'c) (vector 'd 'e 'f))"],
           ['(list 1 2)', '(vector (vector 1 2))', '(list (list 1))', "(make-vector '(2 2) 0)", '"ab"']),
    'vv': (['(vector 1 2 3)', '(make-vector 4 #f)'],
           ['(vector)', '(list 1 2)', '(float-vector 1 2 3)', '(immutable! (vector 1 2))', '(hash-table 1 2)']),
    's': (['"abcabc"', '"xbz"', '""'], ['5', "'s", '#\\b']),
    't': (['"cd"', '"b"'], ['#\\c', '1', "'t"]),
    'e': (["(inlet 'a 1 'b 2)", "(inlet 'a 'x 'b 'y)"],
          ["(inlet 'b 2)", '(hash-table)', '(vector 1 2)', "(immutable! (inlet 'a 1 'b 2))", '5']),
    'it': (['(make-iterator (list 1 2))', '(make-iterator (vector))', '(make-iterator "ab")'], ['(list 1)', '5']),
    # loop limits: integers a count meets, or values that end it at once or by an error
    'q': (['1', '5', '12'], ['1.5', "'a", '-3', '9223372036854775807', '11/2']),
    'z': (['3', '2', '0'], ["'a", '4', '1', '-1', '2.5']),
}

# (expression, parameters, kind, what is printed after it or None).
# Kinds: d float, i integer, b boolean, p object, s store (statement), L a
# loop of its own (never rebound: a rebound step could run for ever).
SHAPES = [
    # integer comparisons of a variable with a constant past the bit cells, of a child with a constant
    ('(logbit? n 63)', 'n', 'b', None),
    ('(logbit? n 70)', 'n', 'b', None),
    ('(= (+ n 1) 0)', 'n', 'b', None),
    ('(= (* n 2) 4)', 'n', 'b', None),
    # objects: an iterator's end, cadr of both, a char or string child against a variable, equality with (car l)
    ('(iterator-at-end? it)', 'it', 'b', None),
    ('(equal? (cadr a) (cadr b))', 'a b', 'b', None),
    ('(eqv? (cadr a) (cadr b))', 'a b', 'b', None),
    ('(char<? (char-upcase c) d)', 'c d', 'b', None),
    ('(char=? (char-downcase c) d)', 'c d', 'b', None),
    ('(equal? o (car l))', 'o l', 'b', None),
    ('(equivalent? o (car l))', 'o l', 'b', None),
    # (if (not test) then) fused with its test; or of three; when of two and three forms
    ('(if (not (< n m)) (list n m))', 'n m', 'p', None),
    ('(if (not (= n m)) (- n m))', 'n m', 'p', None),
    ('(if (not (= (car l) n)) (list (car l)))', 'l n', 'p', None),
    ('(or f n f)', 'f n', 'p', None),
    ('(or (car l) f o)', 'l f o', 'p', None),
    ('(when (> n 0) (car l) (+ n m))', 'n m l', 'p', None),
    ('(when o (cadr l) (- n 1) (list o n))', 'o n l', 'p', None),
    # floats: a call of a constant, two children of a checked call, reads opened into the call
    ('(+ (/ 2.0) x)', 'x', 'd', None),
    ('(* x (/ -4.0))', 'x', 'd', None),
    ('(list (/ 0.5) x)', 'x', 'p', None),
    ('(/ (+ x 1.0) (* y 2.0))', 'x y', 'd', None),
    ('(/ (- x y) (+ y 0.5))', 'x y', 'd', None),
    ('(exp (+ x 1.0))', 'x', 'd', None),
    ('(sin (* x y))', 'x y', 'd', None),
    ('(sqrt (- x 2.0))', 'x', 'd', None),
    ('(/ (float-vector-ref v i) x)', 'v i x', 'd', None),
    ('(float-vector-set! v i (/ (float-vector-ref v j) x))', 'v i j x', 's', 'v'),
    ('(float-vector-set! v i (* (float-vector-ref v j) x))', 'v i j x', 's', 'v'),
    ('(float-vector-set! v i (- (float-vector-ref v j) x))', 'v i j x', 's', 'v'),
    ('(float-vector-ref mf (- k1 1) (- k2 1))', 'mf k1 k2', 'd', None),
    ('(float-vector-set! mf (- k1 1) (- k2 1) x)', 'mf k1 k2 x', 's', 'mf'),
    ('(+ (* (float-vector-ref v i) x) (* (float-vector-ref w j) y))', 'v w i j x y', 'd', None),
    ('(- (* x (float-vector-ref v i)) (* (float-vector-ref w j) y))', 'v w i j x y', 'd', None),
    ('(set! y (+ (* (float-vector-ref v i) x) (* y (float-vector-ref w j))))', 'v w i j x y', 'd', None),
    # integers: sums and products of five, two-index int-vector stores
    ('(+ n m n m n)', 'n m', 'i', None),
    ('(* n 2 m 3 n)', 'n m', 'i', None),
    ('(int-vector-set! mi i j 7)', 'mi i j', 's', 'mi'),
    ('(int-vector-set! mi i j n)', 'mi i j n', 's', 'mi'),
    # objects: generic calls of a constant and two variables, a call of no argument
    ('(vector 7 n m)', 'n m', 'p', None),
    ('(string-append "a" s t)', 's t', 'p', None),
    ('(list (values) n)', 'n', 'p', None),
    # two-index reads and stores of matrices and nested lists, a read of a child, char-position, let stores
    ('(vector-ref mv 1 i)', 'mv i', 'p', None),
    ('(mv i (+ j 0))', 'mv i j', 'p', None),
    ('(vector-set! mv 1 i o)', 'mv i o', 's', 'mv'),
    ('(vector-set! mv i j 0)', 'mv i j', 's', 'mv'),
    ('(ll i j)', 'll i j', 'p', None),
    ('(ll (+ i 0) j)', 'll i j', 'p', None),
    ('(vector-ref (vector 4 5 6) i)', 'i', 'p', None),
    ('(vector-ref (list->vector l) i)', 'l i', 'p', None),
    ('(char-position #\\b s (+ i 2))', 's i', 'p', None),
    ("(let-set! e 'a o)", 'e o', 's', 'e'),
    ("(set! (e 'b) o)", 'e o', 's', 'e'),
    # do loops: no variables, a counter with two body forms, a float-vector read at the counter
    ('(do () ((>= q 10)) (set! q (+ q 1)))', 'q', 'L', 'q'),
    ("(do () ((memq 'c l)) (set! l (cdr l)))", 'l', 'L', 'l'),
    ('(do ((i 0 (+ i 1))) ((>= i z)) (vector-set! vv i 0) (set! m (+ m i)))', 'z vv m', 'L', '(list m vv)'),
    ('(do ((i 0 (+ i 1))) ((>= i z) v) (float-vector-set! v i (+ 1.5 (float-vector-ref v i))))', 'z v', 'L', 'v'),
]

# what a rebound built-in becomes: a same-shaped built-in, else a lambda
ALTERNATES = {
    '+': '#_max', '*': '#_+', '-': '#_max', '/': '#_-', '=': '#_<', '<': '#_>', '>': '#_<=', 'car': '#_cdr',
    'cadr': '#_car', 'equal?': '#_eq?', 'eqv?': '#_equal?', 'vector-ref': '#_list-ref', 'float-vector-ref': '#_vector-ref',
    'char-upcase': '#_char-downcase', 'logbit?': '#_logand', 'list': '#_vector', 'vector': '#_list',
}
NOT_HEADS = {'if', 'or', 'and', 'when', 'set!', 'do', 'not', 'quote'}


def heads(e):
    """the built-ins called in e"""
    out = []
    for part in e.split('(')[1:]:
        name = part.split(' ', 1)[0].rstrip(')')
        if name and name not in NOT_HEADS and name not in VALUES and name not in out and not name[0].isdigit():
            out.append(name)
    return out


def optimized(e):
    return '(let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r))' % (e, e)


def loop_body(e, kind, shown, after=''):
    """e in a counting do loop that runs it three times, keeping what it
    gives; after (a form) follows it in the body"""
    if kind in 'sL':
        return '(do ((lc 0 (+ lc 1))) ((>= lc 3) %s) %s%s)' % (shown, e, after)
    if kind == 'b':
        return '(let ((r 0)) (do ((lc 0 (+ lc 1))) ((>= lc 3) r) (if %s (set! r (+ r 1)))%s))' % (e, after)
    start = {'d': '0.0', 'i': '0'}.get(kind, '#f')
    return '(let ((r %s)) (do ((lc 0 (+ lc 1))) ((>= lc 3) r) (set! r %s)%s))' % (start, e, after)


def write(call):
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
            '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)


# names the loops count with: never rebound globally, so that every loop ends
LOOP_NAMES = {'+', '-', '<', '>=', 'not', 'integer?', 'cdr', 'memq', 'vector-set!', 'float-vector-set!'}


def shape_lines(r, name, shape):
    e, params, kind, shown = shape
    ps = params.split()
    sig = ' '.join(ps)
    direct = optimized(e)
    if shown:
        direct = '(list %s %s)' % (direct, shown)
    # a parameter given a value of another kind (or the same) after each run of e
    p = r.choice(ps)
    shift = ' (set! %s %s)' % (p, r.choice(VALUES[p][0] + VALUES[p][1]))
    out = ['(define (%s %s) %s)' % (name, sig, direct),
           '(define (%s-loop %s) %s)' % (name, sig, loop_body(e, kind, shown)),
           '(define (%s-shift %s) %s)' % (name, sig, loop_body(e, kind, shown, shift))]
    hs = heads(e) if kind != 'L' else []
    h = r.choice(hs) if hs else None
    if h:
        alt = ALTERNATES.get(h) if r.random() < 0.6 else None
        out.append('(define (%s-rebound %s) (let ((%s %s)) %s))'
                   % (name, sig, h, alt or '(lambda args (quote r))', direct))
    first = ' '.join(VALUES[p][0][0] for p in ps)
    arglists = []
    for _ in range(r.randint(4, 6)):
        args = []
        for p in ps:
            ok, other = VALUES[p]
            args.append(r.choice(ok) if r.random() < 0.65 else r.choice(other))
        arglists.append(' '.join(args))
    # the loops first with the values their cells are made for, then with others
    calls = ['(%s %s)' % (name, first), '(%s-loop %s)' % (name, first), '(%s-shift %s)' % (name, first)]
    for args in arglists:
        calls.append('(%s%s %s)' % (name, r.choice(['', '-loop', '-loop', '-shift']), args))
    lines = out + [write(c) for c in calls]
    if h:
        lines.append(write('(%s-rebound %s)' % (name, first)))
        if h in ALTERNATES and h not in LOOP_NAMES:
            # the built-in rebound for the whole program under the compiled loop, then put back
            lines.append('(set! %s %s)' % (h, ALTERNATES[h]))
            lines.append(write('(%s-loop %s)' % (name, first)))
            lines.append('(set! %s #_%s)' % (h, h))
        lines.append(write('(%s-loop %s)' % (name, first)))
    return lines


# a closure call made where its form has an fx evaluator: the call is taken
# from a function body classified when the function was made
CALLEES = ['(car y)', '(+ y 1)', '(vector-ref y 0)', '(* y y)', '(list y y)']
FX_ARGS = ["(list 1 2)", '3', '2.5', "(vector 'v)", "'a", "'()"]


def fx_call_lines(r, q):
    body = r.choice(CALLEES)
    out = ['(define-constant (%sk y) %s)' % (q, body),
           '(define (%ssrc z) (list (%sk z)))' % (q, q),
           '(define (%scall z) (let ((c (cadr (caddr (procedure-source %ssrc))))) '
           '(let ((r (zv-optimize (#_list c)))) (if (eq? r #<undefined>) (eval c (curlet)) r))))' % (q, q)]
    for a in [FX_ARGS[0]] + r.sample(FX_ARGS, 3):
        out.append(write('(list (%scall %s) (%ssrc %s))' % (q, a, q, a)))
    return out


def block(seed):
    r = random.Random('w4cells-%d' % seed)
    if r.random() < 0.6:
        return []
    out = []
    q = 'wc%d' % seed
    for n, shape in enumerate(r.sample(SHAPES, r.randint(2, 3))):
        out.extend(shape_lines(r, '%s-%d' % (q, n), shape))
    if r.random() < 0.15:
        out.extend(fx_call_lines(r, q))
    return out


def all_shapes(seed=1):
    """every shape, one after another (for measuring what they reach)"""
    r = random.Random('w4cells-all-%d' % seed)
    out = []
    for n, shape in enumerate(SHAPES):
        out.extend(shape_lines(r, 'wc-%d' % n, shape))
    return out + fx_call_lines(r, 'wc-')
