"""Output to closed ports, ~A of objects with a format method, and halving,
for gen.py: output operations (newline, display, write, write-char,
write-string, format) on an output port closed before them, held by a let
that opened it (so its type is known), by a global or made in place, with
and without a port argument; format calls whose only directive is ~A on an
open let with its own format method, beside other control strings; and
(/ x 2), (/ x y) and (* x 1/2) on ratios whose denominators lie near 2^62,
even and odd numerators, reals, integers and complex numbers.

Each body is shown once at top level, then defined as a function and called
twice, so the optimized shapes run against the general ones.
"""
import random

CLOSED_OUTPUTS = ['(newline P)', '(display 1 P)', '(write "s" P)', '(write-char #\\a P)',
                  '(write-string "ab" P)', '(format P "x~A" 1)', '(format P "plain")',
                  '(write-byte 65 P)', '(display (list 1 2) P)']
HOLDERS = [
    '(let ((p (open-output-string))) (close-output-port p) X)',
    '(let ((p (open-output-string))) (display 0 p) (close-output-port p) (list (begin X)))',
    '(let* ((p (open-output-string)) (r (close-output-port p))) X)',
    'X',
]

FORMAT_OBJECTS = [
    '(openlet (inlet (quote format) (lambda (port ctl x) (display "<" port) (display ctl port) (display ">" port) 9)))',
    '(openlet (inlet (quote format) (lambda args (car args))))',
    '(openlet (inlet (quote x) 1))',
    '(list 1 2)',
    '12',
]
FORMAT_CALLS = ['(format #f "~A" O)', '(format #f "~a" O)', '(format #f "[~A]" O)', '(format #f "~S" O)',
                '(format #f "~A~A" O O)', '(list (format #f "~A" O) 1)', '(string-length (format #f "~A" O))']

HALVED = ['2/4611686018427387905', '3/4611686018427387904', '-2/4611686018427387907',
          '4611686018427387904/4611686018427387905', '1/2305843009213693952', '2/2305843009213693953',
          '6/4611686018427387903', '7', '-8', '1.5', '-0.0', '1+2i', '9223372036854775807', '1/3']
HALVINGS = ['(/ X 2)', '(/ X two)', '(* X 1/2)', '(list (/ X 2) (/ X two))', '(= (/ X 2) (/ X two))',
            '(let ((h (/ X 2))) (list h (exact? h)))', '(/ (/ X 2) 2)']


def block(seed):
    r = random.Random('output-halves-%d' % seed)
    if r.random() < 0.5:
        return []
    q = 'mohv%d-' % r.randrange(10)
    out = ['(define %stwo 2)' % q]

    def closed_output():
        op = r.choice(CLOSED_OUTPUTS)
        held = r.choice(HOLDERS)
        if held == 'X':
            g = '%sport%d' % (q, r.randrange(100))
            out.append('(define %s (let ((p (open-output-string))) (close-output-port p) p))' % g)
            return op.replace('P', g)
        return held.replace('X', op.replace('P', 'p'))

    def format_call():
        o = r.choice(FORMAT_OBJECTS)
        if r.random() < 0.5:
            g = '%sobj%d' % (q, r.randrange(100))
            out.append('(define %s %s)' % (g, o))
            o = g
        return r.choice(FORMAT_CALLS).replace('O', o)

    def halving():
        return r.choice(HALVINGS).replace('X', r.choice(HALVED)).replace('two', q + 'two')

    def shown(expr):
        return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % expr)

    for n in range(r.randint(2, 6)):
        body = r.choice([closed_output, format_call, halving])()
        f = '%sf%d' % (q, n)
        out.append(shown(body))
        out.append('(define (%s) %s)' % (f, body))
        out += [shown('(%s)' % f), shown('(%s)' % f)]
    return out
