"""Shapes of string=? over a substring of a variable (the substring's bytes
compared where they lie) and of macro calls inside integer and float
expressions (compiled as their expansions): through zv-optimize and inside
counting do loops called twice, with strings and indices in and out of
range, values of other types, substrings kept in lists and variables while
the source string changes, and a macro rebound part way through a loop."""

import random

STRINGS = ['"hello world"', '"abab"', '""', '(make-string 5 #\\a)', "'sym", '(list 1 2)', '"a"']
TARGETS = ['"lo"', '"ab"', '""', '"a"', '"aa"', "'ab", '3']
INDICES = ['0', '1', '2', '-1', '4', '11', '1.5', "'a"]
ENDS = ['(+ i k)', '(+ i 1)', '(- i 1)', 'k', '(+ i k 9223372036854775807)', '5']

MACROS = ['(define-macro (wi1 a) `(+ ,a 1))', '(define-macro (wi2 a) `(* 2 ,a))',
          '(define-macro (wis . xs) `(+ ,@xs))', "(define-macro (wil a) (list '- a 3))",
          '(define-macro (wfx a) (set! wfx-count (+ wfx-count 1)) `(+ ,a 1))']
INT_EXPRS = ['(+ (wi1 i) k)', '(wi2 (wi1 i))', '(+ (wis i k 2) 1)', '(* (wil i) 2)', '(+ (wfx i) 1)',
             '(- (wi1 i) (wi2 k))']
FLOAT_EXPRS = ['(+ (wi1 x) 0.5)', '(* (wi2 x) x)', '(+ (wis x 1.5) x)']
XS = ['1.5', '-0.25', '2', '1/2', '"x"']


def write(call):
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
            '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)


def substring_block(r, out):
    for n in range(r.randint(1, 2)):
        e = r.choice(ENDS)
        name = 'sw%d' % n
        expr = '(string=? t (substring s i %s))' % e
        out.append('(define (%s s t i k) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, expr, expr))
        out.append('(define (%s-loop s t k) (let ((c 0) (n (- (string-length s) k))) (do ((i 0 (+ i 1))) '
                   '((> i n) c) (if (string=? t (substring s i %s)) (set! c (+ c 1))))))' % (name, e))
        out.append('(define (%s-kept s k) (let ((acc ()) (last #f) (n (- (string-length s) k))) '
                   '(do ((i 0 (+ i 1))) ((> i n)) (set! last (substring s i %s)) '
                   '(set! acc (cons (substring s i (+ i k)) acc)) '
                   '(if (string=? last (substring s i %s)) (set! acc (cons i acc)))) '
                   '(if (> (string-length s) 0) (string-set! s 0 #\\Z)) (list last acc s)))' % (name, e, e))
        for _ in range(r.randint(3, 6)):
            s, t, i, k = r.choice(STRINGS), r.choice(TARGETS), r.choice(INDICES), r.choice(['1', '2', '3', '0'])
            call = r.choice(['(%s %s %s %s %s)' % (name, s, t, i, k),
                             '(list (%s-loop %s %s %s) (%s-loop %s %s %s))' % (name, s, t, k, name, s, t, k),
                             '(list (%s-kept (string-copy %s) %s) (%s-kept (string-copy %s) %s))'
                             % (name, s, k, name, s, k)])
            out.append(write(call))


def macro_block(r, out):
    out.extend(MACROS)
    out.append('(define wfx-count 0)')
    for n in range(r.randint(1, 2)):
        name = 'mw%d' % n
        ie, fe = r.choice(INT_EXPRS), r.choice(FLOAT_EXPRS)
        out.append('(define (%s i k) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, ie, ie))
        out.append('(define (%s-f x) (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r)))'
                   % (name, fe, fe))
        out.append('(define (%s-loop k n) (let ((s 0)) (do ((i 0 (+ i 1))) ((= i n) s) (set! s (+ s %s)))))'
                   % (name, ie))
        out.append('(define (%s-vloop v k) (do ((i 0 (+ i 1))) ((= i (length v)) v) (int-vector-set! v i %s)))'
                   % (name, ie))
        out.append('(define (%s-rebind k) (let ((s 0) (saved wi1)) (do ((i 0 (+ i 1))) ((= i 4)) '
                   '(set! s (+ s (wi1 i) k)) (if (= i 1) (set! wi1 wi2))) (set! wi1 saved) s))' % name)
        for _ in range(r.randint(3, 6)):
            i, k = r.choice(['0', '5', '-3', '9223372036854775807', '1.5', '"a"']), r.choice(['1', '2', '0.5'])
            call = r.choice(['(%s %s %s)' % (name, i, k), '(%s-f %s)' % (name, r.choice(XS)),
                             '(list (%s-loop %s 5) (%s-loop %s 5) wfx-count)' % (name, k, name, k),
                             '(list (%s-vloop (make-int-vector 3) %s) (%s-vloop (make-int-vector 3) %s))'
                             % (name, k, name, k),
                             '(list (%s-rebind %s) (%s-rebind %s))' % (name, k, name, k)])
            out.append(write(call))


def block(seed):
    r = random.Random('w3sm-%d' % seed)
    if r.random() < 0.4:
        return []
    out = []
    if r.random() < 0.6:
        substring_block(r, out)
    if r.random() < 0.6:
        macro_block(r, out)
    return out
