"""Several values from procedures that C code runs inside a step, for gen.py:
an open object's methods standing in for built-ins (car, abs, +, length,
vector-ref, implicit indexing and let-ref through let-ref-fallback), each a
closure giving no value to three values or values itself; a let's
let-ref-fallback and let-set-fallback giving them; a hash table's equality
function; sort!'s comparator; and a recursion whose combining call's
operand is rebound during the run (by a hash table's equality function) to
a procedure giving them.

The values reach every consumer of the built-in's call: one- and
many-operand calls, nested calls, closure calls, let, let*, set!, the tests
of if, cond, case, when, and, or and not, do inits, steps, tests and
bodies, named lets, self tail-call loops, recursions, begin and map. Some
callers are defined (their bodies walked) before the first object opens, and
run before and after it; others are defined after. Every caller runs twice,
and its consumer once more at top level.

The block goes last among the blocks: the first open object of a program
leaves calls that may run a method to the consumers that take several
values from then on, and the blocks before it keep their fast paths.
"""
import random

# what a method gives: no value to three values
RESULTS = ['(values)', '(values 7)', '(values 7 8)', '(values #f 8)', '(values 1 #f 3)', '7', '#f']

# the built-ins whose method runs on the object x; and a plain value each
# takes when the object is not open yet
CALLS = [
    ('(car x)', '(#_list 4 5)'), ('(abs x)', '-3'), ('(+ x 1)', '2'), ('(length x)', '(#_list 4 5)'),
    ('(vector-ref x 0)', '(#_vector 4 5)'), ("(x 'zz)", "(#_inlet 'zz 4)"), ("(let-ref x 'zz)", "(#_inlet 'zz 4)"),
]

# the consumers: C is the call, x the variable it reads
CONSUMERS = [
    '(list C)', '(list C 3)', '(list 3 C 4)', '(cons C 5)', '(vector C 1 2)', '(list 1 2 (car (list 3)) C)',
    '(+ C 10)', '(- 1 C)', '(max 0 C)', '(list (list C) 3)', '(car (list C 3))', '(+ 1 (* C 2))',
    '(list (vector C) (list 3 C))', '(apply list C ())', '(length (list C C))',
    '(K1 C)', '(K2 C 5)', '(K2 5 C)', '(KR C C)', '(list (K2 C 1))',
    '(let ((a C)) a)', '(let ((a 1) (b C)) (list a b))', '(let ((a C) (b 1)) (list a b))',
    '(let ((a C) (b 1) (c 2)) (list a b c))', '(let* ((b 0) (a C)) (list a b))', '(let* ((a C) (b 0)) (list a b))',
    '(letrec ((a C)) a)', '(let loop ((a C) (b 2)) (list a b))',
    '(let ((a 0)) (set! a C) a)',
    "(if C 'y 'n)", "(if (not C) 'y 'n)", "(cond (C 'y) (else 'n))", "(list (cond (C) (else 'n)))",
    "(case C ((#f) 'f) ((7) 's) (else 'e))", "(and C 'y)", "(list (and 'a C))", "(or C 'n)",
    "(list (or #f C))", "(when C 'y)", "(unless C 'y)", "(not C)", "(list (if (> 1 0) C 2))",
    "(if (< C 3) 'y 'n)", "(if (and C 1) 'y 'n)", "(if (or C #f) 'y 'n)", "(cond (C => list) (else 'n))",
    '(let ((v (vector 0 0))) (vector-set! v 0 C) v)', '(with-let (inlet (quote z) 1) C)', '(list-ref (list 1 2 3) C)',
    '(do ((i 0 (+ i 1)) (a 0 C)) ((= i 2) a))', '(do ((i 0 (+ i 1)) (a C)) ((= i 1) a))',
    '(let ((r #f)) (do ((i 0 (+ i 1))) ((= i 2) r) (set! r (list C))))',
    '(do ((i 0 (+ i 1))) ((or (> i 2) C) i))',
    '(let loop ((i 0) (acc ())) (if (< i 2) (loop (+ i 1) (cons C acc)) acc))',
    '(let loop ((a C)) a)',
    '(let loop ((i 0)) (cond ((> i 3) i) (C (loop (+ i 10))) (else (loop (+ i 1)))))',
    '(let loop ((i 0)) (if (or (> i 3) C) i (loop (+ i 1))))',
    '(let rec ((n 3)) (if (= n 0) 0 (+ C (rec (- n 1)))))',
    '(let rec ((n 2)) (if (= n 0) () (list C (rec (- n 1)))))',
    '(list (begin 0 C))', '(begin (list 1) C)', 'C', '(map (lambda (i) C) (list 1 2))',
    '(catch #t (lambda () C) (lambda a 0))',
]

# the values of an equality function, a and b the keys compared
EQUALITIES = ['(values (= a b))', "(values (= a b) 'x)", '(values #f (= a b))', '(values (= a b) 1 2)', '(values)',
              '(= a b)']
# the values of a comparator
COMPARATORS = ['(values (< a b) #t)', '(values (> a b))', '(values #f #t)', '(values (< a b) 1 2)', '(< a b)']


def write(expr):
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_display " ") '
            '(#_write (#_apply #_format #f info)) (#_newline)))' % expr)


def consumer(r, q):
    text = r.choice(CONSUMERS)
    for k, v in (('K1', 'k1'), ('K2', 'k2'), ('KR', 'kr')):
        text = text.replace('(' + k + ' ', '(%s%s ' % (q, v))
    return text


def block(seed):
    r = random.Random('methods-%d' % seed)
    if r.random() < 0.45:
        return []
    q = 'mth%d-' % r.randrange(10)
    out = ['(define (%sk1 x) (list (quote k1) x))' % q, '(define (%sk2 x y) (list (quote k2) x y))' % q,
           '(define (%skr . r) r)' % q]

    # callers walked before the object opens: run on plain values first
    cases = []
    for n in range(r.randint(2, 5)):
        call, plain = r.choice(CALLS)
        body = consumer(r, q).replace('C', call)
        cases.append(('%searly%d' % (q, n), body, plain))
        out.append('(define (%searly%d x) %s)' % (q, n, body))
        out.append(write('(%searly%d %s)' % (q, n, plain)))

    # the open object: its methods a closure each, or values itself
    result = r.choice(RESULTS)
    method = 'values' if r.random() < 0.2 else '(lambda args %s)' % result
    fallback = 'values' if r.random() < 0.2 else '(lambda (e s) %s)' % r.choice(RESULTS)
    obj = q + 'obj'
    out.append("(define %s (openlet (inlet 'car %s 'abs %s '+ %s 'length %s 'vector-ref %s 'let-ref-fallback %s)))"
               % (obj, method, method, method, method, method, fallback))
    for name, body, _ in cases:
        out += [write('(%s %s)' % (name, obj)), write('(%s %s)' % (name, obj))]
        out.append(write('(let ((x %s)) %s)' % (obj, body)))

    # callers walked after it
    for n in range(r.randint(2, 5)):
        call, _ = r.choice(CALLS)
        body = consumer(r, q).replace('C', call)
        out.append('(define (%slate%d x) %s)' % (q, n, body))
        out += [write('(%slate%d %s)' % (q, n, obj)), write('(%slate%d %s)' % (q, n, obj))]
        out.append(write('(let ((x %s)) %s)' % (obj, body)))

    # a let's fallbacks
    if r.random() < 0.5:
        fb = q + 'fb'
        out.append("(define %s (openlet (inlet 'a 1 'let-ref-fallback (lambda (e s) %s) "
                   "'let-set-fallback (lambda (e s v) %s))))" % (fb, r.choice(RESULTS), r.choice(RESULTS)))
        for n in range(r.randint(1, 3)):
            call = r.choice(["(let-ref %s 'zz)" % fb, "(%s 'zz)" % fb, "(let-set! %s 'zz 5)" % fb])
            body = consumer(r, q).replace('C', call)
            out.append('(define (%sfbf%d x) %s)' % (q, n, body))
            out += [write('(%sfbf%d 0)' % (q, n)), write('(%sfbf%d 0)' % (q, n))]

    # a hash table's equality function
    if r.random() < 0.5:
        ht = q + 'ht'
        out.append('(define %s (make-hash-table 8 (cons (lambda (a b) %s) (lambda (k) 0))))' % (ht, r.choice(EQUALITIES)))
        out.append("(hash-table-set! %s 1 'one)" % ht)
        out.append("(hash-table-set! %s 2 'two)" % ht)
        for n in range(r.randint(1, 3)):
            call = r.choice(['(hash-table-ref %s x)' % ht, '(hash-table-ref %s 5)' % ht, '(%s x)' % ht])
            body = consumer(r, q).replace('C', call)
            out.append('(define (%shtf%d x) %s)' % (q, n, body))
            key = r.choice(['1', '2', '5'])
            out += [write('(%shtf%d %s)' % (q, n, key)), write('(%shtf%d %s)' % (q, n, key))]

    # sort!'s comparator, of one form or more
    if r.random() < 0.5:
        for n in range(r.randint(1, 2)):
            less = r.choice(COMPARATORS)
            if r.random() < 0.3:
                less = '(#_display "") ' + less
            data = r.choice(['(list 3 1 2 5)', '(vector 3 1 2 5)', '(list 2 2 1)'])
            out.append('(define (%ssrt%d) (sort! %s (lambda (a b) %s)))' % (q, n, data, less))
            out += [write('(%ssrt%d)' % (q, n)), write('(%ssrt%d)' % (q, n))]

    # a recursion whose combining call's operand is rebound during the run
    if r.random() < 0.5:
        g, rt = q + 'g', q + 'rt'
        new = '(lambda (x) %s)' % r.choice(RESULTS).replace('8', 'x')
        out.append('(define %s abs)' % g)
        out.append('(define %s (make-hash-table 8 (cons (lambda (a b) (if (= a 2) (set! %s %s)) (= a b)) '
                   '(lambda (k) 0))))' % (rt, g, new))
        out.append('(hash-table-set! %s 0 #t)' % rt)
        op, base = r.choice([('list', '()'), ('cons', '()'), ('+', '0'), ('vector', '0'), ('list', '0')])
        rec = q + 'rec'
        # one parameter (if, cond, and), or two or three, the first counting down
        params, extra = r.choice([('n', ''), ('n', ''), ('n', ''), ('n m', ' m'), ('n m k', ' m k')])
        form = r.choice(['if', 'cond', 'and']) if params == 'n' else 'if'
        parts = ['(%s n)' % g, '(%s (- n 1)%s)' % (rec, extra)]
        if r.random() < 0.4:
            parts.reverse()
        combined = '(%s %s %s)' % (op, parts[0], parts[1])
        result = base if params == 'n' else 'm'
        body = {'if': '(if (hash-table-ref %s n) %s %s)' % (rt, result, combined),
                'cond': '(cond ((hash-table-ref %s n) %s) (else %s))' % (rt, result, combined),
                'and': '(and (not (hash-table-ref %s n)) %s)' % (rt, combined)}[form]
        out.append('(define (%s %s) %s)' % (rec, params, body))
        call = '(%s 3%s)' % (rec, {'n': '', 'n m': ' %s' % base, 'n m k': ' %s 0' % base}[params])
        for _ in range(2):
            out.append('(set! %s abs)' % g)
            out.append(write(call))
    return out
