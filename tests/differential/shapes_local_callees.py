"""Callees defined in their caller's body on some runs only, for gen.py.

A caller's body defines its callee under a condition (if, when, unless, cond
or case) and then calls it. The first run defines
it, so the name is bound once, in that run's let; a later run that skips the
definition must find the name unbound, whatever the site's shape (no
arguments, a symbol, a constant, a computed argument, several values, two to
four arguments, a lambda argument) and the callee's kind (closures of every
arity and body, a rest closure, a lambda*, a C function, a vector). Each
caller is run in turn with the flag on, off, off, on and off, every value or
error printed.
"""
import random

# (parameters, body) of the callee; the callee's name replaces G in calls
CALLEES = {
    0: [('()', "'zero"), ('()', '(+ 1 2)'), ('()', '(display "") 7')],
    1: [('(y)', '(+ y 1)'), ('(y)', '(list y)'), ('(y)', '(display "") y'), ('(y)', '(if (pair? y) (car y) y)')],
    2: [('(y z)', '(list y z)'), ('(y z)', '(+ y z)'), ('(f y)', '(f y)'), ('(y z)', '(display "") (cons y z)')],
    3: [('(a b c)', '(list a b c)'), ('(a b c)', '(+ a b c)')],
    4: [('(a b c d)', '(list a b c d)'), ('(a b c d)', '(vector a b c d)')],
}

# Call shapes by argument count; x is the caller's parameter (a number)
CALLS = {
    0: ['(G)', '(list (G))'],
    1: ['(G x)', '(G 5)', '(G (+ x 1))', '(G (car (list (values x x))))', '(list (G x))', '(+ 1 (G x))'],
    2: ['(G x x)', '(G x 2)', '(G (+ x 1) (- x 1))', '(G (lambda (z) (* z 2)) x)', '(list (G x 3))'],
    3: ['(G x x x)', '(G 1 (+ x 1) 3)', '(G x 2 (values 3))'],
    4: ['(G 1 2 x (values 4))', '(G x x x x)'],
}

# Other callee kinds: (definition with G, a call with G)
OTHERS = [
    ('(define (G . r) r)', '(G x 2)'),
    ('(define (G . r) r)', '(G)'),
    ('(define* (G (a 1) (b 2)) (list a b))', '(G x)'),
    ('(define* (G (a 1) (b 2)) (list a b))', '(G :b x)'),
    ('(define G abs)', '(G x)'),
    ('(define G +)', '(G x 1)'),
    ('(define G (vector 10 11 12))', '(G 1)'),
]

# Where the definition stands, in the caller's own let: D is the
# definition, F the flag
GUARDS = ['(if F D)', '(when F D)', '(cond (F D))', '(case F ((#t) D))', '(unless (not F) D)']


def block(seed):
    r = random.Random('w13-14-%d' % seed)
    if r.random() < 0.5:
        return []
    q = 'once%d-' % r.randrange(100)
    out = []
    for n in range(r.randint(1, 4)):
        g, f = '%sg%d' % (q, n), '%sf%d' % (q, n)
        if r.random() < 0.7:
            k = r.choice(list(CALLEES))
            params, body = r.choice(CALLEES[k])
            definition = '(define (G%s) %s)' % (params[1:-1] and ' ' + params[1:-1], body)
            call = r.choice(CALLS[k])
        else:
            definition, call = r.choice(OTHERS)
        guard = r.choice(GUARDS).replace('D', definition).replace('F', 'flag')
        out.append('(define (%s flag x) %s %s)' % (f, guard.replace('G', g), call.replace('G', g)))
        for flag in ('#t', '#f', '#f', '#t', '#f'):
            out.append('(catch #t (lambda () (#_write (%s %s %d)) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_newline)))' % (f, flag, r.randint(-2, 5)))
    return out
