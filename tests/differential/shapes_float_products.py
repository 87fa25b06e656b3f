"""Shapes of the float cells that read two-index elements of a matrix and
multiply them, and of reads of a literal float vector: through zv-optimize
and inside counting do loops (one of which swaps the matrix for a smaller
one half way), called with good and bad matrices and indices. Matrices and
x may hold NaNs of either sign: what zv-optimize gives is written with a
NaN inside a float vector, where its sign shows; a sum or product of two
NaNs gives the first one's."""

import random

READS = [
    '(* (float-vector-ref m i j) (float-vector-ref m j i))',
    '(* (float-vector-ref m j i) (float-vector-ref m i i))',
    '(+ x (* (float-vector-ref m i j) (float-vector-ref m j i)))',
    '(float-vector-ref #r(1.5 -2.5 -0.0 4.0) i)',
    '(float-vector-ref #r(1.5 -2.5 -0.0 4.0) (+ i j))',
    '(* x (float-vector-ref #r(0.5 2.0 -3.0) i))',
    '(+ (float-vector-ref m i j) x)', '(* x (float-vector-ref m j i))',
    '(+ (* (float-vector-ref m i j) x) (* x (float-vector-ref m j i)))',
    '(* (+ x (float-vector-ref m 0 j)) (float-vector-ref m 1 i))',
]

# a matrix of NaNs of both signs: m[0,0] and m[1,1] positive, the others negative
NAN_MATRIX = ("(let ((m (make-float-vector '(2 2) +nan.0))) (float-vector-set! m 0 1 (- +nan.0)) "
              "(float-vector-set! m 1 0 (- +nan.0)) m)")

MATRICES = ["(make-float-vector '(2 2) 1.5)", "(make-float-vector '(3 2) -0.25)", "(make-float-vector '(2 3) 2.0)",
            NAN_MATRIX, "(make-float-vector '(2 2) (- +nan.0))", '(float-vector 1.0 2.0 3.0)', "(make-int-vector '(2 2) 3)", "(make-vector '(2 2) 1.0)",
            "(make-float-vector '(2 2 2) 1.0)", '2.5']
INDICES = ['0', '1', '2', '-1', '3', '1.5', "'a", '9223372036854775807']
XS = ['2.0', '-0.5', '+nan.0', '(- +nan.0)', '3', '1/2', "'x"]


def block(seed):
    r = random.Random('w3fl2-%d' % seed)
    if r.random() < 0.6:
        return []
    # a NaN written with its sign
    out = ['(define (wf-shown v) (if (#_real? v) (if (#_nan? v) (#_float-vector v) v) v))']
    for n in range(r.randint(1, 2)):
        e = r.choice(READS)
        name = 'wf%d' % n
        shrink = r.random() < 0.3
        out.append('(define (%s m i j x) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, e, e))
        out.append('(define (%s-loop m n j x) (let ((acc (list))) (do ((i 0 (+ i 1))) ((>= i n) (reverse acc)) '
                   '(set! acc (cons %s acc))%s)))'
                   % (name, e, " (if (= i 0) (set! m (make-float-vector '(1 1) 0.5)))" if shrink else ''))
        for _ in range(r.randint(3, 6)):
            # mostly good operands, so that the cells run as well as bail
            good = r.random() < 0.6
            m = r.choice(MATRICES[:5] if good else MATRICES)
            i = r.choice(INDICES[:2] if good else INDICES)
            j, x = r.choice(INDICES[:2] if good else INDICES[:4]), r.choice(XS[:4] if good else XS)
            call = r.choice(['(wf-shown (%s %s %s %s %s))' % (name, m, i, j, x),
                             '(%s-loop %s %s %s %s)' % (name, m, r.choice(['2', '3', '0']), j, x)])
            out.append('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)
    return out
