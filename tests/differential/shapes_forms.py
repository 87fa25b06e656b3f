"""Binding and function forms, for gen.py: functions that define names for
lambdas wrapped in a let of +documentation+, +signature+, +setter+ or local
documentation and signature functions, asked for those and set! through the
setter; let* forms whose values are constants, earlier names, fx-computable
calls, closure calls, lambdas, forms that need the evaluator or curlet,
printed with the lets curlet hands out; and lambda, lambda*, define, define*,
define-constant and define-macro forms whose body ends in a dot. Each runs at
top level and in a function called twice.
"""
import random

# let-wrapped definitions: the let's bindings, the lambda, and the probes;
# S is the store vector, N the defined name.
SPECIALS = [
    '(+documentation+ "adds one")',
    '(+documentation+ 12)',
    "(+signature+ '(integer? integer?))",
    "(+signature+ 'odd)",
    '(+setter+ (lambda (i v) (vector-set! S i v)))',
    '(+setter+ car)',
    '(+setter+ #f)',
    '(+setter+ 3)',
    '(documentation (lambda (f) "local doc"))',
    "(signature (lambda (f) '(boolean? #t)))",
    '(y 5)',
]
LAMBDAS = [
    '(lambda (i) (vector-ref S i))',
    '(lambda (i j) (+ i j))',
    '(lambda () 1)',
    '(lambda* (i (j 2)) (list i j))',
    '(lambda i i)',
]
PROBES = [
    '(documentation N)', '(signature N)', '(setter N)', '(help N)',
    '(begin (set! (N 1) 42) S)', '(N 1)', '(procedure? (setter N))',
]

# let* values: names a b c are bound earlier in order, K a closure of no
# arguments, Z a name only this scene defines.
LET_STAR_VALUES = [
    '1', "'q", 'A', '(+ A 1)', '(list A 2)', '(vector A)', '(K)', '(lambda () A)', '(curlet)',
    '(let ((x 2)) (+ x A))', '(do ((i 0 (+ i 1))) ((= i 2) A))', '((lambda (x) (* x 2)) A)',
    '(map (lambda (x) x) (list A))', '(call-with-exit (lambda (r) (r A)))',
    '(catch #t (lambda () A) (lambda args 0))', '(if (number? A) A 0)', '(begin (define Z 5) A)',
    '(values A)', '(apply + (list A 1))', "(cond ((assv A '((1 . 2))) => cdr) (else 0))",
]

# dotted bodies
DOTTED = [
    '((lambda () 1 . 2))',
    '((lambda (x) x . 2) 1)',
    '(let ((f (lambda () (set! DN 1) . 2))) (f))',
    '((lambda* ((a 1)) a . 2))',
    '(map (lambda (x) x . 3) (list 1 2))',
    '(let () (define (f) 1 . 2) (f))',
    '(let () (define* (f (x 1)) x . 2) (f))',
    '(let () (define-constant (f) 1 . 2) (f))',
    '(let () (define f (lambda () 1 . 2)) (f))',
    '(let () (define f (lambda* (x) 1 . 2)) (f))',
    '(let () (define f (let () (lambda () 1 . 2))) (f))',
    '(let () (define-macro (m) 1 . 2) (m))',
    '(letrec ((f (lambda () 1 . 2))) (f))',
    '(let () (define (f) (lambda () 1 . 2)) ((f)))',
]


def catching(expr):
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_display " ") '
            '(#_write (#_apply #_format #f info)) (#_newline)))' % expr)


def specials_scene(r, q, out):
    store = q + 'store'
    out.append('(define %s (vector 0 0 0))' % store)
    for n in range(r.randint(1, 3)):
        binds = ' '.join(r.sample(SPECIALS, r.randint(1, 3)))
        lam = r.choice(LAMBDAS)
        value = '(let (%s) %s)' % (binds, lam)
        if r.random() < 0.2:
            value = '(let (%s) (let ((w 1)) %s))' % (binds, lam)
        value = value.replace('S', store)
        probes = [p for p in r.sample(PROBES, r.randint(2, 4))]
        name = '%sd%d' % (q, n)
        if r.random() < 0.5:
            # at top level, probed there and from a function
            out.append('(define %s %s)' % (name, value))
            for p in probes:
                out.append(catching(p.replace('N', name).replace('S', store)))
            f = '%sp%d' % (q, n)
            out.append('(define (%s) (list %s))' % (f, ' '.join(p.replace('N', name).replace('S', store)
                                                             for p in probes)))
        else:
            # an internal definition
            f = '%sp%d' % (q, n)
            out.append('(define (%s) (define %s %s) (list %s))'
                       % (f, name, value, ' '.join(p.replace('N', name).replace('S', store) for p in probes)))
        out += [catching('(%s)' % f), catching('(%s)' % f)]


def let_star_scene(r, q, out):
    k = q + 'k'
    out.append('(define (%s) 7)' % k)
    # the names bound in e and in n lets around it
    lets = q + 'lets'
    out.append('(define (%s e n) (if (= n 0) () (cons (map car e) (%s (outlet e) (- n 1)))))' % (lets, lets))
    for n in range(r.randint(1, 3)):
        names = ['a', 'b', 'c', 'd', 'e'][:r.randint(2, 5)]
        binds = []
        for i, v in enumerate(names):
            value = r.choice(LET_STAR_VALUES) if i > 0 else r.choice(['1', '(+ 1 2)', '(K)', "'p"])
            earlier = names[r.randrange(i)] if i > 0 else '1'
            value = value.replace('(K)', '(%s)' % k).replace('Z', '%sz%d' % (q, n)).replace('A', earlier)
            binds.append('(%s %s)' % (v, value))
        head = '(let* %s(%s) ' % ('loop ' if r.random() < 0.15 else '', ' '.join(binds))
        depth = r.randint(1, 3)
        body = r.choice(['(%s (curlet) %d)' % (lets, depth),
                         "(#_object->string (#_let->list (curlet)))",
                         '(list %s (%s (curlet) %d))' % (' '.join(names), lets, depth)])
        form = head + body + ')'
        out.append(catching(form))
        f = '%sl%d' % (q, n)
        out.append('(define (%s) %s)' % (f, form))
        out += [catching('(%s)' % f), catching('(%s)' % f)]


def dotted_scene(r, q, out):
    dn = q + 'n'
    out.append('(define %s 0)' % dn)
    for n, form in enumerate(r.sample(DOTTED, r.randint(1, 4))):
        form = form.replace('DN', dn)
        out.append(catching(form))
        f = '%sb%d' % (q, n)
        out.append('(define (%s) %s)' % (f, form))
        out += [catching('(%s)' % f), catching('(%s)' % f)]
    out.append(catching(dn))


def block(seed):
    r = random.Random('forms-%d' % seed)
    if r.random() < 0.4:
        return []
    q = 'mfrm%d-' % r.randrange(10)
    out = []
    scenes = [specials_scene, let_star_scene, dotted_scene]
    for scene in r.sample(scenes, r.randint(1, 3)):
        scene(r, q, out)
    return out
