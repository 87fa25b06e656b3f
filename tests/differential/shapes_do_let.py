"""Do loops whose steps, end test, result and body the do checker rewrites
to read the loop's variables (and the surrounding let's) from their slots,
for gen.py: several steppers, a stepper shadowing an outer name, a body that
sets a stepper, bodies of several forms, nested loops (run directly in a
running loop's let, or in a closure called from its body), loops without
variables, inits read from the surrounding let. Each function is called a few times with values of every
type, between calls the operators it uses are rebound, and errors are
reported. Every loop ends: counters step up by positive integers to a >=
test (an = test only against a bound the function makes a small integer).
The lines come from a random stream of their own.
"""
import random

BIG = 9223372036854775807

TEMPLATES = [
    # two steppers, an outer name read by a step
    "(let ((b 2) (c a)) (do ((i 0 (+ i 1)) (acc '() (cons (list i c) acc))) ((>= i n) (list acc b))))",
    # nested loops, the inner reading the outer stepper and outer names
    "(let ((s 0)) (do ((i 0 (+ i 1))) ((>= i n) s) (do ((j 0 (+ j 1))) ((>= j i)) (set! s (+ s a j)))))",
    # a stepper shadowing an outer name
    "(let ((i a) (m n)) (list (do ((i 0 (+ i 1))) ((>= i m) i)) i))",
    # a body that sets a stepper
    "(do ((i 0 (+ i 1)) (k a (- k 1))) ((>= i n) (list i k)) (if (> i 1) (set! i (+ i 1))))",
    # four steppers
    "(do ((p 0 (+ p 1)) (q a (+ q 1)) (r 1 (* r 2)) (s '() (cons p s))) ((>= p n) (list p q r s)))",
    # a one-form body, an = test against a small integer
    "(let ((m (if (and (integer? n) (< -1 n 9)) n 3))) (let ((v (make-vector m 0))) (do ((i 0 (+ i 1))) ((= i m) v) (vector-set! v i (+ i a)))))",
    # a two-form body with output
    "(let ((m n)) (do ((i 0 (+ i 1)) (k 10 (- k 1))) ((>= i m) k) (display i) (display a)))",
    # no variables, the test reading the surrounding let
    "(let ((k 0) (m n)) (do () ((>= k m) (list k a)) (set! k (+ k 1))))",
    # no body, one stepper, a result
    "(do ((i 0 (+ i 1))) ((>= i n) (+ i a)))",
    # inits from the surrounding let, a counting loop by 2
    "(let ((lo 0) (hi n) (w a)) (do ((i lo (+ i 2)) (t w (cons i t))) ((>= i hi) t)))",
    # a stepper whose value changes type
    "(do ((x a (if (integer? x) (* x 1.5) (+ x 1))) (i 0 (+ i 1))) ((>= i n) x))",
    # bodies of several forms, each reading the counter from its slot
    "(let ((m (if (and (integer? n) (< -1 n 9)) n 3))) (let ((v (make-vector (+ m 1) 0))) "
    "(do ((i 0 (+ i 1))) ((= i m) v) (vector-set! v i (+ i 1)) (vector-set! v (+ i 1) (- i a)))))",
    "(let ((acc '()) (s 0)) (do ((i 0 (+ i 1))) ((>= i n) (list s (reverse acc))) "
    "(set! acc (cons i acc)) (set! s (+ s i a)) (set! acc (cons (- i 1) acc))))",
    "(do ((i 0 (+ i 2))) ((>= i n) i) (display i) (display (+ i 1)) (display a))",
    "(let ((m (if (and (integer? n) (< -1 n 9)) n 3)) (acc '())) (do ((i m (- i 1))) ((< i 0) acc) "
    "(set! acc (cons (+ i a) acc)) (set! acc (cons (car acc) acc))))",
    "(let ((out '())) (do ((i 0 (+ i 1))) ((>= i n) (list i out)) (set! out (cons (+ i 1) out)) "
    "(if (> i 1) (set! i (+ i 1))) (if (eqv? i 1) (set! out (cons a out)))))",
    "(let ((out '())) (do ((i 0 (+ i 1))) ((>= i n) out) (let ((x (+ i 1))) (set! out (cons (+ x a) out))) "
    "(set! out (cons (- i 1) out))))",
    # a loop run directly in the let of a running loop, reading its counter
    "(let ((v (make-vector 12 0)) (m (if (and (integer? n) (< -1 n 6)) n 3))) (do ((i 0 (+ i 1))) ((= i m) v) "
    "(vector-set! v i a) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- i 1)))))",
    # the same in a body the optimizer leaves unmarked (the call/cc)
    "(call/cc (lambda (k) k)) (let ((v (make-vector 12 0)) (m (if (and (integer? n) (< -1 n 6)) n 3))) "
    "(do ((i 0 (+ i 1))) ((>= i m) v) (vector-set! v i a) (do ((j 0 (+ j 1))) ((= j 2)) "
    "(vector-set! v (+ i j) (+ i a)) (vector-set! v (+ i 6) (- i 1)))))",
    # an inner counter named as the running loop's
    "(let ((out '())) (do ((i 0 (+ i 1))) ((>= i n) out) (set! out (cons i out)) "
    "(do ((i 5 (+ i 1))) ((>= i 7)) (set! out (cons (+ i 1) out)) (set! out (cons (list i a) out)))))",
    # a closure called last in a running loop's body: its own loop in its own let
    "(let ((fill (lambda (v k i) (call/cc (lambda (c) c)) (do ((j 0 (+ j 1))) ((= j 2)) "
    "(vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- k 1)))))) "
    "(let ((v (make-vector 12 0)) (m (if (and (integer? n) (< -1 n 6)) n 3))) "
    "(do ((i 0 (+ i 1))) ((>= i m) v) (vector-set! v i a) (fill v a i))))",
]

NS = ['0', '1', '3', '5', '2.5', "'a", '#f', '7']
AS = ['0', '1', '-2', '1.5', "'a", str(BIG), "'()", '1/2']


def block(seed):
    r = random.Random('do-let-%s' % seed)
    if r.random() < 0.4:
        return []
    out = []
    for k in range(r.randint(2, 5)):
        name = 'dl%d' % k
        body = r.choice(TEMPLATES)
        out.append('(define (%s n a) %s)' % (name, body))
        for _ in range(r.randint(2, 4)):
            call = '(%s %s %s)' % (name, r.choice(NS), r.choice(AS))
            y = r.random()
            if y < 0.15:
                # an operator rebound globally between calls, to one that computes the same
                op = r.choice(['+', '-', '>=', '*', '='])
                out.append('(set! %s (lambda args (#_apply #_%s args)))' % (op, op))
                out.append('(catch #t (lambda () (#_write %s)) report) (#_newline)' % call)
                out.append('(set! %s #_%s)' % (op, op))
            elif y < 0.25:
                # the function's name rebound and restored
                out.append('(define keep-%s %s)' % (name, name))
                out.append('(set! %s (lambda (n a) (list n a)))' % name)
                out.append('(catch #t (lambda () (#_write %s)) report) (#_newline)' % call)
                out.append('(set! %s keep-%s)' % (name, name))
            else:
                out.append('(catch #t (lambda () (#_write %s)) report) (#_newline)' % call)
    return out
