"""Shapes of the fused cells that read a vector element themselves: an
integer or float operation of a vector read and a constant or a variable,
abs of a read, a sum of a child and a read by a computed index, and a store
of an operation on a read of the stored vector; each through zv-optimize and
inside a counting do loop (where the index is proven in range), called with
good vectors and indices and with vectors of another kind, short vectors,
negative, large and non-integer indices. Float vectors, x and the constants
may be NaNs of either sign (the reader's -nan.0, and (- +nan.0), whose sign
is set): what zv-optimize gives, alone and for a loop of the expression
whose values are dropped (the loop gives the vector), is written with a NaN
inside a float vector, where its sign shows; a sum or product of two NaNs
gives the first one's."""

import random

READS = [
    '(+ (int-vector-ref v i) %s)', '(* (int-vector-ref v i) %s)', '(- (v i) %s)',
    '(quotient (int-vector-ref v i) %s)', '(abs (float-vector-ref v i))', '(+ (float-vector-ref v i) %s)',
    '(* x (float-vector-ref v 1 i))', '(+ (float-vector-ref v 0 i) x)', '(+ (abs x) (float-vector-ref v (+ i %s)))',
    '(* (float-vector-ref v i) %s)', '(+ x (float-vector-ref v i))', '(+ (float-vector-ref v i) (* (v 0) x))',
    '(float-vector-set! v i (+ (float-vector-ref v i) x))', '(float-vector-set! v i (* (float-vector-ref v i) x))',
    '(+ (+ (float-vector-ref v i) x) (* (v i) x))', '(* (+ x (float-vector-ref v i)) (* x (v i)))',
]
CONSTANTS = ['1', '2', '0', '-7', '1.5', '9223372036854775807', '+nan.0', '-nan.0', '(- +nan.0)']

VECTORS = ['(int-vector 1 -2 3 9223372036854775807)', '(float-vector 1.5 -2.5 -0.0 4.0)',
           '(float-vector +nan.0 (- +nan.0) +nan.0 (- +nan.0))', '(float-vector (- +nan.0) 2.5 +nan.0 -0.0)',
           "(make-float-vector '(2 4) -1.25)", '(int-vector 5)', '(vector 1 2 3)', '(byte-vector 1 2 3)',
           '(float-vector)', '"abc"', '2.5']
INDICES = ['0', '1', '3', '-1', '4', '1.5', "'a", '9223372036854775807']
XS = ['2.0', '-0.5', '+nan.0', '(- +nan.0)', '3', '1/2', "'x"]


def block(seed):
    r = random.Random('fusion-%d' % seed)
    if r.random() < 0.5:
        return []
    # a NaN written with its sign
    out = ['(define (fz-shown v) (if (#_real? v) (if (#_nan? v) (#_float-vector v) v) v))']
    for n in range(r.randint(1, 3)):
        e = r.choice(READS)
        if '%s' in e:
            e = e % r.choice(CONSTANTS)
        name = 'fz%d' % n
        end = r.choice(['(length v)', '(- (length v) 1)', '(+ (length v) 1)', 'n'])
        out.append('(define (%s v i x) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, e, e))
        out.append('(define (%s-loop v n x) (let ((acc (list))) (do ((i 0 (+ i 1))) ((>= i %s) (reverse acc)) '
                   '(set! acc (cons %s acc)))))' % (name, end, e))
        drop = '(do ((i 0 (+ i 1))) ((>= i %s) v) %s)' % (end, e)
        out.append('(define (%s-drop v n x) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, drop, drop))
        for _ in range(r.randint(3, 6)):
            v, i, x = r.choice(VECTORS), r.choice(INDICES), r.choice(XS)
            call = r.choice(['(fz-shown (%s %s %s %s))' % (name, v, i, x),
                             '(%s-loop %s %s %s)' % (name, v, r.choice(['2', '4', '0']), x),
                             '(list (%s-loop %s 2 %s) (%s-loop %s 2 %s))' % (name, v, x, name, v, x),
                             '(%s-drop %s %s %s)' % (name, v, r.choice(['2', '4']), x)])
            out.append('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)
    return out
