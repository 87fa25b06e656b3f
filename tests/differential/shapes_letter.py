"""Data-level shapes for gen.py: integer literals that are 64-bit patterns
(sixteen hexadecimal digits, 2^63 in radixes 2 and 8) read as constants and
through string->number, used by the arithmetic of function bodies; copy
between strings and the vector kinds, whose elements convert or are refused
by their position; and NaNs of both signs (the reader's +nan.0 and -nan.0,
(- +nan.0) and the machine's own from (- +inf.0 +inf.0)) through the
arithmetic of bodies and loops, where a result's sign shows wherever it is
printed.

Each scene defines a few functions and calls each twice (the second call
runs the operations the first one stored), writing every result or the
error's type and message.
"""
import random

# ---- 64-bit patterns ----

PATTERNS = ['#xffffffffffffffff', '#x8000000000000000', '#x-8000000000000000', '#x7fffffffffffffff',
            '#xfffffffffffffffe', '#x-ffffffffffffffff', '#b1' + '0' * 63, '#b-1' + '0' * 63, '#o1' + '0' * 21,
            '#x10000000000000000', '-9223372036854775808', '-09223372036854775808']
PATTERN_TEXTS = [('"ffffffffffffffff"', 16), ('"-ffffffffffffffff"', 16), ('"8000000000000000"', 16),
                 ('"00ffffffffffffffff"', 16), ('"10000000000000000"', 16), ('"8000000000000000/4"', 16),
                 ('"1' + '0' * 63 + '"', 2), ('"1' + '0' * 62 + '1"', 2), ('"1' + '0' * 21 + '"', 8),
                 ('"-1' + '0' * 21 + '"', 8), ('"9223372036854775808"', 10)]
# K is a pattern, a b numbers
PATTERN_BODIES = ['(+ a K)', '(- K a)', '(* K b)', '(logand K a)', '(logior K b)', '(logxor a K)', '(= K a)',
                  '(< a K)', '(max a K)', '(list K (+ K 1))', '(quotient K (+ b 2))', '(ash K -1)',
                  '(number->string K 16)', '(if (negative? K) (- a) a)', '(vector-ref (vector K a) 0)']

# ---- copy between kinds ----

SOURCES = ['"abc"', '"A z"', '(int-vector 97 98 99)', '(int-vector 65 256 -1)', '(vector #\\a #\\b #\\c)',
           '(vector 1 2 3)', '(vector 1 1/2 2.5)', "(vector 1 'x 3)", '(vector 0 255 256)', '(float-vector 1.5 -0.0 2.0)',
           '(byte-vector 65 66 67)', "(list 1 2 3)", '(list #\\x #\\y)']
DESTINATIONS = ['(make-string 3 #\\-)', '(make-string 2 #\\-)', '(make-int-vector 3 7)', '(make-float-vector 3 7.0)',
                '(make-byte-vector 3 7)', '(make-vector 3 #f)', '(make-vector 2 #f)', '(list 0 0 0)', '(make-string 0)']
COPY_FORMS = ['(copy s d)', '(copy s d 1)', '(copy s d 1 2)', '(let ((r (copy s d))) (list r d))',
              '(catch #t (lambda () (copy s d)) (lambda (type info) (list type d)))']

# ---- NaNs of both signs ----

NANS = ['+nan.0', '-nan.0', '(- +nan.0)', '(- +inf.0 +inf.0)', '(* 0.0 +inf.0)', '(- (- +inf.0 +inf.0))']
OTHERS = ['1.5', '-0.0', '2', '1/2', '-3.0']
# x y are reals (NaNs among them), n an integer
NAN_EXPRS = ['(- x)', '(- x 1.0)', '(- 1.0 x)', '(- 0 x)', '(- 0.0 x)', '(* -1 x)', '(* x -1.0)', '(+ x y)', '(+ y x)',
             '(- x y)', '(* x y)', '(* y x)', '(/ x y)', '(/ x 2)', '(abs x)', '(magnitude x)', '(max x y)',
             '(min y x)', '(+ x n)', '(* n x)', '(- (- x))', '(exact->inexact x)', '(* x x)', '(+ (* x y) 1.0)',
             '(- (* 2.0 x) y)', '(+ x y 1.0)', '(float-vector-ref (float-vector x y) 1)', '(car (list (- y)))',
             '(if (nan? x) (- x) x)', '(let ((z (- x))) (+ z 0.0))', '(complex 1.0 (- x))']
# E is the expression
NAN_CONTEXTS = ['E', '(list E)', '(vector E (- E))', '(number->string E)', '(object->string E)',
                '(let ((v (make-float-vector 2 0.0))) (float-vector-set! v 0 E) v)',
                '(let ((v (make-float-vector 3 0.0))) (do ((i 0 (+ i 1))) ((= i 3) v) (float-vector-set! v i E)))',
                '(do ((i 0 (+ i 1)) (acc 0.0 E)) ((= i 2) acc))',
                '(let loop ((i 0) (acc ())) (if (= i 2) acc (loop (+ i 1) (cons E acc))))',
                '(format #f "~A ~,2F" E E)']


def shown(call):
    """call, its value or its error written on a line of its own"""
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) (#_display " ") '
            '(#_write (#_apply #_format #f info)) (#_newline)))' % call)


def block(seed):
    r = random.Random('letter-%d' % seed)
    if r.random() < 0.4:
        return []
    q = 'ltr%d-' % r.randrange(10)
    out = []
    kinds = r.sample(['patterns', 'copies', 'nans', 'nans'], r.randint(1, 3))
    for k in range(r.randint(2, 4)):
        kind = kinds[k % len(kinds)]
        f = '%s%s%d' % (q, kind[0], k)
        if kind == 'patterns':
            if r.random() < 0.3:
                text, radix = r.choice(PATTERN_TEXTS)
                body = '(let ((K (string->number %s %d))) (if (number? K) %s K))' % (
                    text, radix, r.choice(PATTERN_BODIES))
            else:
                body = r.choice(PATTERN_BODIES).replace('K', r.choice(PATTERNS))
            out.append('(define (%s a b) %s)' % (f, body))
            args = ['%d %d' % (r.randint(-3, 3), r.randint(0, 5)) for _ in range(2)]
        elif kind == 'copies':
            out.append('(define (%s s d) %s)' % (f, r.choice(COPY_FORMS)))
            args = ['%s %s' % (r.choice(SOURCES), r.choice(DESTINATIONS)) for _ in range(2)]
        else:
            expr = r.choice(NAN_EXPRS)
            out.append('(define (%s x y n) %s)' % (f, r.choice(NAN_CONTEXTS).replace('E', expr)))
            args = ['%s %s %d' % (r.choice(NANS), r.choice(NANS + OTHERS), r.randint(0, 2)) for _ in range(2)]
        for a in args:
            # twice each: the second call runs what the first one stored
            out += [shown('(%s %s)' % (f, a)), shown('(%s %s)' % (f, a))]
    return out
