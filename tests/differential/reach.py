"""Scenes of the shapes the other generators draw too rarely or never, for
gen.py: lambda* calls of every arity and keyword form, anonymous macros and
the definers of bacros and expansions, tail calls through case/cond/and/or,
if over and/or/type tests, typed cells compiled through zv-optimize with
floats and integers first and other types after, string ports, implicit
indexing, dilambda setters and let-temporarily of setters.

Each scene is called first with values of one type, so that its fast path is
chosen and (for the cells) compiled, then with values of other types and with
a built-in it uses rebound, so that the fast path has to give up. The scenes
are taken in turn by seed (seed modulo their number) so that a few hundred
programs hold every one; a second is drawn at random.

A scene is Scheme text: {q} is a prefix for its names, and a line that
starts with = is an expression whose value or error is printed.
"""
import random

WRITE = '(catch #t (lambda () (#_write %s) (#_newline)) report)'

SCENES = [
    # ---- lambda* calls ----
    """(define* ({q}a1 (a 1)) (+ a 1))
(define ({q}c x) (list ({q}a1 x) ({q}a1) ({q}a1 :a x)))
=({q}c 1)
=({q}c 2.5)
=({q}c 'a)
=({q}a1 5)
=({q}a1 :a 3)
=({q}c 1)""",
    """(define* ({q}s3 a (b 2) (c 3)) (list a b c))
(define ({q}c x y z) (list ({q}s3 x y z) ({q}s3 x) ({q}s3 x y) ({q}s3 :c x :a y) ({q}s3)))
=({q}c 1 2 3)
=({q}c 'a "s" 2.5)
=({q}s3 1 2 3)
=({q}s3 :b 1)
=({q}c 1 2 3)
(set! {q}s3 (lambda* (a (b 5)) (list 'two a b)))
=({q}c 1 2 3)""",
    """(define* ({q}r n (acc 0)) (if (<= n 0) acc ({q}r (- n 1) (+ acc n))))
=({q}r 10)
=({q}r 5 1.5)
=({q}r 'a)
=({q}r 3 'x)
(define ({q}c x) ({q}r x))
=({q}c 4)
=({q}c 4.0)
=({q}c "s")""",
    """(define* ({q}u a (b 'dflt)) (set! {q}n (+ {q}n 1)) (list a b {q}n))
(define {q}n 0)
(define ({q}c x) (list ({q}u x) ({q}u x x) ({q}u :b x :a 1) ({q}u (+ x 1))))
=({q}c 1)
=({q}c 2.5)
=({q}c 'a)
(set! {q}u (lambda* (a (b 'dflt) (c 'three)) (list a b c)))
=({q}c 1)
(set! {q}u (lambda* (a) (list a)))
=({q}c 1)""",
    """(define {q}k (lambda* ((a 0)) (list a)))
(define ({q}c x) (list ({q}k :a x) ({q}k x) ({q}k)))
=({q}c 1)
=({q}c 'q)
(set! {q}k (lambda* (b (a 5)) (list b a)))
=({q}c 1)
(set! {q}k (lambda (x y) (list 'plain x y)))
=({q}c 1)
(set! {q}k (vector 'v0 'v1))
=({q}c 1)""",
    """(define* ({q}f0 (a 1) (b 2)) (+ a b))
(define* ({q}f1 a (b 2)) (* a b))
(define* ({q}f2 a b (c 3)) (list a b c))
(define ({q}c x y) (list ({q}f0) ({q}f0 x) ({q}f1 x) ({q}f1 x y) ({q}f2 x y) ({q}f2 x y x)))
=({q}c 1 2)
=({q}c 1.5 2)
=({q}c 'a 2)
=({q}c 1 2)
(set! + #_list)
=({q}c 1 2)
(set! + #_+)
=({q}c 3 4)""",
    """(define* ({q}o (a 1) (b 2) :rest r) (list a b r))
(define ({q}c x) (list ({q}o x) ({q}o x x x) ({q}o :b x)))
=({q}c 1)
=({q}c 'a)
=({q}c "s")""",
    # ---- macros ----
    """(define ({q}m x y) ((macro (a b) `(- ,a ,b)) x y))
(define ({q}n x) ((macro* (a (b 2)) `(list ,a ,b)) x))
(define ({q}b x) (let ((y 4)) (list ((bacro () 'y)) ((bacro (a) `(+ y ,a)) x))))
=({q}m 10 3)
=({q}m 1.5 'a)
=({q}n 1)
=({q}n "s")
=({q}b 1)
=({q}b 'a)
=({q}m 10 3)
=({q}b 2)
=((macro (a) `(list ,a ,a)) 5)
=((macro* (a (b 1)) `(+ ,a ,b)) 5)""",
    """(define-bacro* ({q}bm a (b 2)) `(list ,a ,b y))
(define-expansion* ({q}e (a 1) (b 2)) `(list ,a ,b))
(define-expansion ({q}e1 a) `(cons ,a 0))
(define ({q}c x) (let ((y 'in)) (list ({q}bm x) ({q}bm x 3) ({q}e x) ({q}e) ({q}e1 x))))
=({q}c 1)
=({q}c 'a)
(define ({q}x x y) (list (macroexpand ({q}bm x y)) (macroexpand ({q}e x y))))
=({q}x 1 2)
=({q}x 'a "b")
=(macroexpand ({q}bm 1))""",
    """(define-macro ({q}m a b) `(if ,a ,b 'no))
(define ({q}c x y) (list (macroexpand ({q}m x y)) ({q}m x y)))
=({q}c 1 2)
=({q}c #f 'a)
(define-constant {q}k 12)
(define ({q}d x) (+ x {q}k))
=({q}d 1)
=({q}d 2.5)
=({q}d 'a)
=(catch #t (lambda () (set! {q}k 3)) (lambda (t i) t))""",
    # ---- tail calls ----
    """(define ({q}w l) (case (car l) ((a b) 'two-keys) ((skip) ({q}w (cdr l))) ((end) (cdr l)) (else (car l))))
(define ({q}g x) (case x ((a) ({q}g 'b)) ((b) ({q}g 'c)) (else x)))
(define ({q}h x) (case (car x) ((#\\a) ({q}h (cdr x))) ((#t) ({q}h (cddr x))) ((()) 'nil) (else x)))
(define ({q}m x) (case (car x) ((a) 1) ((b) 2) ((c) ({q}m (cdr x))) ((d) 4) ((e) ({q}m (cddr x))) ((f) 6) (else (car x))))
=({q}w '(skip skip end 1 2))
=({q}w '(skip a))
=({q}w '(skip 5))
=({q}w 5)
=({q}g 'a)
=({q}g 2.5)
=({q}h '(#\\a #t 0 ()))
=({q}h '(#\\a 1))
=({q}m '(c e x d))
=({q}m '(c c 9))
=({q}m '(c c))""",
    """(define ({q}f n a) (cond ((< n 1) a) (else ({q}f (- n 1) (+ a 1)))))
(define ({q}g n a) (cond ((< n 1) a) ((= n 50) 'fifty) (else ({q}g (- n 1) a))))
(define ({q}h n a) (cond ((< n 1) a) ((= n 50) 'fifty) ((even? n) ({q}h (- n 1) a)) (else 'odd)))
(define ({q}k n a) (cond ((>= n 1) ({q}k (- n 1) a)) (else a)))
(define ({q}c x) (list ({q}f x 0) ({q}g x 0) ({q}h x 1) ({q}k x 'z)))
=({q}c 3)
=({q}c 60)
=({q}c 2.5)
=({q}c 'a)
=({q}c 3000)""",
    """(define ({q}f n a) (and (> n -1) (if (< n 1) a ({q}f (- n 1) (+ a 1)))))
(define ({q}g n a) (and (number? n) (or (< n 1) ({q}g (- n 1) a))))
(define ({q}h n a) (or (< n 1) (> n 100) (and (number? a) (> n 0) ({q}h (- n 1) (+ a 1)))))
(define ({q}i n a) (if (< n 1) a (if (> n 100) 'big ({q}i (- n 1) (+ a 1)))))
(define ({q}j n a) (if (< n 1) a (if (= n 7) 'seven ({q}j (- n 1) a a))))
(define ({q}l n a) (let ((m (- n 1))) (if (< n 1) a ({q}l m (+ a 1)))))
(define ({q}w n a) (when (> n 0) ({q}w (- n 1) a a)))
(define ({q}v n a b) (let ((m (- n 1))) (when (> n 0) ({q}v m b a))))
(define ({q}p n a b) (if (< n 1) a (let ((c (+ a 1))) (if (> c 100) c ({q}p (- n 1) c b)))))
(define ({q}c x) (list ({q}f x 0) ({q}g x 0) ({q}h x 0) ({q}i x 0) ({q}l x 0) ({q}v x 1 2) ({q}p x 0 0)))
=({q}c 3)
=({q}c 200)
=({q}c 2.5)
=({q}c 'a)
=(catch #t (lambda () ({q}j 3 0)) (lambda (t i) t))
=(catch #t (lambda () ({q}w 3 0)) (lambda (t i) t))""",
    """(define ({q}r a b c d) (cond ((< a 1) b) ((< b 1) c) ((< c 1) d) (else (+ a ({q}r (- a 1) b c d)))))
(define ({q}s a b c d) (cond ((< a 1) b) ((< b 1) c) ((< c 1) d) (else (+ ({q}s (- a 1) b c d) ({q}s (- a 2) b c d)))))
(define ({q}c x) (list ({q}r x 1 2 3) ({q}s x 2 3 4) ({q}r x 0 2 3)))
=({q}c 3)
=({q}c 5)
=({q}c 2.5)
=({q}c 'a)""",
    # ---- if over and/or/type tests ----
    """(define ({q}f x y) (list (if (and (pair? x) (pair? y)) 'both 'no) (if (and (pair? x) (pair? y)) 'both)
  (if (or (pair? x) (null? y)) 'either 'no) (if (or (pair? x) (null? y)) 'either)
  (if (and (pair? x) (pair? y) (null? (cdr y))) 'three 'no) (if (and (pair? x) (pair? y) (null? (cdr y))) 'three)
  (if (or (pair? x) (null? y) (string? y)) 'or3 'no) (if (or (pair? x) (null? y) (string? y)) 'or3)
  (if (and x (car y)) 'p 'q) (if (or x (car y)) 'p 'q) (if (and x y (car y)) 1) (if (or x y (car y)) 1)
  (if (not (and (pair? x) (pair? y))) 'n 'y) (if (not (or x y)) 'n)))
=({q}f '(1) '(2))
=({q}f '(1) '())
=({q}f #f '(#f))
=({q}f 1 "s")
=({q}f 1 2)
(set! pair? #_null?)
=({q}f '(1) '(2))
(set! pair? #_pair?)
=({q}f '() '())""",
    """(define ({q}f x y) (if (and (> x 0) (< y 3)) (+ x y) (- x y)))
(define ({q}g x y) (if (or (> x 0) (< y 3)) (+ x y)))
(define ({q}h x y) (if (and (> x 0) (< y 3) (even? x)) (* x y)))
(define ({q}i x y) (if (or (> x 0) (< y 3) (even? x)) (* x y) 'none))
(define ({q}j x) (if (pair? x) (car x) x))
(define ({q}k x) (if (string? x) (string-length x)))
(define ({q}l x y) (if (symbol? x) y (list x y)))
(define ({q}c x y) (list ({q}f x y) ({q}g x y) ({q}h x y) ({q}i x y) ({q}j x) ({q}k x) ({q}l x y)))
=({q}c 1 2)
=({q}c 2 5)
=({q}c -1 1)
=({q}c 1.5 2.5)
=({q}c 'a 2)
=({q}c "s" 2)
(set! < #_>)
=({q}c 1 2)
(set! < #_<)
=({q}c 1 2)""",
    # ---- string ports, implicit calls, setters ----
    """(define ({q}f s) (with-input-from-string s read))
(define ({q}g s) (with-input-from-string s (lambda () (list (read) (read-char) (read-line)))))
(define ({q}h) (with-input-from-string "(a b) 7" read))
=({q}f "(1 2) 3")
=({q}f "abc")
=({q}f 5)
=({q}g "12 x\\nrest")
=({q}g "")
=({q}h)
=({q}h)""",
    """(define ({q}f v i j) (list (v i) (v i j) ((list v) 0 i)))
(define ({q}g p i) (p i))
(define ({q}s v i x) (set! (v i) x) (v i))
=({q}f (vector (vector 1 2) 3) 0 1)
=({q}f (list (list 1 2) 3) 0 1)
=({q}f (vector (vector 1 2) 3) 1 0)
=({q}f "ab" 0 1)
=({q}f (hash-table 'a (vector 1 2)) 'a 1)
=({q}g (inlet 'a 1) 'a)
=({q}g *zv* 'print-length)
=({q}g (list 1 2) 1)
=({q}s (vector 1 2) 0 5)
=({q}s (list 1 2) 1 'a)
=({q}s (inlet 'a 1) 'a 3)
=({q}s "ab" 0 #\\z)
=({q}s (vector 1 2) 5 5)""",
    """(define {q}d (let ((v 0)) (dilambda (lambda () v) (lambda (x) (set! v x)))))
(define {q}p (let ((v (vector 1 2))) (dilambda (lambda (i) (vector-ref v i)) (lambda (i x) (vector-set! v i x)))))
(define ({q}f x) (set! ({q}d) x) (set! ({q}p 0) x) (list ({q}d) ({q}p 0) ({q}p 1)))
=({q}f 1)
=({q}f 'a)
=({q}f "s")
(define ({q}t x) (let-temporarily ((({q}p 1) x)) (list ({q}p 1) x)))
=({q}t 5)
=({q}t 'b)
(define {q}w (make-procedure-with-setter (lambda () 'w) (lambda (x) x)))
(define ({q}g x) (set! ({q}w) x))
=({q}g 1)""",
    """(define ({q}f x) (let ((e (inlet 'a 1 'b 2))) (with-let e (set! a x)) (list (with-let e a) (with-let (unlet) (car (list x x))))))
(define ({q}g x) (with-let (unlet) (+ x 1)))
(define ({q}h x) (let ((e (inlet 'a x))) (set! (e 'a) (list x)) (let-set! e 'a 5) (list (e 'a) (let-ref e 'a))))
=({q}f 1)
=({q}f 'z)
=({q}g 1)
=({q}g 'a)
(set! car #_cdr)
=({q}f 1)
(set! car #_car)
=({q}h 1)
=({q}h "s")""",
    """(define ({q}f x) (call-with-exit (lambda (go) (for-each (lambda (a) (if (eq? a x) (go (list 'found a)))) '(1 2 a b)) 'none)))
(define ({q}g x) (call/cc (lambda (k) (map (lambda (a) (if (eq? a x) (k a) a)) '(1 2 3)))))
(define ({q}h x) (let ((r (call-with-exit (lambda (go) (go x))))) (list r r)))
=({q}f 1)
=({q}f 'b)
=({q}f 9)
=({q}g 2)
=({q}g 'z)
=({q}h 5)
=({q}h 'a)""",
]


def expand(text, q):
    out = []
    for line in text.replace('{q}', q).split('\n'):
        out.append(WRITE % line[1:] if line.startswith('=') else line)
    return out



# ---- cells through zv-optimize: (params, typed arguments, other arguments, expressions) ----
# Each expression is compiled in the function's let (or evaluated where it does
# not compile). The function is called first with the typed arguments, which
# the cell is compiled for, then with the others, where the cell has to give up.
CELLS = [
    ('x y z', ['1.5 0.5 3.0', '2.5 -4.0 1e3', '-0.0 0.25 2.0'], ['1 2 3', '1/2 1.5 2', "'a 1.5 2.5", '+nan.0 1 "s"'],
     ['(+ x y)', '(- x y)', '(* x y)', '(/ x y)', '(+ x 1.5)', '(- 1 x)', '(- x 0.25)', '(* 2.0 x)', '(+ 1.5 2.5)',
      '(abs x)', '(sin x)', '(cos (* 2.0 x))', '(abs (+ x 1))', '(+ x (* y y))', '(+ (* x z) (* y y))',
      '(- (* x z) (* y z))', '(* (+ x 1) (- x 1))', '(* (- x 1) 2.0)', '(floor (* x 2))', '(atan x 1)', '(+ x y z)',
      '(* x y z)', '(- x y z)', '(max x y)', '(min x y z)', '(/ x)', '(/ 1.0 x)', '(sqrt (abs x))', '(exp x)',
      '(> x y)', '(< x 1.0)', '(= x y)', '(>= x y)', '(< x y z)', '(<= 1.0 x)', '(= x 1.5)', '(> 2.0 x)',
      '(positive? x)', '(zero? x)', '(negative? y)', '(exact->inexact x)', '(truncate x)', '(round y)',
      '(if (> x y) x y)', '(if (not (> x y)) 1 2)', '(if (not (< x 1.0)) (+ x 1) 0)', '(if (not (= x 0.0)) x)',
      '(let ((t (+ x y))) (* t t))', '(begin (set! z (+ z x)) z)', '(set! z (* z 2.0))',
      '(do ((i 0 (+ i 1)) (s 0.0 (+ s x))) ((= i 3) s))', '(do ((a 0.0 (+ a 0.5)) (s 0.0 (+ s a))) ((>= a 2.0) s))']),
    ('n m k', ['1 2 3', '7 -3 0', '100 5 2'], ['1.5 2 3', "'a 2 3", '2 9223372036854775807 1', '1/2 2 "s"', '3 2.5 1'],
     ['(+ n m)', '(- n m)', '(* n m)', '(+ n 1)', '(- n 2)', '(* 3 n)', '(* n m k)', '(+ n m k)', '(+ n m k 1)',
      '(* n m k 2)', '(- n m k)', '(quotient n 2)', '(remainder n 3)', '(modulo n m)', '(abs n)', '(logand n 3)',
      '(logior n m)', '(ash n 2)', '(max n m)', '(min n m k)', '(< n m)', '(<= n 3)', '(< n 0)', '(<= n 0)',
      '(= n 0)', '(= n m)', '(< 3 n)', '(< n m k)', '(zero? (modulo n 2))', '(even? n)', '(odd? m)', '(exact->inexact n)',
      '(+ (* n m) (- n 1))', '(* (+ n 1) (- m 1))', '(+ (random 1) n)', '(- (random 1) n)', '(- n (random 1))',
      '(if (< n m) 1 2)', '(if (not (< n m)) 1 2)', '(if (= n m) n m)', '(if (not (= n 3)) 1 2)', '(if (< n 3) (+ n 1) 0)',
      '(if (not (< 3 n)) 1)', '(if (> n 0) (+ n 1) 0)', '(if (+ n 1) 1 0)', '(when (> n 0) (set! m (+ m 1)) m)',
      '(unless (> n 0) n)', '(unless (> n 0) (set! k 1) k)', '(when (< n m) m)',
      '(case n ((1) (quote one)) ((2 3) (quote few)) (else (quote many)))', '(cond ((> n m) 1) ((< n m) 2) (else 3))',
      '(cond ((= n 1) (quote one)))', '(integer->char (+ 65 n))', '(number->string n)',
      '(do ((i 0 (+ i 1))) ((>= i n) i))', '(do ((i 0 (+ i 1)) (s 0 (+ s i))) ((>= i n) s))',
      '(do ((i n (- i 1)) (acc () (cons i acc))) ((<= i 0) acc))', '(do () ((> k 5) k) (set! k (+ k 1)))',
      '(do ((i 0 (+ i 2))) ((>= i 7)) (set! k (+ k i)))', '(do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j))',
      '(do ((a 1 b) (b 2 a) (i 0 (+ i 1))) ((= i 3) (list a b)))', '(do ((i 0 (+ i 1))) ((and (> i 3) i)) (set! k i))',
      '(do ((i 0 (+ i 3))) ((> i 9)) (set! k (+ k i)) (set! m (- m i)))', '(dotimes (i n) (set! k (+ k i)))',
      '(let loop ((i 0)) (if (< i n) (loop (+ i 1)) i))', '(let-temporarily ((n 5)) (+ n m))']),
    ('v fv iv i j x', ['(vector 1 2 3) (float-vector 1.0 2.0 3.0) (int-vector 1 2 3) 0 1 2.5',
                       '(vector 0.5 2) (float-vector 0.5 1.5) (int-vector 4 5) 1 0 -1.5'],
     ["(list 1 2 3) (vector 1 2) (vector 1 2) 0 1 'a", '(vector 1 2 3) (float-vector 1.0 2.0 3.0) (int-vector 1 2 3) 5 1 2.5',
      '(vector 1 2 3) (float-vector 1.0 2.0 3.0) (int-vector 1 2 3) 1.5 1 2.5', '"abc" "abc" "abc" 0 1 #\\a'],
     ['(float-vector-ref fv i)', '(int-vector-ref iv j)', '(vector-ref v i)', '(+ (float-vector-ref fv i) x)',
      '(* (float-vector-ref fv i) (float-vector-ref fv j))', '(- (float-vector-ref fv 0) (float-vector-ref fv 1))',
      '(+ (int-vector-ref iv i) (int-vector-ref iv j))', '(* (int-vector-ref iv 0) i)', '(float-vector-set! fv i x)',
      '(float-vector-set! fv i (+ x (float-vector-ref fv j)))', '(int-vector-set! iv i (+ j 1))',
      '(int-vector-set! iv j (* (int-vector-ref iv i) 2))', '(vector-set! v i x)', '(vector-set! v j (vector-ref v i))',
      '(fv i)', '(iv j)', '(v i)', '(set! (fv i) x)', '(set! (v j) i)', '(vector-ref v (+ i 1))', '(length v)',
      '(float-vector-ref fv (int-vector-ref iv 0))', '(vector-fill! v x)', '(fill! fv 0.5)',
      '(do ((k 0 (+ k 1))) ((= k 2) fv) (float-vector-set! fv k (* x k)))',
      '(do ((k 0 (+ k 1))) ((= k 2) iv) (int-vector-set! iv k (+ i k)))',
      '(do ((k 0 (+ k 1))) ((= k 2) v) (vector-set! v k (vector-ref v (- 1 k))))',
      '(do ((k 0 (+ k 1)) (s 0.0 (+ s (float-vector-ref fv k)))) ((= k 2) s))',
      '(do ((k i (+ k 1))) ((>= k 2) v) (vector-set! v k x))']),
    ('m fm im i j k x', ['(make-vector (list 2 2) 1) (make-float-vector (list 2 2 2) 1.5) (make-int-vector (list 2 2) 3) 0 1 1 2.5',
                         '(make-vector (list 2 2) 0) (make-float-vector (list 2 2 2) 0.0) (make-int-vector (list 2 2) 0) 1 0 0 -1.0'],
     ['(make-vector (list 2 2) 1) (make-float-vector (list 2 2 2) 1.5) (make-int-vector (list 2 2) 3) 2 1 1 2.5',
      "(vector 1 2) (float-vector 1.0) (int-vector 3) 0 1 1 'a", '(make-vector (list 2 2) 1) (make-float-vector (list 2 2 2) 1.5) (make-int-vector (list 2 2) 3) 0 1 1 7'],
     ['(vector-ref m i j)', '(float-vector-ref fm i j k)', '(int-vector-ref im i j)', '(m i j)', '(fm i j k)', '(im i j)',
      '(float-vector-set! fm i j k x)', '(int-vector-set! im i j (+ k 1))', '(vector-set! m i j x)',
      '(float-vector-set! fm i j 1 (+ x 1.0))', '(int-vector-set! im i 1 k)', '(+ (float-vector-ref fm i j k) x)',
      '(set! (fm i j k) (* x 2.0))', '(set! (m i j) k)', '(+ (int-vector-ref im i j) (int-vector-ref im j i))',
      '(float-vector-ref fm i 0 k)', '(int-vector-ref im 1 j)']),
    ('p q l s c b', ["(list 1 2) (list 1 3) (list 3 1 2) \"abc\" #\\b #t", "'(a b) '(a) '() \"b\" #\\a #f"],
     ["5 '() 2 'sym 1 0", "(vector 1) \"s\" 1.5 \"\" #\\z 'a"],
     ['(if (pair? p) (car p) 0)', '(if (not (pair? p)) 1 2)', '(if (not (pair? p)) (car p))', '(if b 1)', '(if (not b) 1 2)',
      '(if (not (eq? p q)) 1 2)', '(if (not (null? l)) (car l))', '(if (car p) 1 2)', '(if (not (string? s)) 1 2)',
      '(if (not (char=? c #\\a)) 1 2)', '(if (not (char<? c (string-ref s 0))) 1)', '(and b (pair? p))',
      '(or b (pair? p))', '(and (pair? p) (pair? q))', '(or (pair? p) (pair? q))', '(and (pair? p) (pair? q) b)',
      '(or (null? p) (null? q) b)', '(and b p q)', '(or b p)', '(when b (car p))', '(when (pair? p) (set! q p) (car q))',
      '(unless (pair? p) p)', '(unless b 1 2)', '(when b 1)', '(eq? (car p) (car q))', '(equal? (car p) (car q))',
      '(equal? p q)', '(eqv? (car p) 1)', '(memq (car p) q)', '(member (car p) q)', '(assq (car p) (list q))',
      '(char=? c (string-ref s 0))', '(char<? c #\\c)', '(string=? s "abc")', '(string<? s "b")', '(string-ref s 1)',
      '(string-set! s 0 c)', '(list p q)', '(list 1 2 3)', '(list p 1 q)', '(cons (car p) q)', '(cons 1 (cdr p))',
      '(cdr (cdr l))', '(car (cdr p))', '(cadr p)', '(list-ref l 1)', '(length l)', '(reverse p)', '(append p q)',
      '(vector p q)', '(cons p q)', '(assoc p q)', '(string-append s s)', '(substring s 0 1)', '(string->symbol s)',
      '(symbol->string (car p))', '(list-tail l 1)', '(set-car! p c)', '(set-cdr! q l)', '(list-set! l 0 c)',
      '(hash-table-ref (hash-table 1 2) (car p))', '(let ((h (make-hash-table))) (hash-table-set! h p q) (hash-table-ref h p))',
      '(let ((it (make-iterator l))) (list (iterate it) (iterator-at-end? it)))',
      '(do ((x l (cdr x)) (s () (cons (car x) s))) ((null? x) s))', '(do ((x l (cdr x))) ((null? x)) (car x))',
      '(do ((x l (cdr x)) (n 0 (+ n 1))) ((not (pair? x)) (list x n)))', '(do ((x p (cdr x))) ((and (eq? (car x) 2) x)))',
      '(do () ((null? l) (quote done)) (set! l (cdr l)))', '(do ((i 0 (+ i 1))) ((= i 2)) (set! p (cons i p)))',
      '(for-each (lambda (a) (set! q (cons a q))) p)', '(map (lambda (a) (list a)) p)', '(apply + p)',
      '(let-temporarily ((b 5)) b)', '(call-with-exit (lambda (k) (k p)))', '(catch #t (lambda () (car l)) (lambda a 0))']),
]


def cell_scene(r, q, case):
    params, typed, other, exprs = case
    k = r.randint(10, 18)
    start = r.randrange(len(exprs))
    chosen = [exprs[(start + i) % len(exprs)] for i in range(min(k, len(exprs)))]
    forms = ['(catch #t (lambda () (let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r))) '
             '(lambda (t i) t))' % (e, e) for e in chosen]
    out = '(define ({q}o %s) (list %s))' % (params, ' '.join(forms))
    lines = [out]
    for a in typed:
        lines.append('=({q}o %s)' % a)
    for a in r.sample(other, len(other)):
        lines.append('=({q}o %s)' % a)
    lines.append('=({q}o %s)' % typed[0])
    if r.random() < 0.5:
        # a do loop counts with + and ends on a comparison: rebinding those
        # would make it endless, so such a scene rebinds something else
        ops = ['+', '*', 'car', 'vector-ref', 'float-vector-ref', 'pair?', '<', 'cons']
        if any('(do ' in e for e in chosen):
            ops = [o for o in ops if o not in ('+', '<')]
        op = r.choice(ops)
        lines.append('(set! %s %s)' % (op, {'+': '#_-', '*': '#_+', 'car': '#_cdr', 'vector-ref': '#_list',
                                            'float-vector-ref': '#_list', 'pair?': '#_null?', '<': '#_>',
                                            'cons': '#_list'}[op]))
        lines.append('=({q}o %s)' % typed[0])
        lines.append('(set! %s #_%s)' % (op, op))
        lines.append('=({q}o %s)' % typed[-1])
    return '\n'.join(lines)


# ---- if, when and unless over tests of every shape ----
# {g} is a closure (its call needs the evaluator); each test is the test of
# every branch shape below, in functions of x called over values of every kind
IF_TESTS = ['x', '(pair? x)', '(symbol? x)', '(list? x)', '(and (pair? x) (car x))', '(and x (pair? x) (car x))',
            '(or (null? x) (not (list? x)))', '({g} x)', '(and (pair? x) ({g} (car x)))', '(or (null? x) ({g} x))',
            '(if (pair? x) (car x) x)', '(list 1)', '(and (pair? x) (eqv? (car x) 1))', '(not (not x))',
            '(or (pair? x) (null? x) (symbol? x))', '(and (pair? x) (pair? (cdr x)) (car x) ({g} x))',
            '(or (null? x) (eq? x 5) ({g} #f))', '(and ({g} x) (pair? x))']
IF_SHAPES = ['(if T ({g} 1))', '(if T ({g} 1) ({g} 2))', '(unless T ({g} 1))', '(if (not T) ({g} 1))',
             '(if (not T) ({g} 1) ({g} 2))', '(if T 1)', '(if T 1 2)', "(if T 'yes 'no)", '(if T (list 1) (list 2))',
             '(if T 1 ({g} 2))', '(if T ({g} 1) 2)', '(if (not T) 1)', '(if (not T) 1 2)', '(if (not T) (list 1) ({g} 2))',
             '(when T ({g} 1))', '(when T ({g} 1) ({g} 3))', '(unless T ({g} 1) ({g} 3))']
IF_INPUTS = ["'(1)", "'(#f)", "'()", '5', '#f', "(list 'a 2)", "'a", '"s"', "'(1 . 2)"]


def if_scene(r, q, test):
    lines = ['(define ({q}g v) v)']
    names = []
    for k, shape in enumerate(IF_SHAPES):
        lines.append('(define ({q}f%d x) %s)' % (k, shape.replace('T', test).replace('{g}', '{q}g')))
        names.append('{q}f%d' % k)
    lines.append('(define ({q}all x) (map (lambda (f) (catch #t (lambda () (f x)) (lambda (t i) t))) (list %s)))'
                 % ' '.join(names))
    for x in IF_INPUTS:
        lines.append('=({q}all %s)' % x)
    if r.random() < 0.5:
        op = r.choice(['pair?', 'car', 'null?', 'list?'])
        lines.append('(set! %s %s)' % (op, {'pair?': '#_null?', 'car': '#_cdr', 'null?': '#_pair?', 'list?': '#_pair?'}[op]))
        lines.append("=({q}all '(1))")
        lines.append('(set! %s #_%s)' % (op, op))
        lines.append("=({q}all '(1))")
    return '\n'.join(lines)


def scene_text(r, i, q):
    if i < len(SCENES):
        return SCENES[i]
    i -= len(SCENES)
    if i < len(IF_TESTS):
        return if_scene(r, q, IF_TESTS[i])
    return cell_scene(r, q, CELLS[(i - len(IF_TESTS)) % len(CELLS)])


COUNT = len(SCENES) + len(IF_TESTS) + 2 * len(CELLS)


def block(seed):
    """Lines of one scene taken in turn by seed, and sometimes one more."""
    r = random.Random('reach-%d' % seed)
    out = expand(scene_text(r, seed % COUNT, 'r%da' % seed), 'r%da' % seed)
    if r.random() < 0.5:
        out.extend(expand(scene_text(r, r.randrange(COUNT), 'r%db' % seed), 'r%db' % seed))
    return out
