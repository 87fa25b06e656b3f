"""Typed bodies for gen.py: do loops whose bodies are random statements over
integers, reals, booleans and objects (the shapes the compiled cells take),
run in a function with vectors of every kind, called with values of
changing type and with the built-ins the body uses rebound between calls;
the same statements also go through zv-optimize.

The loop's counter i steps by (+ i 1) up to an end (= or >=) that is an
integer from 0 to 5, 2.0 or a symbol (an error at the first test), and no
statement assigns i, + or >=; the vectors have 6 elements, so the indices
the statements use (i, i + 1, 5 - i, 0, 1, 2) stay in range.
"""
import random

INDEX = ['i', '(+ i 1)', '(- 5 i)', '0', '1', '2', 'j']


class Typed:
    def __init__(self, r):
        self.r = r

    def pick(self, seq):
        return self.r.choice(seq)

    def i(self, d):
        r = self.r
        if d <= 0 or r.random() < 0.3:
            return self.pick(['i', 'j', 'k', '0', '1', '2', '-3', '(vector-length v)', '(int-vector-ref iv %s)' % self.pick(INDEX),
                              '(byte-vector-ref bv %s)' % self.pick(INDEX), '(string-length s)', '(length l)',
                              '(char->integer c)', '(car l)', '(vector-ref v %s)' % self.pick(INDEX)])
        op = self.pick(['+', '-', '*', '+', 'abs', 'quotient', 'remainder', 'modulo', 'max', 'min', 'logand',
                        'logior', '-1', 'ash', 'round'])
        if op in ('abs', 'round'):
            return '(%s %s)' % (op, self.i(d - 1))
        if op == '-1':
            return '(- %s)' % self.i(d - 1)
        if op in ('quotient', 'remainder', 'modulo'):
            return '(%s %s %s)' % (op, self.i(d - 1), self.pick(['2', '3', '-7', 'k', '(+ i 1)']))
        if op == 'ash':
            return '(ash %s %s)' % (self.i(d - 1), self.pick(['1', '-1', '2']))
        n = r.choice([2, 2, 2, 3, 4]) if op in ('+', '*', '-', 'max', 'min') else 2
        return '(%s %s)' % (op, ' '.join(self.i(d - 1) for _ in range(n)))

    def d(self, d):
        r = self.r
        if d <= 0 or r.random() < 0.3:
            return self.pick(['x', '1.5', '-0.5', '2.0', '(float-vector-ref fv %s)' % self.pick(INDEX),
                              '(exact->inexact i)', 'x', '(* 1.0 j)'])
        op = self.pick(['+', '-', '*', '/', 'abs', 'sqrt', 'sin', 'cos', 'max', 'min', '+', '*', 'floor', '-1'])
        if op in ('abs', 'sin', 'cos', 'floor'):
            return '(%s %s)' % (op, self.d(d - 1))
        if op == 'sqrt':
            return '(sqrt (abs %s))' % self.d(d - 1)
        if op == '-1':
            return '(- %s)' % self.d(d - 1)
        n = r.choice([2, 2, 2, 3, 4])
        return '(%s %s)' % (op, ' '.join(self.d(d - 1) if r.random() < 0.8 else self.i(d - 1) for _ in range(n)))

    def b(self, d):
        r = self.r
        y = r.random()
        if d <= 0 or y < 0.45:
            cmp = self.pick(['<', '>', '=', '<=', '>='])
            return self.pick(['(%s %s %s)' % (cmp, self.i(d - 1), self.i(d - 1)),
                              '(%s %s %s)' % (cmp, self.d(d - 1), self.d(d - 1)),
                              '(%s %s)' % (self.pick(['zero?', 'even?', 'odd?', 'positive?', 'negative?']), self.i(d - 1)),
                              '(%s %s)' % (self.pick(['pair?', 'null?', 'integer?', 'real?', 'string?', 'vector?', 'symbol?']),
                                           self.p(d - 1)),
                              '(char=? c %s)' % self.pick(['#\\a', '#\\b', '(string-ref s %s)' % self.pick(INDEX)]),
                              '(char<? c #\\c)', '(eq? %s %s)' % (self.p(d - 1), self.pick(["'a", 'p', '(car l)'])),
                              '(equal? %s %s)' % (self.p(d - 1), self.p(d - 1)), '(string=? s "aaaaaa")',
                              '(memq %s (quote (1 2 a)))' % self.p(d - 1), '(%s x 1.0)' % cmp, '(%s i %s)' % (cmp, self.i(0))])
        if y < 0.7:
            return '(%s %s)' % (self.pick(['and', 'or']), ' '.join(self.b(d - 1) for _ in range(r.choice([2, 2, 3]))))
        return '(not %s)' % self.b(d - 1)

    def p(self, d):
        r = self.r
        if d <= 0 or r.random() < 0.35:
            return self.pick(['p', "'a", "'(1 2)", '(car l)', '(cdr l)', '(cadr l)', '(vector-ref v %s)' % self.pick(INDEX),
                              '(hash-table-ref h %s)' % self.pick(INDEX), '(string-ref s %s)' % self.pick(INDEX), 'acc',
                              '(list-ref l %s)' % self.pick(INDEX[3:6])])
        y = r.random()
        if y < 0.2:
            return '(cons %s %s)' % (self.p(d - 1), self.pick(['acc', 'l', "'()"]))
        if y < 0.35:
            return '(list %s)' % ' '.join(self.pick([self.i, self.d, self.p])(d - 1) for _ in range(r.randint(1, 3)))
        if y < 0.45:
            return '(vector %s %s)' % (self.i(d - 1), self.p(d - 1))
        if y < 0.6:
            return '(if %s %s %s)' % (self.b(d - 1), self.p(d - 1), self.p(d - 1))
        if y < 0.7:
            return self.i(d)
        if y < 0.8:
            return self.d(d)
        if y < 0.9:
            return '(%s %s)' % (self.pick(['car', 'cdr', 'length', 'reverse']), self.pick(['l', 'acc']))
        return '(assq %s (quote ((a . 1) (1 . 2))))' % self.p(d - 1)

    def stmt(self, d):
        r = self.r
        y = r.random()
        if y < 0.1:
            return '(set! k %s)' % self.i(d)
        if y < 0.2:
            return '(set! x %s)' % self.d(d)
        if y < 0.27:
            return '(set! acc (cons %s acc))' % self.p(d - 1)
        if y < 0.33:
            return '(set! p %s)' % self.p(d)
        if y < 0.4:
            return '(vector-set! v %s %s)' % (self.pick(INDEX), self.p(d - 1))
        if y < 0.47:
            return '(float-vector-set! fv %s %s)' % (self.pick(INDEX), self.d(d - 1))
        if y < 0.53:
            return '(int-vector-set! iv %s %s)' % (self.pick(INDEX), self.i(d - 1))
        if y < 0.56:
            return '(byte-vector-set! bv %s %s)' % (self.pick(INDEX), self.pick(['i', '(+ i 250)', '7', 'k']))
        if y < 0.6:
            return '(string-set! s %s %s)' % (self.pick(INDEX), self.pick(['c', '#\\z', '(integer->char (+ 65 i))']))
        if y < 0.64:
            return '(hash-table-set! h %s %s)' % (self.pick(INDEX), self.p(d - 1))
        if y < 0.67:
            # never l itself: a cyclic l would make length and equal? loop
            return '(%s l %s)' % (self.pick(['set-car!', 'set-cdr!']), self.pick(['(list i)', "(cdr l)", 'i', "'a"]))
        if y < 0.7:
            return '(set! (%s %s) %s)' % (self.pick(['v', 'fv', 'iv', 'l']), self.pick(INDEX), self.pick([self.i, self.d])(d - 1))
        if d <= 0:
            return '(set! k (+ k 1))'
        if y < 0.78:
            return '(if %s %s %s)' % (self.b(d - 1), self.stmt(d - 1), self.stmt(d - 1))
        if y < 0.84:
            return '(%s %s %s %s)' % (self.pick(['when', 'unless']), self.b(d - 1), self.stmt(d - 1), self.stmt(d - 1))
        if y < 0.88:
            return '(cond (%s %s) (%s %s) (else %s))' % (self.b(d - 1), self.stmt(d - 1), self.b(d - 1),
                                                       self.stmt(d - 1), self.stmt(d - 1))
        if y < 0.91:
            return '(case %s ((0 1) %s) ((2) %s) (else %s))' % (self.i(d - 1), self.stmt(d - 1), self.stmt(d - 1),
                                                                 self.stmt(d - 1))
        if y < 0.95:
            return '(let ((y %s)) %s (set! x (+ x y)))' % (self.d(d - 1), self.stmt(d - 1))
        return '(begin %s %s)' % (self.stmt(d - 1), self.stmt(d - 1))


SETUP = ("(k 0) (x x0) (p #f) (acc '()) (v (vector 1 2 3 4 5 6)) (fv (float-vector 1.0 2.0 3.0 4.0 5.0 6.0)) "
         "(iv (int-vector 1 2 3 4 5 6)) (bv (byte-vector 1 2 3 4 5 6)) (s (make-string 6 #\\a)) (h (make-hash-table)) "
         "(l (list 1 2 3 4 5 6)) (c #\\b)")
RESULT = '(list k x p acc v fv iv bv s l)'
REBIND = ['*', '-', 'vector-set!', 'car', 'cons', 'float-vector-ref', 'abs', 'max', 'int-vector-set!', 'list',
          'string-set!', 'zero?', 'not', 'cdr', 'float-vector-set!']
REBIND_TO = ['#_list', '(lambda args 1)', '#_max', '#_vector', '(lambda args (#_car args))']


def scene(r, name, wrap):
    """lines: a function whose do loop runs typed statements, its calls"""
    t = Typed(r)
    body = ' '.join(t.stmt(r.randint(1, 3)) for _ in range(r.choice([1, 1, 2, 2, 3])))
    steppers = '(i 0 (+ i 1))' + r.choice(['', ' (j 5 (- j 1))', ' (j 0 i)', ' (j 1)'])
    if 'j' in body and ' (j ' not in steppers:
        steppers += ' (j 2)'
    loop = '(do (%s) ((%s i n) %s) %s)' % (steppers, r.choice(['>=', '=']), RESULT, body)
    out = []
    if r.random() < 0.2:
        # the same statements through zv-optimize, once, outside a loop
        loop = ('(let ((i 1) (j 2)) (let ((r (zv-optimize (#_list (quote (begin %s)))))) (if (eq? r #<undefined>) (begin %s)) %s))'
                % (body, body, RESULT))
    out.append('(define (%s n x0) (let (%s) %s))' % (name, SETUP, loop))
    args = lambda: '%s %s' % (r.choice(['0', '1', '3', '5', '5', '2.0', "'a"]),
                              r.choice(['1.5', '1.5', '2', '-0.5', '1/2', "'a", '0.0']))
    out.append(wrap('(%s %s)' % (name, args())))
    a = args()
    out.append('(define (%s-twice) (list (%s %s) (%s %s)))' % (name, name, a, name, a))
    out.append(wrap('(%s-twice)' % name))
    used = [op for op in REBIND if ('(%s ' % op) in body]
    if used and r.random() < 0.6:
        op = r.choice(used)
        out.append('(set! %s %s)' % (op, r.choice(REBIND_TO)))
        out.append(wrap('(%s %s)' % (name, args())))
        out.append(wrap('(%s-twice)' % name))
        out.append('(set! %s #_%s)' % (op, op))
    out.append(wrap('(%s %s)' % (name, args())))
    return out
