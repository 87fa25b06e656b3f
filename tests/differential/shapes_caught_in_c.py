"""Errors caught inside procedures that C code applies, for gen.py.

A procedure that a built-in or the evaluator applies from C (an open let's
method, a let's fallback, a hash table's equality or mapper, a vector's
typer, a setter, a function port's procedure, a dilambda's setter that
let-temporarily calls, a callee that an earlier operand rebinds) raises an
error that a catch inside it takes; the procedure goes on and its caller
gets its value. Continuations taken in a method are called from a method
applied inside it. Each scene is run at top level and by a function called
twice, with what it returns printed; the names of a scene start with the
block's prefix, so that the other blocks' lines stay what they were.
"""
import random

# Errors a catch takes, in a procedure whose argument is x; the handler's
# value is the last element of the catch.
RAISES = ['(car x)', '(vector-ref (vector 1) 5)', '(+ x (quote s))', "(error 'oops x)", '(undefined-name x)',
          '(string-ref "" 0)', '(apply car (list 1 2))', '(hash-table-ref 5 x)']
HANDLERS = ["(lambda (type info) type)", "(lambda args 'caught)", '(lambda (type info) 7)',
            '(lambda (type info) (length info))']


def safe(r, arg):
    return '(catch #t (lambda () %s) %s)' % (r.choice(RAISES).replace('x', arg), r.choice(HANDLERS))


# Scenes: (definitions, expression); S stands for a caught error of the
# argument named after it, Q for the block's prefix. A method's own error
# is not raised on its open let (car's method taking car of it would recur
# until the C stack runs out, at a depth that differs between builds).
SCENES = [
    ([], "(let ((e (openlet (inlet 'abs (lambda (x) (list 'm S:x)))))) (list (abs e) (abs e) 'after))"),
    ([], "(let ((e (openlet (inlet 'length (lambda (x) S:x))))) (+ 1 (length e)))"),
    ([], "(let ((e (openlet (inlet 'car (lambda (x) (list S:1 'in)))))) (list (car e) (cdr (list 1 (car e)))))"),
    ([], "(let ((e (openlet (inlet 'let-ref-fallback (lambda (e s) (list s S:s)))))) (list (e 'zz) (e 'yy)))"),
    ([], "(let ((e (openlet (inlet 'object->string (lambda args (format #f \"<~A>\" S:args)))))) "
         "(list (object->string e) 'after))"),
    ([], "(let ((h (make-hash-table 8 (cons (lambda (a b) S:a (= a b)) (lambda (x) 0))))) "
         "(hash-table-set! h 1 2) (hash-table-set! h 3 4) (list (h 1) (h 3) (h 5)))"),
    ([], "(let ((h (make-hash-table 8 (cons (lambda (a b) (= a b)) (lambda (x) S:x 0))))) "
         "(hash-table-set! h 1 2) (list (h 1) (h 2)))"),
    (['(define (Qint? x) S:x (integer? x))'],
     "(let ((v (make-vector 3 0 Qint?))) (vector-set! v 1 5) (list v 'after))"),
    ([], "(let ((e (let ((x 1)) (set! (setter 'x) (lambda (s v) S:v (* 2 v))) (curlet)))) "
         "(let-set! e 'x 4) (list (e 'x) (with-let e (let-temporarily ((x 3)) x)) (e 'x)))"),
    (['(define Qstore (vector 1))',
      '(define Qacc (dilambda (lambda () (vector-ref Qstore 0)) (lambda (v) S:v (vector-set! Qstore 0 v))))'],
     "(list (let-temporarily (((Qacc) 5)) (Qacc)) (Qacc))"),
    ([], "(let ((seen ())) (let ((p (open-output-function (lambda (c) (set! seen (cons S:c seen)))))) "
         "(write-char #\\a p) (display 12 p) seen))"),
    ([], "(let ((p (open-input-function (lambda (x) S:x #\\z)))) (list (read-char p) (read-char p)))"),
    (['(define Qcallee list)', '(define (Qcatching . args) (list (quote h) S:args))',
      '(define (Qcaller) (list 5 (let-set! (rootlet) (quote Qcallee) Qcatching) (Qcallee 1) (quote after)))'],
     "(begin (set! Qcallee list) (let ((v (Qcaller))) (list (car v) (caddr v) (cadddr v))))"),
    ([], "(let* ((k #f) (runs 0) (e (openlet (inlet 'car (lambda (x) (let ((r (call/cc (lambda (c) (set! k c) 1)))) "
         "(set! runs (+ runs 1)) (if (= runs 1) (list 'inner (cdr x)) (list 'done r)))) "
         "'cdr (lambda (x) (k (list S:2))))))) (list (car e) runs))"),
]


def fill(r, text):
    out = []
    i = 0
    while True:
        j = text.find('S:', i)
        if j < 0:
            out.append(text[i:])
            return ''.join(out)
        out.append(text[i:j])
        k = j + 2
        while k < len(text) and (text[k].isalnum() or text[k] in '-?'):
            k += 1
        out.append(safe(r, text[j + 2:k]))
        i = k


def block(seed):
    r = random.Random('caught-in-c-%d' % seed)
    if r.random() < 0.7:
        return []
    q = 'cinc%d-' % r.randrange(10)
    out = []
    for n, (defs, expr) in enumerate(r.sample(SCENES, r.randint(1, 4))):
        out += [fill(r, d).replace('Q', q) for d in defs]
        body = fill(r, expr).replace('Q', q)
        f = '%sscene%d' % (q, n)
        out.append('(define (%s) %s)' % (f, body))
        show = '(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_newline)))'
        out += [show % body, show % ('(%s)' % f), show % ('(%s)' % f)]
    return out
