"""Several values as an argument, for gen.py: procedures that return several
values through values, through a name bound to values, or through a name
bound to list that is later rebound to values (and back), called as an
argument of C calls, closure calls and nested calls of one to four
arguments, one of them or two, beside arguments that read, compute or
change something, in function bodies and in loops (do, a named let, map).

A scene defines its procedures and callers, calls each caller twice while
the name still means list, rebinds the name to values (set! or define),
calls them twice again, defines callers after the rebinding (whose
procedures were walked before it) and calls those twice, then rebinds the
name back and calls a few once more. A scene may use the built-in list
itself as that name, as a program may; list is given back at the end.
Nothing rebinds a name while a call that reads it runs.
"""
import random

# The procedures: (parameters, body); M is the name rebound to values, V a
# name bound to values from the start, P an earlier procedure of the scene.
PRODUCERS = [
    ('(a b)', '(M a b)'),
    ('(a b)', '(M b a b)'),
    ('(a)', '(M a)'),
    ('()', '(M)'),
    ('()', '(M 1 2)'),
    ('(a b)', '(M (car (list a)) (+ b 1))'),
    ('(a b)', '(values a b)'),
    ('(a)', '(V a (* a 2))'),
    ('(a b)', '(if (number? a) (M a b) b)'),
    ('(a b)', '(P a b)'),
    ('(a b)', '(M a (P b a))'),
]

# The callers' bodies: X is a call of a procedure; a b are numbers, l a list.
CALLS = [
    # C calls of one to four arguments
    '(list X)', '(cons a X)', '(cons X a)', '(+ 1 X)', '(- X)', '(max a X)', '(vector a X b)',
    '(list (car l) X (cdr l))', '(list a b (car l) X)', '(list X a b (cadr l))', '(append l (list X))',
    '(cons (set-car! cell a) X)', '(list (vector-set! vec 0 b) X (vector-ref vec 0))', '(list X X)',
    '(string-append "s" X)', '(length (list X))', '(apply + (list a X))', '(not X)', '(pair? X)',
    # nested calls
    '(car (list X a))', '(list (cons a X))', '(+ 1 (length (list a X)))', '(vector (list X) a)',
    '(cons (list a X) (list b X))', '(list (car l) (list X (cdr l)))', '(+ a (* 2 X))',
    '(list (+ a 1) (list b (list X)))',
    # closure calls
    '(K1 X)', '(K2 a X)', '(K2 X a)', '(K3 a X b)', '(K4 a b (car l) X)', '(KR a X)', '(KR X X)',
    '(C2 a X)', '(C2 X (car l))', '(K2 (set-car! cell b) X)', '(K2 (K1 X) a)', '(list (K2 a X))',
]

# Where a caller's body runs: B is the call.
CONTEXTS = [
    '{B}',
    '(let ((r (list a))) (set! r {B}) r)',
    '(do ((i 0 (+ i 1)) (acc () (cons {B} acc))) ((= i 2) acc))',
    '(do ((i 0 (+ i 1)) (r #f)) ((= i 2) r) (set! r {B}))',
    '(let loop ((i 0) (acc ())) (if (= i 2) (reverse acc) (loop (+ i 1) (cons {B} acc))))',
    '(map (lambda (i) {B}) (list 1 2))',
    '(if (> a 0) {B} (list a))',
]

ARGS = ['1 2 (#_list 3 4)', '-1 0 (#_list 5)', '2.5 3 (#_list 1 2 3)', '4 1/2 (#_list "x" 6)', "'s 2 (#_list 7 8)"]


def call(r, x, procs):
    """x's procedure called with arguments of its arity read from a b l"""
    params, _ = procs[x]
    n = params.count(' ') + 1 if params != '()' else 0
    pool = ['a', 'b', '(car l)', '3', '(+ a 1)']
    return '(%s%s)' % (x, ''.join(' ' + r.choice(pool) for _ in range(n)))


def block(seed):
    r = random.Random('values-%d' % seed)
    if r.random() < 0.4:
        return []
    q = 'mval%d-' % r.randrange(10)
    builtin = r.random() < 0.25
    maker = 'list' if builtin else q + 'mk'
    out = ['(define %scell (list 0 0))' % q, '(define %svec (vector 0 1))' % q,
           '(define %svals values)' % q]
    if not builtin:
        out.append('(define %s list)' % maker)
    out += ['(define (%sk1 x) (list (quote k1) x))' % q, '(define (%sk2 x y) (list (quote k2) x y))' % q,
            '(define (%sk3 x y z) (list x y z))' % q, '(define (%sk4 x y z w) (vector x y z w))' % q,
            '(define (%skr . r) r)' % q, '(define-constant (%sc2 x y) (cons y x))' % q]

    # the procedures: plain, constant, and each later one may call an earlier one
    procs = {}
    names = []
    for n in range(r.randint(2, 5)):
        params, body = r.choice(PRODUCERS)
        if 'P' in body and not names:
            params, body = '(a b)', '(M a b)'
        if 'P' in body:
            p = r.choice(names)
            pp = procs[p][0]
            k = pp.count(' ') + 1 if pp != '()' else 0
            body = body.replace('(P a b)', '(%s%s)' % (p, ''.join(' ' + v for v in ['a', 'b', 'a', 'b'][:k])))
            body = body.replace('(P b a)', '(%s%s)' % (p, ''.join(' ' + v for v in ['b', 'a', 'b', 'a'][:k])))
        body = body.replace('(M', '(' + maker).replace('(V ', '(%svals ' % q)
        name = '%sp%d' % (q, n)
        definer = r.choice(['define', 'define', 'define-constant'])
        out.append('(%s (%s%s) %s)' % (definer, name, params[1:-1] and ' ' + params[1:-1], body))
        procs[name] = (params, body)
        names.append(name)

    def caller(name):
        body = r.choice(CALLS)
        while 'X' in body:
            body = body.replace('X', call(r, r.choice(names), procs), 1)
        for k, v in (('K1', 'k1'), ('K2', 'k2'), ('K3', 'k3'), ('K4', 'k4'), ('KR', 'kr'), ('C2', 'c2')):
            body = body.replace('(' + k + ' ', '(%s%s ' % (q, v))
        body = body.replace('(set-car! cell', '(set-car! %scell' % q).replace('vec ', '%svec ' % q)
        body = body.replace('vec)', '%svec)' % q)
        text = r.choice(CONTEXTS).format(B=body)
        return '(define (%s a b l) %s)' % (name, text)

    def run(name):
        return ('(catch #t (lambda () (#_write (%s %s)) (#_newline)) (lambda (type info) (#_write type) '
                '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % (name, r.choice(ARGS)))

    first = ['%sf%d' % (q, n) for n in range(r.randint(2, 5))]
    for f in first:
        out.append(caller(f))
        out += [run(f), run(f)]
    out.append('(%s %s %svals)' % (r.choice(['set!', 'define']), maker, q))
    for f in first:
        out += [run(f), run(f)]
    later = ['%sg%d' % (q, n) for n in range(r.randint(1, 3))]
    for f in later:
        out.append(caller(f))
        out += [run(f), run(f)]
    out.append('(set! %s %s)' % (maker, '#_list'))
    for f in r.sample(first + later, min(3, len(first + later))):
        out.append(run(f))
    return out


# An earlier argument rebinds the callee of a later one in the same call: O
# is that callee (a name rebound nowhere before, so the later call may be
# computed without the evaluator when the call begins), R the argument that
# rebinds it to N, A the later call's arguments; a b are numbers.
REBINDING_CALLS = [
    '(cons R (O A))',
    '(list R (O A))',
    '(list R 5 (O A))',
    '(list 5 R (O A))',
    '(vector R (O A))',
    '(list R (O A) b)',
    '(+ (begin R a) (O A))',
    '(K2 R (O A))',
    '(K2 (begin R a) (O A))',
    '(list (vector R) (O A))',
    '(vector-ref (vector R (O A)) 1)',
    '(list (list (begin R a) (O A)))',
    '(list a (K2 b R) (O A))',
    # where a binding form, a test or a clause of and or or receives them
    '(let ((x R) (y (O A))) (list x y))',
    '(let ((x R) (u b) (y (O A))) y)',
    '(let* ((x R) (y (O A))) y)',
    '(let loop ((x R) (y (O A))) y)',
    '(do ((x R) (y (O A))) (#t y))',
    '(let ((x R)) (if (O A) 1 2))',
    '(let ((x R)) (when (O A) 1))',
    '(let ((x R)) (or (O A) b))',
    '(let ((x R)) (and (O A) b))',
    # where a conditional computed as a whole receives them: as its test,
    # its key, the x of (not x), or the value it hands on
    '(if (and R (O A)) 1 2)',
    '(when (and R (O A)) 1)',
    '(unless (and R (O A)) 1)',
    '(cond ((and R (O A)) 1) (else 2))',
    '(and R (O A) b)',
    '(or (not R) (O A) b)',
    '(if (not (and R (O A))) 1 2)',
    '(case (and R (O A)) ((#f) 1) (else 2))',
    '(list (if (and R (O A)) 1 2))',
    '(list (cond ((and R (O A)) 1) (else 2)))',
    # a form with a tail as the one computed operand of a call, or as the
    # function's whole body: its tail gives the values
    '(list (and R (O A)))',
    '(vector (or (not R) (O A)))',
    '(list (begin R (O A)))',
    '(list b (cond (R (O A)) (else 2)))',
    '(car (list (if R (O A) 2)))',
    '(cons (and R (O A)) b)',
    '(and R (O A))',
    '(if (= a a) (begin R (O A)) 2)',
    # a loop's or a self-recursive function's test or result, a branch or a
    # body's last form that a step returns, a value a step binds or assigns,
    # a do loop's step: a form with a tail taken as one value, the
    # rebinding in a later pass or on a later call (a > 0)
    '(let loop ((k 0)) (cond ((> k 9) 0) ((or (< k 2) (not R) (O A)) (loop (+ k 1))) (else k)))',
    '(let loop ((k 0)) (if (> k 9) 0 (if (or (< k 2) (not R) (O A)) (loop (+ k 1)) k)))',
    '(let loop ((k 0)) (if (> k 3) (and (> k 1) R (O A)) (loop (+ k 1))))',
    '(let loop ((k 0)) (or (> k 5) (if (= k 2) (and R (O A)) (loop (+ k 1)))))',
    '(let r ((k 0)) (if (and (< k 6) (or (< k 2) (not R) (O A))) (+ 0 (r (+ k 1))) k))',
    '(if (> a 0) (and R (O A)) (catch #t (lambda () 0) (lambda e 0)))',
    '(cond ((< a 1) (catch #t (lambda () 0) (lambda e 0))) (else (and R (O A))))',
    '(let ((x a)) (and (> x 0) R (O A)))',
    '(let* ((x a) (y x)) (and (> y 0) R (O A)))',
    '(let ((s 0)) (do ((k 0 (+ k 1))) ((= k 3) s) (set! s (and (> k 1) R (O A)))))',
    '(let ((s 0)) (do ((k 0 (+ k 1))) ((= k 3) s) (let ((y (and (> k 1) R (O A)))) (set! s y))))',
    '(do ((k 0 (+ k 1)) (x 0 (and (> k 1) R (O A)))) ((> k 3) x))',
    '(do ((k 0 (+ k 1)) (x 0 (if (= k 2) (begin R 0) 0)) (y 0 (and #t (O A)))) ((> k 3) (list x y)))',
    # a later call whose argument is a variable: (f (g s) (h s)) computes
    # both calls itself
    '(list R (O1 a))',
    '(cons R (O1 b))',
    '(+ R (O1 a))',
]
# The routes of the rebinding: S is a function whose body rebinds O.
REBINDING_ROUTES = [
    "(let-set! (rootlet) 'O N)",
    "(begin (varlet (rootlet) 'O N) 0)",
    "(set! ((rootlet) 'O) N)",
    "(eval '(set! O N))",
    '(with-let (rootlet) (set! O N))',
    '(S)',
    '(let () (set! O N) 0)',
    '(set! O N)',
    # the abs method of an open object M, which a C function's call runs
    '(abs M)',
]
# What O is first, and the arguments of its call: C functions of a fixed
# count, of any count and with optional arguments, and closures.
REBINDING_FIRST = [
    ('list', '1'), ('vector', '2 3'), ('+', '3'), ('abs', '-4'), ('cons', '1 2'),
    ('number->string', '5'), ('number->string', '10 2'), ('make-list', '2'), ('max', '1 7'),
    ('(lambda () 1)', ''), ('(lambda (x) (* x 2))', '3'), ('(lambda args args)', '1 2'),
]
REBINDING_NEW = ['(values 7 8)', '(values)', '(values a)', '(values 1 2 3)', '9', '(values #f 8)']


def rebinding_block(seed):
    r = random.Random('values-rebind-%d' % seed)
    if r.random() < 0.5:
        return []
    q = 'mreb%d-' % r.randrange(10)
    out = ['(define (%sk2 x y) (list (quote k2) x y))' % q]
    for n in range(r.randint(1, 3)):
        one, new, setter, h = ('%sone%d' % (q, n), '%snew%d' % (q, n), '%sset%d' % (q, n),
                               '%sh%d' % (q, n))
        first, args = r.choice(REBINDING_FIRST)
        out.append('(define %s %s)' % (one, first))
        out.append('(define (%s . args) %s)' % (new, r.choice(REBINDING_NEW).replace(' a)', ' 5)')))
        out.append('(define (%s) (set! %s %s))' % (setter, one, new))
        obj = '%sobj%d' % (q, n)
        out.append('(define %s (openlet (inlet (quote abs) (lambda (x) (set! %s %s) 0))))' % (obj, one, new))
        route = r.choice(REBINDING_ROUTES).replace('(S)', '(%s)' % setter).replace('O', one).replace('N', new)
        route = route.replace('M', obj)
        call = '(%s%s)' % (one, args and ' ' + args)
        body = r.choice(REBINDING_CALLS).replace('(O A)', call).replace('(O1 ', '(%s ' % one).replace('R', route)
        body = body.replace('(K2 ', '(%sk2 ' % q)
        out.append('(define (%s a b) %s)' % (h, body))
        # the first run meets the rebinding inside the call; the later ones
        # after the name was given its first callee again
        for _ in range(2):
            out.append('(catch #t (lambda () (#_write (%s %d %d)) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_newline)))' % (h, r.randint(-2, 5), r.randint(0, 4)))
            out.append('(define %s %s)' % (one, first))
    return out
