"""Function ports and closed ports, for gen.py: input function ports whose
procedure returns several values (or one, or none) read by every input
operation, output function ports whose procedure returns several values
written by every output operation, and reads from ports closed before them
(string ports, function ports, the current input port).

Each operation sits in a place that receives its value (an argument, a
binding, a test, a loop's accumulator, a closure's argument), with the port
held by a global, a local or the call itself. Every case runs once at top
level and twice as the body of a function, and prints its value or its
error; the bytes the output procedures were handed are printed at the end.
"""
import random

# The input procedures; N is a named procedure that returns two values.
INPUT_PROCS = [
    '(lambda (req) (values #\\a #\\b))',
    '(lambda (req) (values 1 2))',
    '(lambda (req) (values #\\a #\\b #\\c))',
    '(lambda (req) (values))',
    '(lambda (req) (values #\\x))',
    '(lambda (req) (apply values (list #\\a 2)))',
    '(lambda (req) (if (eq? req (quote read-char)) (values #\\a #\\b) #\\c))',
    '(lambda (req) (if (eq? req (quote read)) (values 1 2) "line"))',
    '(lambda req (values (car req) 1))',
    '(lambda* (req) (values req req))',
    '(lambda (req) #\\q)',
    '(lambda (req) req)',
    'N',
]

INPUT_OPS = ['(read-char P)', '(read-line P)', '(peek-char P)', '(char-ready? P)', '(read P)',
             '(read-byte P)', '(read-string 2 P)', '(read-line P #t)']

# The output procedures, which record in G the bytes they get.
OUTPUT_PROCS = [
    '(lambda (c) (set! G (cons c G)) (values 1 2))',
    '(lambda (c) (set! G (cons c G)) (values))',
    '(lambda (c) (set! G (cons c G)) (values c c c))',
    '(lambda (c) (set! G (cons c G)) c)',
    '(lambda c (set! G (cons (car c) G)) (apply values c c))',
]

OUTPUT_OPS = ['(display "ab" P)', '(write-string "cd" P)', '(write (quote e) P)', '(write-char #\\f P)',
              '(newline P)', '(format P "x~A" 1)', '(write-byte 65 P)', '(write-string "ghij" P 1 3)',
              '(display 12 P)', '(write "q" P)']

# Reads from a port closed before them; O is the read with its port P.
CLOSED_READS = ['(read P)', '(read-char P)', '(read-line P)', '(peek-char P)', '(char-ready? P)',
                '(read-byte P)', '(read-string 1 P)']
CLOSED_PORTS = ['(open-input-string "(a b) c")', '(open-input-string "")',
                '(open-input-function (lambda (r) #\\a))', '(open-input-function (lambda (r) (values 1 2)))']
CLOSED_CURRENT = [
    '(with-input-from-string "(1 2)" (lambda () (close-input-port (current-input-port)) (read)))',
    '(with-input-from-string "xy" (lambda () (close-input-port (current-input-port)) (list (read))))',
    '(call-with-input-string "x" (lambda (p) (close-input-port p) (read p)))',
    '(call-with-input-string "x" (lambda (p) (close-input-port p) (let ((d (read p))) d)))',
]

# The places: X is the operation.
PLACES = ['X', '(list X)', '(list 0 X 3)', '(let ((r X)) r)', '(if X 1 2)', '(cons X (list))',
          '(vector X)', '(K2 X 1)', '(K2 0 X)', '(begin X 5)', '(map (lambda (i) X) (list 1 2))',
          '(do ((i 0 (+ i 1)) (acc () (cons X acc))) ((= i 2) acc))', '(let* ((a 1) (r X)) (list a r))',
          '(apply list (list X))', '(and X 1)', '(or (list X) 1)']


def block(seed):
    r = random.Random('ports-%d' % seed)
    if r.random() < 0.5:
        return []
    q = 'mport%d-' % r.randrange(10)
    got = q + 'got'
    out = ['(define %s ())' % got,
           '(define (%sk2 x y) (list (quote k2) x y))' % q,
           '(define (%sin r) (values r r))' % q]

    def place(x):
        return r.choice(PLACES).replace('X', x).replace('(K2 ', '(%sk2 ' % q)

    def port(kind):
        if kind == 'in':
            return '(open-input-function %s)' % r.choice(INPUT_PROCS).replace('N', q + 'in')
        return '(open-output-function %s)' % r.choice(OUTPUT_PROCS).replace('G', got)

    def case(n):
        """a body reading or writing through a port held by a global, a local or the call"""
        y = r.random()
        if y < 0.4:
            kind, op = 'in', r.choice(INPUT_OPS)
        elif y < 0.7:
            kind, op = 'out', r.choice(OUTPUT_OPS)
        elif y < 0.9:
            return place(r.choice(CLOSED_READS).replace(
                'P', '(let ((p %s)) (close-input-port p) p)' % r.choice(CLOSED_PORTS)))
        else:
            return place(r.choice(CLOSED_CURRENT))
        held = r.random()
        if held < 0.4:
            name = '%sp%d' % (q, n)
            out.append('(define %s %s)' % (name, port(kind)))
            return place(op.replace('P', name))
        if held < 0.8:
            return '(let ((p %s)) %s)' % (port(kind), place(op.replace('P', 'p')))
        return place(op.replace('P', port(kind)))

    def shown(expr):
        return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % expr)

    for n in range(r.randint(2, 6)):
        body = case(n)
        f = '%sf%d' % (q, n)
        out.append(shown(body))
        out.append('(define (%s) %s)' % (f, body))
        out += [shown('(%s)' % f), shown('(%s)' % f)]
    out.append('(#_write (#_reverse %s)) (#_newline)' % got)
    return out
