"""Shapes of the fused cells that read a vector element themselves: an
integer or float operation of a vector read and a constant or a variable,
abs of a read, and a sum of a child and a read by a computed index; each
through zv-optimize and inside a counting do loop (where the index is
proven in range), called with good vectors and indices and with vectors of
another kind, short vectors, negative, large and non-integer indices."""

import random

READS = [
    '(+ (int-vector-ref v i) %s)', '(* (int-vector-ref v i) %s)', '(- (v i) %s)',
    '(quotient (int-vector-ref v i) %s)', '(abs (float-vector-ref v i))', '(+ (float-vector-ref v i) %s)',
    '(* x (float-vector-ref v 1 i))', '(+ (float-vector-ref v 0 i) x)', '(+ (abs x) (float-vector-ref v (+ i %s)))',
]

VECTORS = ['(int-vector 1 -2 3 9223372036854775807)', '(float-vector 1.5 -2.5 -0.0 4.0)',
           "(make-float-vector '(2 4) -1.25)", '(int-vector 5)', '(vector 1 2 3)', '(byte-vector 1 2 3)',
           '(float-vector)', '"abc"', '2.5']
INDICES = ['0', '1', '3', '-1', '4', '1.5', "'a", '9223372036854775807']
XS = ['2.0', '-0.5', '3', '1/2', "'x"]


def block(seed):
    r = random.Random('fusion-%d' % seed)
    if r.random() < 0.5:
        return []
    out = []
    for n in range(r.randint(1, 3)):
        e = r.choice(READS)
        if '%s' in e:
            e = e % r.choice(['1', '2', '0', '-7', '1.5', '9223372036854775807'])
        name = 'fz%d' % n
        end = r.choice(['(length v)', '(- (length v) 1)', '(+ (length v) 1)', 'n'])
        out.append('(define (%s v i x) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, e, e))
        out.append('(define (%s-loop v n x) (let ((acc (list))) (do ((i 0 (+ i 1))) ((>= i %s) (reverse acc)) '
                   '(set! acc (cons %s acc)))))' % (name, end, e))
        for _ in range(r.randint(3, 6)):
            v, i, x = r.choice(VECTORS), r.choice(INDICES), r.choice(XS)
            call = r.choice(['(%s %s %s %s)' % (name, v, i, x), '(%s-loop %s %s %s)' % (name, v, r.choice(['2', '4', '0']), x),
                             '(list (%s-loop %s 2 %s) (%s-loop %s 2 %s))' % (name, v, x, name, v, x)])
            out.append('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)
    return out
