"""Calls that may give several values beside every kind of neighbour, for
gen.py: a host's C functions of every kind (the test host's hv-safe,
hv-typed, hv-semisafe, hv-unsafe, hv-unsafe-typed, hv-star and hv-call),
a global rebound to a procedure that gives values by every route (set!,
define, let-set! and varlet on the rootlet, the rootlet's setter, a
dilambda's setter, a C function, a hash table's equality function or a sort
comparator running Scheme code that stores), and, after an object opens,
its methods standing in for built-ins.

Each call stands as an operand of a C call, a closure call, a nested call
or a special form (if, and, or, when, cond, case, let, let-temporarily, a
set! of an element, map and for-each with a lambda written in place) beside
a quoted, a self-evaluating or a variable neighbour. Every caller is
defined before its global is rebound and after, and runs at top level and
as a body called twice. Recursions combine a call that a rebinding during
their run makes give values with their self call, through a closure or a C
function, the rebinding made by the recursion's own test.

early_block goes before every block that opens an object (what it checks
holds before any object opens); late_block goes last and opens its own.
"""
import random

# the host's C functions, one argument x (they give x and w) or two (x y)
HOST = ['hv-safe', 'hv-typed', 'hv-semisafe', 'hv-unsafe', 'hv-unsafe-typed', 'hv-star']

# neighbours: quoted, self-evaluating and variable (z is a parameter)
NEIGHBOURS = ["'r", "'(1 2)", "'5", '5', '"s"', '#\\a', '1.5', '#t', '#f', '()', 'z', 'Qglob']

# Consumers: P and P2 stand for calls that may give several values, N and
# N2 for neighbours; Qtmp is a global, v a fresh vector.
CONSUMERS = [
    '(list P N)', '(list N P)', '(list P N N2)', '(list N P N2)', '(cons P N)', '(cons N P)',
    '(vector P N)', '(vector N N2 P)', '(memq P N)', '(memv P N)', '(member P N)', '(assq P N)',
    '(eq? P N)', '(eqv? N P)', '(equal? P N)', '(+ P N)', '(+ N P)', '(- P N)', '(max P N)', '(< P N)',
    '(= N P)', '(string-append P N)', '(append P N)', '(list-tail P N)', '(abs P)', '(not P)',
    '(length (list P N))', '(list (list P N) N2)', '(car (list P N))', '(not (eq? P N))',
    '(list (cons N P) N2)', '(+ 1 (max P N))', '(list P P2)', '(list N P P2)', '(cons P P2)',
    '(Qk1 P)', '(Qk2 P N)', '(Qk2 N P)', '(Qkr N P)', '(Qc2 P N)', '(list (Qk2 P N) N2)',
    "(if P 'y 'n)", "(if (not P) 'y 'n)", '(and P N)', '(and N P)', '(and P P2)', '(or P N)',
    '(or N P)', '(list (and N P))', "(when P 'y)", "(unless P 'y)", "(cond (P N) (else 'e))",
    "(cond (P => list) (else 'e))", "(case P ((#f) 'f) ((5) 'five) (else 'e))",
    '(let ((a P)) a)', '(let ((a P) (b N)) (list a b))', '(let* ((a N) (b P)) (list a b))',
    '(let-temporarily ((Qtmp P)) (list Qtmp))', '(let ((v (vector 1 2 3))) (set! (v 0) P) v)',
    '(let ((v (vector 1 2 3))) (vector-set! v 0 P) v)', '(let ((a 0)) (set! a P) a)',
    '(begin N P)', '(list (begin N P) N2)', '(map (lambda (a b) (list a b)) P)',
    '(let ((acc ())) (for-each (lambda (a b) (set! acc (list a b))) P) acc)',
    '(map (lambda (a) (list a N)) (list P))', '(apply list P N ())',
    '(do ((i 0 (+ i 1)) (acc () (cons P acc))) ((= i 2) acc))',
    '(do ((i 0 (+ i 1)) (acc N P)) ((= i 2) acc))', '(do ((a P) (i 0 (+ i 1))) ((= i 1) a))',
    '(let loop ((i 0) (acc ())) (if (= i 2) acc (loop (+ i 1) (cons (list P N) acc))))',
]

# values a rebound global gives, v its argument
NEW_VALUES = ['(values v (quote w))', '(values #f v)', '(values v 1 2)', '(values)', '(values (list 1) (list 2))']

# Routes that rebind the global G to the procedure NEW; each is an
# expression, run at top level or inside a procedure.
ROUTES = [
    '(set! G NEW)',
    '(with-let (rootlet) (define G NEW))',
    "(eval '(define G NEW) (rootlet))",
    "(let-set! (rootlet) 'G NEW)",
    "(varlet (rootlet) 'G NEW)",
    "(set! ((rootlet) 'G) NEW)",
    '(set! (Qsetter) NEW)',
    '(hv-call (lambda () (set! G NEW)))',
    "(hash-table-ref (make-hash-table 8 (cons (lambda (a b) (set! G NEW) (= a b)) (lambda (k) 0))) 1)",
    '(sort! (list 3 1 2) (lambda (a b) (set! G NEW) (< a b)))',
]

# an open object's methods (late_block): the built-in calls whose method
# runs when x is the object, and a plain value each takes before
METHODS = [('(car x)', "'(4 5)"), ('(abs x)', '-3'), ('(length x)', "'(4 5)"), ('(+ x 1)', '2'),
           ('(vector-ref x 0)', '(vector 4 5)')]


def write(expr):
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_display " ") '
            '(#_write (#_apply #_format #f info)) (#_newline)))' % expr)


def consumer(r, q, producer, producer2):
    text = r.choice(CONSUMERS)
    text = text.replace('P2', producer2).replace('P', producer)
    text = text.replace('N2', r.choice(NEIGHBOURS)).replace('N', r.choice(NEIGHBOURS))
    return text.replace('Q', q)


def prelude(q):
    return ['(define (%sk1 x) (list (quote k1) x))' % q, '(define (%sk2 x y) (list (quote k2) x y))' % q,
            '(define (%skr . r) r)' % q, '(define-constant (%sc2 x y) (cons y x))' % q,
            '(define %sglob (quote g))' % q, '(define %stmp 0)' % q,
            '(define (%stwo a . r) (apply values a (if (null? r) (list (quote w)) r)))' % q]


def route(r, q, g, new):
    text = r.choice(ROUTES)
    if '(Qsetter)' in text:
        text = text.replace('(Qsetter)', '(%ssetter)' % g)
    return text.replace('NEW', new).replace('G', g)


def host_producer(r, q):
    """a call of a host C function on x (or x and y)"""
    if r.random() < 0.15:
        return '(hv-call %stwo x%s)' % (q, r.choice(['', ' y']))
    x = r.choice(['x', 'x', '(car (list x))'])
    return '(%s %s%s)' % (r.choice(HOST), x, r.choice(['', '', ' y']))


def host_scene(r, q, n, out):
    """callers of the host's C functions, at top level and in a body run twice"""
    for k in range(n):
        p = host_producer(r, q)
        body = consumer(r, q, p, host_producer(r, q))
        name = '%sh%d' % (q, k)
        out.append('(define (%s x y z) %s)' % (name, body))
        args = r.choice(['5 6 7', '#f 6 7', "(list 1) (list 2) 'z", "'(1 2) 3 '(4)", '"a" "b" 3'])
        out += [write('(%s %s)' % (name, args)), write('(%s %s)' % (name, args))]
        out.append(write('(let ((x %s) (y %s) (z %s)) %s)' % (tuple(args_split(args)) + (body,))))


def args_split(args):
    """the three argument texts of args (each an atom, quoted datum or list)"""
    parts, depth, cur = [], 0, ''
    for c in args + ' ':
        if c == ' ' and depth == 0 and cur:
            parts.append(cur)
            cur = ''
            continue
        depth += (c == '(') - (c == ')')
        cur += c
    return parts


def rebinding_scene(r, q, k, out):
    """a global called by callers defined before and after it is rebound to
    a procedure that gives several values, by one of the routes"""
    g = '%sg%d' % (q, k)
    first = r.choice(['abs', 'list', '(lambda (v) (* v 2))', 'car'])
    out.append('(define %s %s)' % (g, first))
    out.append('(define %ssetter (dilambda (lambda () %s) (lambda (v) (set! %s v))))' % (g, g, g))
    new = '(lambda (v) %s)' % r.choice(NEW_VALUES)
    arg = {'abs': '-3', 'list': '5', 'car': "'(4 5)"}.get(first, '5')
    callers = []
    for j in range(r.randint(1, 3)):
        name = '%sc%d_%d' % (q, k, j)
        body = consumer(r, q, '(%s x)' % g, '(%s y)' % g)
        out.append('(define (%s x y z) %s)' % (name, body))
        callers.append((name, body))
        out += [write('(%s %s %s 7)' % (name, arg, arg))] * 2
    where = r.random()
    rebind = route(r, q, g, new)
    if where < 0.4:
        out.append(rebind)                     # at top level
    elif where < 0.7:
        out.append('(define (%sreb%d) %s 0)' % (q, k, rebind))
        out.append('(%sreb%d)' % (q, k))       # inside a procedure
    else:
        # inside the first caller's own body, before its call: the rebinding
        # meets a body classified with the old callee
        name, body = callers[0]
        out.append('(define (%sin%d x y z) %s %s)' % (q, k, rebind, body))
        callers.append(('%sin%d' % (q, k), body))
    for name, body in callers:
        out += [write('(%s %s %s 7)' % (name, arg, arg)), write('(%s %s %s 7)' % (name, arg, arg))]
    later = '%sd%d' % (q, k)
    body = consumer(r, q, '(%s x)' % g, '(%s y)' % g)
    out.append('(define (%s x y z) %s)' % (later, body))
    out += [write('(%s %s %s 7)' % (later, arg, arg)), write('(%s %s %s 7)' % (later, arg, arg))]
    out.append(write('(let ((x %s) (y %s) (z 7)) %s)' % (arg, arg, body)))
    out.append('(set! %s %s)' % (g, first))


def recursion_scene(r, q, k, out):
    """a recursion whose combining call's operand is rebound during its run,
    by the recursion's own test, the combining call a closure or C call"""
    g, rt, f = '%srg%d' % (q, k), '%srt%d' % (q, k), '%srec%d' % (q, k)
    out.append('(define %s abs)' % g)
    out.append('(define %ssetter (dilambda (lambda () %s) (lambda (v) (set! %s v))))' % (g, g, g))
    new = '(lambda (v) %s)' % r.choice(NEW_VALUES)
    rebind = route(r, q, g, new)
    test = r.choice(['ht', 'helper'])
    if test == 'ht':
        out.append('(define %s (make-hash-table 8 (cons (lambda (a b) (if (= a 2) %s) (= a b)) (lambda (k) 0))))'
                   % (rt, rebind))
        out.append('(hash-table-set! %s 0 #t)' % rt)
        probe = '(hash-table-ref %s n)' % rt
    else:
        out.append('(define (%s n) (if (= n 2) %s) (= n 0))' % (rt, rebind))
        probe = '(%s n)' % rt
    comb = r.choice(['%sk2' % q, '%sk2' % q, '%skr' % q, '%sc2' % q, 'list', 'cons', 'vector'])
    parts = ['(%s n)' % g, '(%s (- n 1))' % f]
    if r.random() < 0.4:
        parts.reverse()
    combined = '(%s %s %s)' % (comb, parts[0], parts[1])
    form = r.choice(['if', 'if', 'cond', 'and'])
    body = {'if': "(if %s 'b %s)" % (probe, combined),
            'cond': "(cond (%s 'b) (else %s))" % (probe, combined),
            'and': '(and (not %s) %s)' % (probe, combined)}[form]
    out.append('(define (%s n) %s)' % (f, body))
    for _ in range(2):
        out.append('(set! %s abs)' % g)
        out.append(write('(%s 3)' % f))


def method_scene(r, q, out):
    """callers of built-ins an open object's methods stand in for: defined
    and run before the object opens, then on it, and defined after"""
    result = r.choice(['(values 7 8)', '(values #f 8)', '(values 1 #f 3)', '(values (list 1) (list 2))'])
    method = '(lambda args %s)' % result
    early = []
    for k in range(r.randint(1, 3)):
        call, plain = r.choice(METHODS)
        body = consumer(r, q, call, host_producer(r, q))
        name = '%sm%d' % (q, k)
        out.append('(define (%s x y z) %s)' % (name, body))
        out.append(write('(%s %s 6 7)' % (name, plain)))
        early.append((name, body))
    obj = q + 'obj'
    out.append("(define %s (openlet (inlet 'car %s 'abs %s 'length %s '+ %s 'vector-ref %s)))"
               % (obj, method, method, method, method, method))
    for name, body in early:
        out += [write('(%s %s 6 7)' % (name, obj)), write('(%s %s 6 7)' % (name, obj))]
        out.append(write('(let ((x %s) (y 6) (z 7)) %s)' % (obj, body)))
    for k in range(r.randint(1, 3)):
        call, _ = r.choice(METHODS)
        body = consumer(r, q, call, host_producer(r, q))
        name = '%sn%d' % (q, k)
        out.append('(define (%s x y z) %s)' % (name, body))
        out += [write('(%s %s 6 7)' % (name, obj)), write('(%s %s 6 7)' % (name, obj))]


def scenes(r, q, opened):
    out = prelude(q)
    if opened:
        method_scene(r, q, out)
    host_scene(r, q, r.randint(1, 4), out)
    for k in range(r.randint(1, 3)):
        rebinding_scene(r, q, k, out)
    for k in range(r.randint(0, 2)):
        recursion_scene(r, q, k, out)
    return out


def early_block(seed):
    r = random.Random('several-early-%d' % seed)
    if r.random() < 0.4:
        return []
    return scenes(r, 'sve%d-' % r.randrange(10), False)


def late_block(seed):
    r = random.Random('several-late-%d' % seed)
    if r.random() < 0.5:
        return []
    return scenes(r, 'svl%d-' % r.randrange(10), True)
