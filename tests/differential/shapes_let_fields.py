"""Fields of records kept as (tag . let), read with (let-ref (cdr p) 'name)
and written with (let-set! (cdr p) 'name v), for gen.py.

The lets hold the field or not, in themselves or in an outlet, and are
plain, open, or open with a let-ref or let-set! fallback; the field's name
is a global too on some runs. The reads and writes stand in an accessor
closure (called from another function, so the call is one of a closure
whose body is the read), directly in a function body, and in a loop. Each
is run twice, its value or error printed, and the global printed after the
writes, which must never reach it through a let that lacks the field.
"""
import random

# the let of a record; F is the field's name
LETS = [
    "(inlet 'F 1)",
    "(inlet 'other 1)",
    "(inlet)",
    "(sublet (inlet 'F 2) 'other 3)",
    "(sublet (inlet 'other 2))",
    "(openlet (inlet 'F 4))",
    "(openlet (inlet 'other 4))",
    "(openlet (inlet 'let-ref-fallback (lambda (e s) (list 'ref-fallback s))))",
    "(openlet (inlet 'F 5 'let-ref-fallback (lambda (e s) (list 'ref-fallback s))))",
    "(openlet (inlet 'let-set-fallback (lambda (e s v) (list 'set-fallback s v))))",
    "(sublet (openlet (inlet 'let-ref-fallback (lambda (e s) (list 'ref-fallback s)))) 'other 6)",
    "(sublet (openlet (inlet 'F 7)))",
    "(rootlet)",
]

# uses of a record R: A is the read accessor, S the write accessor, F the field
USES = [
    '(A R)',
    '(list (A R) (A R))',
    "(let-ref (cdr R) 'F)",
    "(list (let-ref (cdr R) 'F) 1)",
    '(S R 10)',
    "(let-set! (cdr R) 'F 11)",
    "(list (let-set! (cdr R) 'F 12) (let-ref (cdr R) 'F))",
    '(do ((i 0 (+ i 1)) (acc () (cons (A R) acc))) ((= i 2) acc))',
    '(do ((i 0 (+ i 1))) ((= i 2) (A R)) (S R i))',
]


def block(seed):
    r = random.Random('let-fields-%d' % seed)
    if r.random() < 0.6:
        return []
    q = 'fld%d-' % r.randrange(100)
    field = q + 'name'
    out = []
    if r.random() < 0.5:
        out.append("(define %s 'global-%s)" % (field, field))
    out.append("(define (%sget p) (let-ref (cdr p) '%s))" % (q, field))
    out.append("(define (%sput p v) (let-set! (cdr p) '%s v))" % (q, field))
    for n in range(r.randint(2, 5)):
        let = r.choice(LETS).replace("'F ", "'%s " % field)
        use = r.choice(USES).replace("'F", "'" + field).replace('(A ', '(%sget ' % q).replace('(S ', '(%sput ' % q)
        f = '%sf%d' % (q, n)
        out.append("(define (%s) (let ((rec (cons 'rec %s))) %s))" % (f, let, use.replace('R', 'rec')))
        for _ in range(2):
            out.append('(catch #t (lambda () (#_write (%s)) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_write (apply #_format #f info)) (#_newline)))' % f)
        out.append("(#_write (if (defined? '%s) %s 'no-global)) (#_newline)" % (field, field))
    return out
