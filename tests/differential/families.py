"""Scenes of the optimizer's families, for gen.py: each a few top-level forms
that define a function of one family's shape, call it with values of
changing type, at top level and from a function body (first and later
runs), rebind the built-ins it uses between calls and print every value or
error.

  do loops      one-form, two- and three-form bodies, two steppers, no body,
                step only, counting, fills and copies over every vector kind,
                list walks; the data built-ins (cons, list, car, ...) rebound
                between calls and from inside the body
  recursion     self tail calls and non-tail self recursion at top level,
                as an internal define, in letrec and named let, called from
                a lambda (map), with its name rebound between calls, at
                depth, and with the self call inside a let/when body
  closures      lambdas in map, for-each, sort!, member and assoc that fail
                (caught inside the function and outside), escape (call/cc,
                call-with-exit) or rebind; lambdas that call their parameter
                with a different procedure per element
  set!          (set! (v i) x) over vectors, typed vectors, strings, hash
                tables, lists and lets, with side effects in the index and
                the value
  cells         expressions compiled through zv-optimize, in lets of
                changing types
  errors        errors caught inside functions (catch in the body, around a
                loop, at depth), load and funclet under catch

Every scene ends quickly: loops count a counter the generator picked up to
a small end; the built-ins that end a loop or a recursion are rebound only
to wrappers that compute the same; recursion goes no deeper than a few
thousand calls. The scenes draw from their own random stream.
"""
import random

import templates
import typed

WRITE = '(catch #t (lambda () (#_write %s) (#_newline)) report)'


def wrap(call):
    return WRITE % call


def odd_value(r):
    return r.choice(['0', '1', '-1', '2.5', '1/2', "'a", '"str"', '#\\c', "'()", '#f', '(list 1 2)',
                     '(vector 1 2)', '9223372036854775807', '-9223372036854775808', '+nan.0', '-0.0'])


def small_n(r, hi=6):
    """an end for a loop that ends on >=: small numbers of any kind, and
    wrong types that fail at the first test"""
    y = r.random()
    if y < 0.7:
        return str(r.randint(0, hi))
    if y < 0.82:
        return r.choice(['2.0', '3.5', '5/2', '0.0', '-1'])
    return r.choice(["'a", '"s"', '#f', "'()", '(vector 1)'])


def exact_n(r, hi=6):
    """an end for a loop that ends on =, counting up from 0"""
    y = r.random()
    if y < 0.8:
        return str(r.randint(0, hi))
    if y < 0.9:
        return r.choice(['3.0', '0.0'])
    return r.choice(["'a", '"s"', '#f'])


def init_value(r):
    return r.choice(['0', '1', '0.0', '-1', "'()", '""', '1/3', '2.5', '9223372036854775806', "'a", '(list 0)'])


# data built-ins of a loop body or a recursion's result, and what they may
# be rebound to (same arity)
DATA2 = {
    'cons': ['#_list', '#_vector', '(lambda (a b) (#_list b a))', '#_+'],
    'list': ['#_cons', '#_vector', '#_+'],
    '+': ['#_*', '#_max', '#_list', '#_-'],
    '*': ['#_+', '#_list'],
    'max': ['#_min', '#_cons'],
    '-': ['#_+', '#_list'],
    'vector': ['#_list', '#_cons'],
    'append': ['#_list', '#_cons'],
}
DATA1 = {
    'car': ['#_cdr', '#_list', '(lambda (x) (#_quote c))'],
    'abs': ['#_-', '#_list', '#_length'],
    'list': ['#_vector', '(lambda args args)'],
    'vector': ['#_list'],
    'not': ['#_null?'],
    'length': ['#_vector?', '(lambda (x) 7)'],
    '-': ['#_abs', '#_list'],
}

VECS = [
    # make, ref, set, fill values
    ('(make-vector %d 0)', 'vector-ref', 'vector-set!', ['i', "'a", '(* i 2)', '(list i)', '2.5']),
    ('(make-int-vector %d 0)', 'int-vector-ref', 'int-vector-set!', ['i', '(* i 3)', '(- i)', '2.5', "'a"]),
    ('(make-float-vector %d 0.0)', 'float-vector-ref', 'float-vector-set!', ['(* i 1.5)', 'i', '(/ i 2)', "'a"]),
    ('(make-byte-vector %d 0)', 'byte-vector-ref', 'byte-vector-set!', ['i', '(* i 100)', '(+ i 250)', '-1']),
    ('(make-string %d #\\a)', 'string-ref', 'string-set!', ['#\\z', '(integer->char (+ 65 i))', '"b"', 'i']),
]

LISTS = ["'(1 2 3)", "(list 1 2 3 4 5)", "'()", "'(a b c)", "(list 1.5 -2 1/2)", "'(1 2 . 3)", "'((1 . 2) (3 . 4))",
         '5', '"abc"', "(make-list 12 2)", "(list (list 1) (list 2 3))", "'(3 1 2)"]


class Families:
    def __init__(self, seed):
        self.r = random.Random('families-%d' % seed)
        self.seed = seed
        self.n = 0
        self.helpers = False

    def name(self):
        self.n += 1
        return 'q%d' % self.n

    def chance(self, p):
        return self.r.random() < p

    def calls(self, name, argsf, out, rebind=(), twice=True):
        """name called a few times with argsf's arguments, from a function
        body too; between calls each of rebind [(op, values)] is rebound
        globally for one call and then restored."""
        r = self.r
        for _ in range(r.randint(1, 3)):
            out.append(wrap('(%s %s)' % (name, ' '.join(argsf(r)))))
        if twice:
            a = ' '.join(argsf(r))
            out.append('(define (%s-twice) (list (%s %s) (%s %s)))' % (name, name, a, name, a))
            out.append(wrap('(%s-twice)' % name))
        for op, vals in rebind:
            if not self.chance(0.7):
                continue
            out.append('(set! %s %s)' % (op, r.choice(vals)))
            out.append(wrap('(%s %s)' % (name, ' '.join(argsf(r)))))
            if twice and self.chance(0.6):
                out.append(wrap('(%s-twice)' % name))
            out.append('(set! %s #_%s)' % (op, op))
            out.append(wrap('(%s %s)' % (name, ' '.join(argsf(r)))))
        if twice and self.chance(0.5):
            out.append(wrap('(%s-twice)' % name))

    # ---- do loops ----
    def do_scene(self, out):
        r = self.r
        q = self.name()
        # + and - step the counters: never rebound to something else
        op = r.choice(['cons', 'list', '*', 'max', 'vector', 'append'])
        end = r.choice(['>=', '>=', '>', '='])
        nf = exact_n if end == '=' else small_n
        # a counter-rebinding wrapper for the control op, computing the same
        same_end = '(lambda (a b) (#_%s a b))' % end
        kind = r.choice(['one', 'two', 'three', 'rebinds', 'steppers', 'bodiless', 'steponly', 'counting', 'fill', 'copy',
                         'walk', 'walk2', 'setstep'])
        rebind = [(op, DATA2[op])]
        if kind in ('one', 'two', 'three'):
            extra = ['(set! cnt (+ cnt 1))', '(set! last (%s i acc))' % op, '(vector-set! log 0 i)',
                     '(if (= i 1) (set! acc (%s acc acc)))' % op, '(set! acc (%s acc i))' % op,
                     '(when (> i 2) (set! cnt (- cnt 1)))']
            k = {'one': 1, 'two': 2, 'three': 3}[kind]
            body = ['(set! acc (%s i acc))' % op] + r.sample(extra, k - 1)
            r.shuffle(body)
            res = r.choice(['acc', '(list acc cnt)', '(list acc cnt last (vector-ref log 0))'])
            loop = '(do ((i 0 (+ i 1))) ((%s i n) %s) %s)' % (end, res, ' '.join(body))
            text = '(let ((acc init) (cnt 0) (last #f) (log (vector #f))) %s)' % loop
            params = '(n init)'
            argsf = lambda r: [nf(r), init_value(r)]
        elif kind == 'rebinds':
            # the body rebinds the built-in it calls, on its second pass: to
            # another built-in (the compiled passes after it must call the new
            # one) or to a closure wrapping one
            val = r.choice(DATA2[op])
            if not val.startswith('(lambda') and self.chance(0.3):
                val = '(lambda args (#_apply %s args))' % val
            body = '(set! acc (%s i acc)) (if (= i 1) (set! %s %s))' % (op, op, val)
            if self.chance(0.5):
                body = '(if (= i 1) (set! %s %s)) (set! acc (%s i acc))' % (op, val, op)
            text = ('(dynamic-wind (lambda () #f) (lambda () (let ((acc init)) (do ((i 0 (+ i 1))) ((%s i n) acc) %s))) '
                    '(lambda () (set! %s #_%s)))' % (end, body, op, op))
            params = '(n init)'
            argsf = lambda r: [nf(r), init_value(r)]
        elif kind == 'steppers':
            text = '(do ((i 0 (+ i 1)) (acc init (%s i acc))) ((%s i n) acc) (set! n2 (+ n2 1)))' % (op, end)
            text = '(let ((n2 0)) %s)' % text
            if self.chance(0.5):
                text = '(do ((i 0 (+ i 1)) (acc init (%s i acc))) ((%s i n) (list acc i)))' % (op, end)
            params, argsf = '(n init)', lambda r: [nf(r), init_value(r)]
        elif kind == 'bodiless':
            text = '(do ((i 0 (+ i 1)) (j n (- j 1)) (acc init (%s acc j))) ((%s i n) (list i j acc)))' % (op, end)
            params, argsf = '(n init)', lambda r: [nf(r), init_value(r)]
        elif kind == 'steponly':
            text = r.choice(['(do ((i 0 (+ i 1))) ((%s i n)))' % end,
                             '(do ((i 0 (+ i 1))) ((%s i n) i))' % end,
                             '(do ((i 0 (+ i 1)) (k 0)) ((%s i n) (%s k init)))' % (end, op)])
            params, argsf = '(n init)', lambda r: [nf(r), init_value(r)]
        elif kind == 'counting':
            text = ('(let ((s init)) (do ((i lo (+ i 1))) ((%s i hi) (list i s)) (set! s (%s s i))))' % (end, op))
            params = '(lo hi init)'

            def argsf(r):
                lo = r.randint(-3, 4)
                hi = str(lo + r.randint(0, 5)) if end == '=' or self.chance(0.9) else small_n(r)
                return [str(lo), hi, init_value(r)]
        elif kind in ('fill', 'copy'):
            mk, ref, st, vals = r.choice(VECS)
            mk2, ref2, st2, _ = r.choice(VECS) if self.chance(0.3) else (mk, ref, st, vals)
            size = r.randint(0, 5)
            if kind == 'fill':
                val = r.choice(vals)
                body = '(%s v i %s)' % (st, val)
                if self.chance(0.4):
                    body += ' (set! last (%s v i))' % ref
                text = '(let ((last #f)) (do ((i 0 (+ i 1))) ((%s i n) (list v last)) %s))' % (end, body)
                params = '(v n)'
                argsf = lambda r: [mk % size if self.chance(0.85) else r.choice(['(vector 1 2)', '"ab"', "'(1 2)"]),
                                   str(r.choice([size, size, max(0, size - 1), size + 1])) if end != '=' or
                                   self.chance(0.9) else "'a"]
                rebind = [(st, ['#_list', '(lambda (v i x) (#_list i x))'])]
            else:
                body = '(%s b i (%s a i))' % (st2, ref)
                if self.chance(0.4):
                    body = '(%s b i (%s a (- n i 1)))' % (st2, ref)
                text = '(do ((i 0 (+ i 1))) ((%s i n) b) %s)' % (end, body)
                params = '(a b n)'
                argsf = lambda r: [mk % size, mk2 % r.choice([size, size, max(0, size - 1)]),
                                   str(r.choice([size, size, max(0, size - 1), size + 1]))]
                rebind = [(ref, ['#_list', '(lambda (v i) i)'])]
        elif kind == 'walk':
            op1 = r.choice(list(DATA1))
            text = '(do ((l l (cdr l)) (acc init (%s (%s (car l)) acc))) ((null? l) acc))' % (op, op1)
            if op1 == 'car':
                text = '(do ((l l (cdr l)) (acc init (%s (car l) acc))) ((null? l) acc))' % op
            params, argsf = '(l init)', lambda r: [r.choice(LISTS), init_value(r)]
            rebind = [(op, DATA2[op]), (op1, DATA1[op1])]
        elif kind == 'walk2':
            text = ('(let ((n 0) (acc init)) (do ((x l (cdr x))) ((not (pair? x)) (list n acc x)) '
                    '(set! n (+ n 1)) (set! acc (%s (car x) acc))))' % op)
            params, argsf = '(l init)', lambda r: [r.choice(LISTS), init_value(r)]
            rebind = [(op, DATA2[op]), ('car', DATA1['car'])]
        else:  # the body assigns the stepper
            text = '(do ((i 0 (+ i 1)) (acc init)) ((%s i n) (list i acc)) (set! acc (%s acc i)) (set! i (+ i %s)))' % (
                end if end != '=' else '>=', op, r.choice(['1', '0', '2']))
            params, argsf = '(n init)', lambda r: [small_n(r), init_value(r)]
        place = r.random()
        pl = params[1:-1]
        if place < 0.55:
            out.append('(define (%s %s) %s)' % (q, pl, text))
        elif place < 0.8:
            # the loop in an internal define
            out.append('(define (%s %s) (define (inner %s) %s) (inner %s))' % (q, pl, pl, text, pl))
        else:
            # the loop after a first form of the body
            out.append('(define (%s %s) (set! %s-runs (+ %s-runs 1)) %s)' % (q, pl, q, q, text))
            out.insert(len(out) - 1, '(define %s-runs 0)' % q)
        if self.chance(0.3):
            # the end test's operator wrapped (same values) between calls
            rebind.append(('+' if end == '=' else end, ['(lambda args (#_apply #_%s args))' % ('+' if end == '=' else end)]))
        if self.chance(0.25):
            # a data op rebound from inside the loop's body, on its third pass
            bop, vals = rebind[0]
            out.append(wrap('(let-temporarily ((%s %s)) (%s %s))' % (bop, r.choice(vals), q, ' '.join(argsf(r)))))
        self.calls(q, argsf, out, rebind)

    # ---- self recursion ----
    def rec_scene(self, out):
        r = self.r
        q = self.name()
        # - counts the recursion down: never rebound
        op = r.choice(['+', '*', 'cons', 'list', 'max'])
        lt = r.choice(['<', '<='])
        shape = r.choice(['tail', 'tail2', 'nontail', 'fib', 'walk', 'body'])
        # (params, body with %s for the function's own name, args)
        if shape == 'tail':
            params, body = '(n acc)', '(if (%s n 1) acc (%%s (- n 1) (%s acc n)))' % (lt, op)
            argsf = lambda r: [small_n(r, 8), init_value(r)]
        elif shape == 'tail2':
            params = '(n acc)'
            body = '(cond ((%s n 1) acc) (else (set! calls (+ calls 1)) (%%s (- n 1) (%s n acc))))' % (lt, op)
            argsf = lambda r: [small_n(r, 8), init_value(r)]
        elif shape == 'nontail':
            params, body = '(n)', '(if (%s n 1) %s (%s n (%%s (- n 1))))' % (lt, r.choice(['0', "'()", '1', 'n']), op)
            argsf = lambda r: [small_n(r, 10)]
        elif shape == 'fib':
            params, body = '(n)', '(if (< n 2) n (%s (%%s (- n 1)) (%%s (- n 2))))' % op
            argsf = lambda r: [small_n(r, 12)]
        elif shape == 'walk':
            params = '(l)'
            body = '(if (pair? l) (%s (car l) (%%s (cdr l))) %s)' % (op, r.choice(["'()", '0', 'l']))
            argsf = lambda r: [r.choice(LISTS)]
        else:
            # the self call inside a let or when body of several forms
            params = '(n acc)'
            body = r.choice([
                '(let ((m (- n 1))) (set! calls (+ calls 1)) (if (%s n 1) acc (%%s m (%s acc m))))' % (lt, op),
                '(when (> n 0) (set! calls (+ calls 1)) (set! acc (%s acc n)) (%%s (- n 1) acc))' % op,
                '(if (%s n 1) acc (let ((r (%%s (- n 1) acc))) (%s r n)))' % (lt, op)])
            if 'when' in body:
                body = '(if (<= n 0) acc %s)' % body
            argsf = lambda r: [small_n(r, 8), init_value(r)]
        deep = shape in ('tail', 'tail2') or (shape == 'body' and 'let ((r' not in body)
        place = r.choice(['top', 'internal', 'internal', 'letrec', 'lambda', 'rebound'])
        pl = params[1:-1]
        uses_calls = 'calls' in body
        if uses_calls:
            out.append('(define calls 0)')
        if place == 'top' or place == 'rebound' or place == 'lambda':
            out.append('(define (%s %s) %s)' % (q, pl, body.replace('%s', q)))
            target = q
        elif place == 'internal':
            out.append('(define (%s %s) (define (self %s) %s) (self %s))' % (q, pl, pl, body.replace('%s', 'self'), pl))
            target = q
        else:
            out.append('(define (%s %s) (letrec ((self (lambda %s %s))) (self %s)))'
                       % (q, pl, params, body.replace('%s', 'self'), pl))
            target = q
        rebind = [(op, DATA2[op])]
        if place == 'lambda':
            # called from a lambda in map, once per element, with changing types
            m = self.name()
            one = params == '(n)' or params == '(l)'
            call = '(%s x)' % q if one else '(%s x %s)' % (q, init_value(r))
            out.append('(define (%s l) (map (lambda (x) %s) l))' % (m, call))
            argl = lambda r: [r.choice(["'(1 2 3)", "(list 0 4 2.5)", "'(3 a)", "'()", "(list 5 5 5)"])
                              if one and params == '(n)' else
                              r.choice(["(list '(1 2) '(3))", "'((a) ())", "(list 1 2)"]) if one else
                              r.choice(["'(1 2 3)", "(list 0 4 2.5)", "'(3 a)"])]
            self.calls(m, argl, out, rebind)
            return
        self.calls(target, argsf, out, rebind)
        if place == 'rebound':
            keep = q + '-keep'
            out.append('(define %s %s)' % (keep, q))
            for _ in range(r.randint(1, 2)):
                out.append('(set! %s %s)' % (q, r.choice(['(lambda args 7)', '#_list',
                                                          '(lambda args (#_apply %s args))' % keep])))
                out.append(wrap('(%s %s)' % (keep, ' '.join(argsf(r)))))
                out.append('(set! %s %s)' % (q, keep))
            out.append(wrap('(%s %s)' % (q, ' '.join(argsf(r)))))
        if deep:
            # at depth: a long tail loop (no stack) or a deep non-tail one
            out.append(wrap('(let ((r (%s %s %s))) (if (pair? r) (length r) r))'
                            % (q, r.choice(['5000', '20000', '3000.0']), r.choice(['0', '0.0', "'()"]))))
        elif shape in ('nontail',):
            out.append(wrap('(%s %s)' % (q, r.choice(['500', '1000']))))
        if uses_calls:
            out.append(wrap('calls'))

    # ---- closures in the built-ins that take procedures ----
    def hof_scene(self, out):
        r = self.r
        q = self.name()
        hof = r.choice(['map', 'for-each', 'sort!', 'member', 'assoc'])
        what = r.choice(['fail', 'fail', 'escape', 'rebind', 'param'])
        inside = self.chance(0.5)   # catch inside the function, or around the call
        if hof in ('map', 'for-each'):
            acc_op = r.choice(['+', 'cons', 'list', 'max'])
            if what == 'fail':
                body = r.choice(['(set! acc (%s (car x) acc))' % acc_op, '(set! acc (%s (vector-ref v x) acc))' % acc_op,
                                 '(if (symbol? x) (error (quote bad-x) "bad ~A" x) (set! acc (%s x acc)))' % acc_op,
                                 '(set! acc (%s (+ x 1) acc))' % acc_op])
                lam = '(lambda (x) %s acc)' % body
            elif what == 'escape':
                form = r.choice(['call/cc', 'call-with-exit'])
                lam = '(lambda (x) (if (%s x) (k (list (quote out) x acc))) (set! acc (%s x acc)) acc)' % (
                    r.choice(['symbol?', 'negative?', 'string?', 'pair?']), acc_op)
            elif what == 'rebind':
                acc_op = r.choice(['cons', 'list', 'max'])
                lam = '(lambda (x) (set! %s %s) (set! acc (%s x acc)) acc)' % (
                    acc_op, r.choice(['#_list', '#_cons', '#_max', '(lambda (a b) (#_list b))']), acc_op)
            else:
                lam = '(lambda (f) (set! acc (%s (f %s) acc)) acc)' % (acc_op, r.choice(['2', '-3', "'(1 2)", '2.5']))
            call = '(%s %s l)' % (hof, lam)
            if what == 'escape':
                call = '(%s (lambda (k) %s))' % (form, call)
            init = r.choice(['0', "'()", '0.0'])
            text = '(let ((acc %s) (v (vector 1 2 3))) (list %s acc))' % (init, call)
            if what == 'rebind':
                text = ('(dynamic-wind (lambda () #f) (lambda () (let ((acc %s)) (list %s acc))) (lambda () (set! %s #_%s)))'
                        % (init, call, acc_op, acc_op))
            if what == 'param':
                lists = ['(list abs - list (lambda (x) (* x x)) car)', '(list car cdr length)',
                         '(list (lambda (x) x) vector)', '(list + - * max)', '(list abs 5 list)']
            else:
                lists = LISTS + ["'(1 2 a 3)", "'(0 1 2 5)", "'(1 -2 3)", "(list 1 \"s\" 2)"]
            argsf = lambda r: [r.choice(lists)]
        elif hof == 'sort!':
            lam = r.choice(['(lambda (a b) (< a b))', '(lambda (a b) (set! cnt (+ cnt 1)) (> a b))',
                            '(lambda (a b) (if (eq? a b) (k (quote same)) (< a b)))',
                            '(lambda (a b) (string<? a b))', '(lambda (a b) (< (car a) (car b)))'])
            text = '(let ((cnt 0) (c (copy l))) (list (sort! c %s) (> cnt -1)))' % lam
            if '(k ' in lam:
                text = '(call-with-exit (lambda (k) %s))' % text
            argsf = lambda r: [r.choice(["'(3 1 2)", "(list 5 1 4 1)", "'(1 a 2)", "(vector 3 1 2)", "'()",
                                         "(list \"b\" \"a\")", "(list '(2) '(1))", "(list 2.5 1/2 -1)"])]
        else:
            lam = r.choice(['(lambda (a b) (= a b))', '(lambda (a b) (set! cnt (+ cnt 1)) (equal? a b))',
                            '(lambda (a b) (if (symbol? b) (error (quote bad) "bad ~A" b) (< a b)))',
                            '(lambda (a b) (k (list a b)))', '(lambda (a b) (string=? a b))'])
            text = '(let ((cnt 0)) (list (%s key l %s) cnt))' % (hof, lam)
            if '(k ' in lam:
                text = '(call/cc (lambda (k) %s))' % text
            if hof == 'member':
                argsf = lambda r: [r.choice(['2', '"b"', '5', "'a"]),
                                   r.choice(["'(1 2 3)", "'(1 a 2)", "(list \"a\" \"b\")", "'()", "'(5 . 6)"])]
            else:
                argsf = lambda r: [r.choice(['2', '"b"', '5', "'a"]),
                                   r.choice(["'((1 . a) (2 . b))", "'((a . 1) (2 . x))", "(list (cons \"b\" 1))",
                                             "'()", "'((1) 2)"])]
        params = '(l)' if hof not in ('member', 'assoc') else '(key l)'
        if inside:
            handler = r.choice(['(lambda (t i) (list (quote caught) t))', 'report',
                                '(lambda (t i) (list t (apply format #f i)))'])
            text = '(catch #t (lambda () %s) %s)' % (text, handler)
        out.append('(define (%s %s) %s)' % (q, params[1:-1], text))
        rebind = []
        if hof in ('map', 'for-each'):
            rebind = [(hof, ['(lambda (f l) (#_%s f (#_reverse l)))' % hof])]
        self.calls(q, argsf, out, rebind)
        if not inside:
            out.append(wrap('(catch #t (lambda () (%s %s)) (lambda (t i) (list (quote outer) t)))'
                            % (q, ' '.join(argsf(r)))))

    # ---- generalized set! ----
    def set_scene(self, out):
        r = self.r
        q = self.name()
        target = r.choice([
            ('(vector 1 2 3)', ['0', '1', '2', '3', '-1', "'a"]),
            ('(int-vector 1 2 3)', ['0', '2', '3']),
            ('(float-vector 1.0 2.0)', ['0', '1', '2']),
            ('(byte-vector 1 2 3)', ['0', '2']),
            ('(make-string 3 #\\a)', ['0', '2', '3']),
            ('(hash-table 1 "one" "k" 2)', ['1', '"k"', '2', '#\\a']),
            ('(list 1 2 3)', ['0', '2', '3']),
            ("(inlet 'x 1 'y 2)", ["'x", "'y", "'z"]),
            ('(vector (vector 1 2) (vector 3 4))', ['0 1', '1 0', '2 0', '0 5']),
        ])
        make, idxs = target
        val = r.choice(['x', '(begin (set! k (+ k 1)) x)', '(begin (set! v (%s)) x)' % 'vector 9 9 9',
                        '(let ((old (v %s))) (list old x))' % idxs[0].split()[0],
                        '(if (number? x) (* x 2) (error (quote bad-x) "bad ~A" x))', '(begin (set! i k) x)',
                        '(f x)'])
        idx = r.choice(['i', '(begin (set! k (+ k 1)) i)', 'i'])
        two = ' ' in idxs[0]
        if two:
            idx = 'i j'
        params = '(v i j x)' if two else '(v i x)'
        text = '(let ((k 0) (f (lambda (y) (set! k (- k 10)) y))) (set! (v %s) %s) (list v k))' % (idx, val)
        out.append('(define (%s %s) %s)' % (q, params[1:-1], text))
        xs = {'(int-vector': ['5', '2.5', "'a", '9223372036854775807'],
              '(float-vector': ['1.5', '2', "'a", '1/2'],
              '(byte-vector': ['7', '256', '-1', '1.0'],
              '(make-string': ['#\\b', '"b"', '66'],
              }.get(make.split()[0], ['5', "'a", '"s"', '2.5', '(list 1)'])

        def argsf(r):
            i = r.choice(idxs)
            return [make if self.chance(0.9) else r.choice(['(vector 1 2 3)', '"abc"', "'(1 2)", '5'])] + i.split() + [
                r.choice(xs)]
        self.calls(q, argsf, out, [('vector-set!', ['#_list'])] if 'vector' in make else [])
        # at top level, on a global target
        g = self.name()
        out.append('(define %s %s)' % (g, make))
        i = r.choice(idxs)
        out.append(wrap('(begin (set! (%s %s) %s) %s)' % (g, i, r.choice(xs), g)))
        out.append(wrap('(let ((k 0)) (set! (%s %s) (begin (set! k 1) %s)) (list %s k))' % (g, i, r.choice(xs), g)))

    # ---- compiled cells through zv-optimize ----
    def cell_scene(self, out):
        r = self.r
        q = self.name()
        exprs = [
            '(+ (* a b) (- a 1))', '(- (* a a) b)', '(if (> a b) (list a) (cons b a))', '(and (< a b) (not (= a 0)))',
            '(or (= a b) (> a 3))', '(max (abs a) b)', '(let ((y (* a 2))) (+ y b))', '(* 1.5 (+ a b))',
            '(vector-set! v 0 (+ (vector-ref v 1) a))', '(float-vector-set! fv 0 (* 2.0 (float-vector-ref fv 1)))',
            '(int-vector-set! iv 1 (+ a (int-vector-ref iv 0)))', '(string-ref s a)', '(hash-table-ref h a)',
            '(begin (set! b (+ b a)) b)', '(when (> a 0) (set! b (* b 2)) b)', '(case a ((1) (quote one)) (else b))',
            '(cond ((> a 0) a) ((= a 0) b) (else (- a)))', '(do ((i 0 (+ i 1))) ((>= i 3) b) (set! b (+ b a)))',
            '(car (cdr l))', '(length l)', '(list (vector-ref v a) b)', '(floor (/ a 2))', '(sqrt (abs a))',
            '(char=? (string-ref s 0) #\\a)', '(string=? s "ab")', '(set! (v 1) a)', '(quotient a 2)',
            '(< 0 a 10)', '(exact->inexact a)', '(not (pair? l))', '(hash-table-set! h a b)',
            '(do ((i 0 (+ i 1))) ((= i 2) fv) (float-vector-set! fv i (+ a i)))',
        ]
        e = r.choice(exprs)
        text = ('(let ((b b) (v (vector 1 2 3)) (fv (float-vector 1.0 2.0)) (iv (int-vector 1 2)) (s "abc") '
                '(h (hash-table 1 2)) (l (list 1 2 3))) (let ((r (zv-optimize (#_list (quote %s))))) '
                '(list (if (eq? r #<undefined>) %s r) b v fv iv)))' % (e, e))
        out.append('(define (%s a b) %s)' % (q, text))
        val = lambda r: r.choice(['0', '1', '2', '-3', '2.5', '1/2', '9223372036854775807', "'x", '"s"', '0.0'])
        self.calls(q, lambda r: [val(r), val(r)], out, [('+', ['(lambda args (#_apply #_+ args))']),
                                                        ('*', ['#_+', '#_list']), ('vector-ref', ['#_list'])],
                   twice=self.chance(0.5))

    # ---- errors caught inside functions ----
    def catch_scene(self, out):
        r = self.r
        q = self.name()
        tag = r.choice(['#t', "'wrong-type-arg", "'out-of-range", "'bad-x", "'unbound-variable"])
        risky = r.choice(['(+ x 1)', '(vector-ref (vector 1 2) x)', '(car x)', '(string-ref "ab" x)',
                          '(if (symbol? x) (error (quote bad-x) "bad ~A" x) x)', '(do ((i 0 (+ i 1))) ((>= i 3) x) (car x))',
                          '(let loop ((n 3)) (if (= n 0) (car x) (+ 1 (loop (- n 1)))))', 'no-such-var'])
        handler = r.choice(['(lambda (t i) (list (quote caught) t))', '(lambda (t i) (list t (apply format #f i)))',
                            '(lambda args (car args))'])
        text = '(catch %s (lambda () %s) %s)' % (tag, risky, handler)
        if self.chance(0.3):
            text = '(list (quote before) %s (quote after))' % text
        if self.chance(0.3):
            text = '(catch #t (lambda () %s) (lambda (t i) (list (quote outer) t)))' % text
        out.append('(define (%s x) %s)' % (q, text))
        self.calls(q, lambda r: [odd_value(r)], out, [('car', DATA1['car'])])
        if self.chance(0.3):
            # load under catch: a missing file, and one that fails as it loads
            f = '"fam-%d-%s.scm"' % (self.seed, q)
            out.append('(call-with-output-file %s (lambda (p) (write (quote (define %s-loaded (car 5))) p)))' % (f, q))
            out.append(wrap('(catch #t (lambda () (load %s) (quote loaded)) (lambda (t i) (list (quote load) t)))' % f))
            out.append(wrap('(catch #t (lambda () (load "fam-missing.scm")) (lambda (t i) (list (quote load) t)))'))
        if self.chance(0.3):
            # funclet of a closure over a counter
            c = self.name()
            out.append('(define %s (let ((cnt 0)) (lambda (x) (set! cnt (+ cnt 1)) (list cnt x))))' % c)
            out.append(wrap('(list (%s 1) (%s (quote a)) ((funclet %s) (quote cnt)))' % (c, c, c)))
            out.append(wrap('(catch #t (lambda () (let-ref (funclet %s) (quote nope))) (lambda (t i) t))' % c))

    def typed_scene(self, out):
        out.extend(typed.scene(self.r, self.name(), wrap))

    def template_scene(self, out):
        if not self.helpers:
            self.helpers = True
            out.extend(templates.HELPERS.split('\n'))
        for _ in range(self.r.randint(1, 3)):
            out.extend(templates.scene(self.r, self.name(), wrap))

    SCENES = [(8, template_scene), (6, typed_scene), (5, do_scene), (4, rec_scene), (4, hof_scene), (2, set_scene), (2, cell_scene), (2, catch_scene)]

    def block(self, count):
        out = []
        total = sum(w for w, _ in self.SCENES)
        for _ in range(count):
            x = self.r.random() * total
            for w, f in self.SCENES:
                x -= w
                if x < 0:
                    f(self, out)
                    break
        return out


def block(seed, count=None):
    """The lines of a seed's scenes."""
    f = Families(seed)
    if count is None:
        count = f.r.randint(1, 3)
    return f.block(count)
