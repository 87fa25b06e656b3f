"""Small functions of named shapes for gen.py: the tail-call and recursion
shapes (if/cond/when/and/or/case/let around a self call), the if/when
shapes over and/or/type tests, fx shapes over a function's own parameters
(the first, second and third slot of its let) and over globals, lambda*
and macros, with-let, let-temporarily of settings and setters, implicit
references, named let*, string ports. Each is called with values of changing
type, from a function body too, with a built-in it uses rebound between
calls.

{L} stands for the function's own name. A self call always lowers its first
argument (n) by one under a guard on (< n 1) or (<= n 0), and n is a small
integer or a wrong type; - and < are never rebound.
"""
# (params, body)
TAIL = [
    ('(n a)', '(and (> n -5) (if (< n 1) a ({L} (- n 1) (cons n a))))'),
    ('(n a)', '(and (number? n) (or (< n 1) ({L} (- n 1) a)))'),
    ('(n a)', '(case (if (< n 1) 0 1) ((1) ({L} (- n 1) (+ a 1))) (else a))'),
    ('(n a)', '(cond ((>= n 1) ({L} (- n 1) (list a))) (else a))'),
    ('(n a)', '(cond ((< n 1) a) ((even? n) ({L} (- n 1) (* a 2))) (else (list a n)))'),
    ('(n a)', '(cond ((< n 1) a) ((even? n) ({L} (- n 1) (+ a 1))) (else ({L} (- n 1) (- a 1))))'),
    ('(n a)', '(cond ((< n 1) a) ((= n 100) (quote big)) (else ({L} (- n 1) (cons n a))))'),
    ('(n a)', '(cond ((< n 1) a) (else ({L} (- n 1) (+ a n))))'),
    ('(n a b)', '(if (>= n 1) ({L} (- n 1) b a) (list a b))'),
    ('(n a)', '(if (>= n 1) ({L} (- n 1) (cons 1 a)) a)'),
    ('(n a b)', '(if (< n 1) (list a b) (if (even? n) ({L} (- n 1) b a) ({L} (- n 1) a (+ b 1))))'),
    ('(n a)', '(if (< n 1) a (if (even? n) ({L} (- n 1) (cons 0 a)) (list a)))'),
    ('(n a b)', '(if (< n 1) (list a b) (if (even? n) ({L} (- n 1) b a) (list b)))'),
    ('(n a b)', '(if (< n 1) (list a b) (if (> n 100) n ({L} (- n 1) b (+ a 1))))'),
    ('(n a)', '(let ((m (- n 1))) (if (< n 1) a ({L} m (+ a m))))'),
    ('(n a b)', '(let ((m (- n 1))) (when (>= n 1) ({L} m b (+ a 1))))'),
    ('(n a)', '(or (< n 1) (> n 100) (and (number? a) (> n 0) ({L} (- n 1) (+ a 1))))'),
    ('(n a b)', '(or (< n 1) (and (number? a) (> n 0) ({L} (- n 1) b a)))'),
    ('(n a)', '(when (>= n 1) ({L} (- n 1) a))'),
    ('(n a b)', '(when (>= n 1) ({L} (- n 1) b a))'),
    ('(n a b)', '(if (< n 1) a (let ((c (+ b 1))) (if (> c 100) c ({L} (- n 1) c b))))'),
    ('(n a)', '(let loop ((n n) (a a)) (if (< n 1) a (loop (- n 1) (cons n a))))'),
]
REC = [
    ('(n)', '(cond ((< n 1) 0) ((= n 1) 1) (else (+ n ({L} (- n 1)))))'),
    ('(n)', '(cond ((< n 1) 0) ((= n 1) 1) (else (+ ({L} (- n 1)) ({L} (- n 2)))))'),
    ('(n a)', '(cond ((< n 1) a) ((= n 1) (list a)) (else (cons ({L} (- n 1) a) ({L} (- n 2) a))))'),
    ('(n a)', '(cond ((< n 1) a) ((= n 5) ({L} (- n 1) a)) (else (+ n ({L} (- n 1) a))))'),
    ('(n a)', '(cond ((< n 1) a) (else (cons n ({L} (- n 1) a))))'),
    ('(n)', '(cond ((< n 1) 0) (else (+ n ({L} (- n 1)))))'),
    ('(n)', '(if (< n 1) 0 (if (= n 1) 1 (+ ({L} (- n 1)) ({L} (- n 2)))))'),
    ('(n a)', '(if (< n 1) a (if (= n 1) a (list ({L} (- n 1) a) ({L} (- n 2) a))))'),
    ('(n a b)', '(if (< n 1) a (+ n ({L} (- n 1) b a)))'),
    ('(n)', '(if (< n 1) n (+ n ({L} (- n 1)) ({L} (- n 2))))'),
    ('(n)', '(if (< n 1) 1 (+ ({L} (- n 1)) ({L} (- n 2)) ({L} (- n 3))))'),
    ('(n)', '(if (>= n 1) (+ n ({L} (- n 1)) ({L} (- n 2))) n)'),
    ('(n a)', '(if (>= n 1) (cons n ({L} (- n 1) a)) a)'),
    ('(n)', '(if (>= n 1) (- ({L} (- n 1)) 1) 0)'),
    ('(n)', '(if (>= n 1) (+ ({L} (- n 1)) ({L} (- n 2))) 0)'),
]
# fx and if shapes over the parameters x y z (slots t, u, v) and globals
EXPR = [
    '(+ (car x) (car y))', '(cons x (cdr y))', '(cons (cons x y) z)', '(cons y x)', '(cons 1 x)', '(cons (car x) y)',
    '(if (pair? x) (car x) y)', '(if (not (pair? x)) y (cdr x))', '(if (not (= x 0)) y z)', '(if (not x) y z)',
    '(or (pair? x) (null? x))', '(or x y)', '(or (pair? x) (pair? y))', '(and (pair? x) (pair? y) (eq? (car x) (car y)))',
    '(eq? (car x) (quote a))', '(eq? (caar x) (quote a))', '(not (eq? x (quote a)))', '(not (eq? x y))', '(eq? x 1)',
    '(null? (cdr x))', '(null? (cddr x))', '(null? (cadr x))', '(pair? (cdr x))', '(pair? (cadr x))', '(pair? (cddr x))',
    '(symbol? (cadr x))', '(symbol? (car x))', '(not (symbol? x))', '(not (pair? x))', '(string? x)', '(vector? x)',
    '(null? y)', '(pair? z)', '(null? z)', '(pair? y)', '(not (pair? (car x)))', '(keyword? x)', '(proper-list? x)',
    '(memq (car x) (quote (a b c)))', '(memq x (quote (1 2)))', '(memq x y)', '(= (length x) 2)', '(< (length x) 3)',
    '(length x)', '(= x 0)', '(= 0 x)', '(= (+ x 1) y)', '(= (- x 1) 3)', '(= x y)', '(= x 1)', '(= x z)',
    '(+ (* x x) (* y y))', '(- (* x y) (* y z))', '(* (- x 1) (- y 1))', '(+ (* x y) z)', '(+ x (- y 1))', '(+ x 1.5)',
    '(- x 1.5)', '(* x 1.5)', '(* 2 x)', '(- x y)', '(+ x y)', '(+ y x)', '(* x y)', '(< x y)', '(< x 1.5)', '(< x z)',
    '(>= x 1)', '(>= x y)', '(> x 2)', '(> x y)', '(<= x 2)', '(<= x y)', '(< (- x 1) y)', '(> (+ x 1) y)',
    '(vector-ref z (vector-ref y 0))', '(>= x (vector-ref y 0))', '(* x (vector-ref y 1))', '(- (vector-ref y 0) x)',
    '(eq? x (vector-ref y 0))', '(vector-ref y (+ x 1))', '(vector-ref y x)', '(vector-ref z x)', '(vector-ref g2 x)',
    '(hash-table-ref g4 (car x))', '(hash-table-ref g4 x)', '(floor (sqrt x))', '(real-part x)', '(imag-part x)',
    '(number->string x y)', '(list x y z x)', '(vector x y z x)', '(max x y z x)', '(+ x y z 1)', '(list x y)',
    '(string-ref x (- (string-length x) 1))', '(char=? x #\\a)', '(inlet (quote a) x)', '(cadr x)', '(cddr x)', '(cdr z)',
    '(car y)', '(caddr x)', '(assq x y)', '(assoc x y)', '(member x y)', '(string=? x y)', '(string-append x y)',
    '(append x y)', '(list-ref x 1)', '(apply + x)', '(abs (- x y))', '(quotient x 2)', '(modulo x y)', '(not (null? x))',
    '(if (and (pair? x) (pair? y)) (car y) z)', '(if (and (> x 0) (< x 10) (even? x)) y z)', '(if (or (null? x) (null? y)) z x)',
    '(if (and (pair? x) (null? y)) 1 2)', '(if (or (pair? x) (pair? y)) 1)', '(if (and x y) z)', '(if (not (and x y)) z 0)',
    '(if (not (or x y)) z)', '(if (and (pair? x) (pair? y) (pair? z)) 3)', '(if (null? x) y)', '(if (not (pair? x)) y)',
    '(if (pair? x) y)', '(if x y)', '(if (car x) y z)', '(if (not (car x)) y)', '(when (and (pair? x) (pair? y)) (set! g0 x) y)',
    '(when (and (number? x) (number? y) (< x y)) (set! g0 y) x)', '(when (and x (pair? y)) z)', '(unless (pair? x) y)',
    '(let ((a (assq x y))) (and a (cdr a)))', '(let ((a (assq x (quote ((1 . 2) (a . b)))))) (if a (cdr a) z))',
    '(let ((a (* x 2))) (+ a y))', '(let ((a (car x)) (b (cdr x))) (list b a))', '(let* ((a x) (b (list a))) (cons b y))',
    '(case x ((1 2) (quote low)) ((3) y) (else z))', '(case x ((a) y) ((b c) z) (else (quote other)))',
    '(case (car x) ((1) y) (else z))', '(cond ((pair? x) (car x) (cdr x)) ((null? x) y z) (else z x))',
    '(cond ((null? x) y) ((pair? x) (car x)) (else 0))', '(cond ((assv x y) => cdr) (else z))',
    '(begin (set! g0 (cons x g0)) (length g0))', '(begin (set! x (- x 1)) x)', '(begin (set! y (cons x y)) y)',
    '(begin (hash-table-set! g4 1 (+ (or (hash-table-ref g4 1) 0) 1)) (hash-table-ref g4 1))',
    '(let ((h (make-hash-table))) (hash-table-set! h x (+ 1 (or (hash-table-ref h x) 0))) (hash-table-ref h x))',
    '(with-let (inlet (quote a) x (quote b) y) (list a b))', '(with-let (sublet (curlet) (quote w) 2) (+ x w))',
    '(let ((e (inlet (quote a) x))) (list (e (quote a)) (e (quote b))))', '(let ((e (inlet (quote a) 1))) (set! (e (quote a)) x) (e (quote a)))',
    '(let ((e (inlet (quote a) 1))) (let-set! e (quote a) y) (with-let e a))', '(with-baffle (list x y))',
    '(with-input-from-string "(1 2) 3" read)', '(with-output-to-string (lambda () (display x) (display y)))',
    '(call-with-output-string (lambda (p) (write x p)))', '(let ((p (open-input-string "(a b) 7"))) (list (read p) (read p) (read p)))',
    '(let-temporarily (((*zv* (quote print-length)) 2)) (object->string (list x y z 4 5)))',
    '(let ((v (vector 1 2))) (let-temporarily (((v 0) x)) (list (v 0) (vector-ref v 1))))',
    '(let-temporarily ((g0 x)) (list g0 y))', '((list x y z) 1)', '((vector (vector x y) z) 0 1)', '((list (list x y)) 0 1)',
    '(let ((v (vector (vector 1 2) 3))) (set! (v 0 1) x) v)', '(let ((v (vector 1 2 3))) (set! (v 2) y) v)',
    '(let ((l (list 1 2))) (set! (car l) x) (set! (cdr l) y) l)', '(let ((p (cons 1 2))) (set-car! p x) p)',
    '(let ((d (dilambda (lambda () x) (lambda (v) (set! x v))))) (set! (d) y) (d))',
    '(let* loop ((i 0) (j i)) (if (< i 2) (loop (+ i 1) (list j x)) j))',
    '(let loop () (if (pair? g0) (begin (set! g0 (cdr g0)) (loop)) y))', '(let loop ((i 0)) (if (< i 2) (loop (+ i 1)) (list i x)))',
    '(let ((it (make-iterator (list x y)))) (list (it) (iterate it) (it)))', '(string-position "b" x)',
    '(list (f* x) (f* x :b y) (f* :a y))', '(fm x y)', '(fbm (list x))', '(macroexpand (fm x y))', '(fm* x)',
    '(sq x)', '(add1 x)', '(sub1 x)', '(tv x)', '(both x)', '(sq (car x))', '(add1 (+ x 1))', '(tv (car x))',
    '(g x y z)', '(g (car x) y 1)', '(f* x y)', '(apply max x y)', '(procedure? x)', '(x y)', '((car x) y)', '(y 1)',
]
HELPERS = """(define* (f* a (b 2)) (list a b))
(define-macro (fm a b) `(list ,a ,b))
(define-macro* (fm* a (b 3)) `(list ,a ,b))
(define-bacro (fbm a) `(cons 0 ,a))
(define (sq a) (* a a))
(define (add1 a) (+ a 1))
(define (sub1 a) (- a 1))
(define tv-vec (vector 1 2 3))
(define (tv a) (vector-ref tv-vec a))
(define (both a) (and (pair? a) (null? (cdr a))))
(define (g a b c) (list c b a))"""
VALUES = ['0', '1', '2', '3', '-1', '2.5', '1/2', "'a", "'b", '"ab"', '#\\a', "'()", "'(1 2)", "'(a b)", "'((a . 1) (2 . b))",
          '(list (list 1) 2)', '(vector 1 2 3)', '#f', '#t', 'car', '(lambda (v) (list v))', '9223372036854775807', "'(1 2 3)",
          '(list 1 2 3)', "'(3 . 4)", ':key', '(vector 0 1)', '(hash-table 1 2)']
REBIND = {'car': ['#_cdr', '#_list'], 'cons': ['#_list', '#_vector'], '*': ['#_+', '#_list'], 'pair?': ['#_null?'],
          'null?': ['#_pair?'], 'vector-ref': ['#_list'], 'eq?': ['#_equal?', '(lambda (a b) #t)'], 'list': ['#_vector'],
          'not': ['#_null?'], 'memq': ['#_member'], 'cdr': ['#_car'], 'length': ['(lambda (x) 2)'], 'even?': ['#_odd?'],
          'max': ['#_min'], 'abs': ['#_-'], 'append': ['#_list'], 'assq': ['#_assv'], 'string-append': ['#_list']}


def scene(r, name, wrap):
    out = []
    y = r.random()
    if y < 0.45:
        params, body = r.choice(TAIL if y < 0.25 else REC)
        body = body.replace('{L}', name)
        n = len(params.split())

        def args():
            return ' '.join([r.choice(['0', '1', '3', '5', '8', '2.0', "'a"])] +
                            [r.choice(['0', '1', "'()", '2.5', "'a", '"s"']) for _ in range(n - 1)])
        deep = y < 0.25
    else:
        params, body = '(x y z)', r.choice(EXPR)
        args = lambda: ' '.join(r.choice(VALUES) for _ in range(3))
        deep = False
    if r.random() < 0.2 and y < 0.45:
        # the same function as an internal define
        out.append('(define (%s %s) (define (%s %s) %s) (%s %s))' % (
            name, params[1:-1], name, params[1:-1], body, name, params[1:-1]))
    else:
        out.append('(define (%s %s) %s)' % (name, params[1:-1], body))
    for _ in range(r.randint(1, 2)):
        out.append(wrap('(%s %s)' % (name, args())))
    a = args()
    out.append('(define (%s-twice) (list (%s %s) (%s %s)))' % (name, name, a, name, a))
    out.append(wrap('(%s-twice)' % name))
    used = [op for op in REBIND if '(%s ' % op in body]
    if used and r.random() < 0.5:
        op = r.choice(used)
        out.append('(set! %s %s)' % (op, r.choice(REBIND[op])))
        out.append(wrap('(%s %s)' % (name, args())))
        out.append(wrap('(%s-twice)' % name))
        out.append('(set! %s #_%s)' % (op, op))
    out.append(wrap('(%s %s)' % (name, args())))
    if deep:
        out.append(wrap('(%s %s)' % (name, ' '.join(['3000'] + ['0'] * (len(params.split()) - 1)))))
    return out
