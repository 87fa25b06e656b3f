"""Shapes of the element stores whose value folds into the store's cell (an
element read, a one-argument call of a constant or of a computed argument)
and of the stores called directly (vector-set! of a variable or of a
computed value, string-set! in a counting loop, list-set! by a computed
index), as calls and as set! of an element: each through zv-optimize, in a
counting do loop (where the index is proven in range, and a read at the
counter makes a copy), and with a name of the value rebound, over targets
and sources of every kind, short ones, and bad indices and values."""

import random

STORES = [
    '(vector-set! v i x)', '(vector-set! v i (car l))', '(string-set! v i (car l))',
    '(vector-set! v i (vector-ref w j))', '(string-set! v i (string-ref w j))', '(list-set! v i (list-ref w j))',
    '(vector-set! v i (w j))', '(vector-set! v i (string->symbol "q"))', '(vector-set! v i (car (cdr (cdr l))))',
    '(list-set! v (+ i 1) x)', '(set! (v i) (vector-ref w j))', '(set! (v i) (car (cdr (cdr l))))',
    '(set! (v i) (string->symbol "q"))', '(set! (v i) x)', '(set! (v (+ i 1)) x)',
]

TARGETS = ['(make-vector 4 0)', '(vector 1 2)', '(make-string 4 #\\a)', '(list 1 2 3 4)', '(int-vector 1 2 3 4)',
           "(hash-table 'a 1)", '(immutable! (vector 1 2 3 4))', '(make-vector 4 0 integer?)', '(float-vector 1 2 3 4)',
           '(byte-vector 1 2 3 4)', '(make-vector 0 0)']
SOURCES = ["(vector 'a 'b 'c 'd)", '"wxyz"', '(list #\\p #\\q #\\r #\\s)', '(int-vector 5 6 7 8)', '(vector 1)', '12',
           '(float-vector 0.5 1.5 2.5 3.5)']
LISTS = ['(list #\\b #\\c #\\d)', '(list 1 2 3)', '(list 1 2)', '(list 1 2 1.5)', '(vector 1 2 3)']
XS = ["'x", '#\\z', '5', '1.5', '300', '-1']
INDICES = ['0', '1', '3', '4', '-1', '1.5', "'a"]
ENDS = ['0', '2', '4', '5']


def block(seed):
    r = random.Random('w3set-%d' % seed)
    if r.random() < 0.5:
        return []
    out = []
    for n in range(r.randint(1, 3)):
        e = r.choice(STORES)
        if r.random() < 0.3:
            e = e.replace(' j)', ' i)')  # a read at the store's index: a copy in a loop
        name = 'ws%d' % n
        rebind = r.choice(['car', 'vector-ref', 'string->symbol', 'list-ref', 'vector-set!'])
        out.append('(define (%s v i w j l x) (let ((r (zv-optimize (#_list (quote %s))))) '
                   '(list (if (eq? r #<undefined>) %s r) v)))' % (name, e, e))
        out.append('(define (%s-loop v w j l x n) (do ((i 0 (+ i 1))) ((>= i n) v) %s))' % (name, e))
        out.append('(define (%s-rebound v i w j l x) (let ((%s (lambda args (quote r)))) %s v))' % (name, rebind, e))
        for _ in range(r.randint(3, 6)):
            v, w, l, x = r.choice(TARGETS), r.choice(SOURCES), r.choice(LISTS), r.choice(XS)
            i, j = r.choice(INDICES), r.choice(INDICES)
            call = r.choice([
                '(%s %s %s %s %s %s %s)' % (name, v, i, w, j, l, x),
                '(%s-loop %s %s %s %s %s %s)' % (name, v, w, r.choice(['0', '1', '2']), l, x, r.choice(ENDS)),
                # the loop run again over a shorter or another kind of target
                '(list (%s-loop %s %s 1 %s %s 4) (%s-loop %s %s 1 %s %s 4))' % (name, v, w, l, x, name,
                                                                                r.choice(TARGETS), w, l, x),
                '(%s-rebound %s %s %s %s %s %s)' % (name, v, i, w, j, l, x)])
            out.append('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)
    return out
