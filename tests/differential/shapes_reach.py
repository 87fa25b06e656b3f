"""Scenes of the last shapes the test suite reaches and the other generators
did not, for gen.py: calls in a lambda handed to a function at top level
(its heads are looked up unchecked), heads rebound again and again in a let
of their own between macros, C functions, closures and collections, the fx
shapes of a function's second and third parameters and of an outer let's
(list of a constant and parameters, nested calls of two parameters, char?
of the second, car of an outer parameter inside a do loop or an inner let),
fused arithmetic and vector reads over the parameters and over a let's
variables, the nested tests of self recursions, do loops whose end test or
body reads a let around them, and calls of a closure defined as a constant.

Each scene calls its functions first with the values their fast path is
made for, then with values of other types and with a built-in it uses
rebound, which is put back afterwards. The scenes are taken in turn by the
odd seeds (shapes_cover.py takes the even ones), in shapes_cover.py's text
form: {q} is a prefix for names, a line that starts with = is printed, one
that starts with % is printed as the three runs give it. Nothing draws a
random number that could differ: (random 1) is always 0.
"""
import shapes_cover

SCENES = [
    # ---- calls inside a lambda made at top level and handed on ----
    """(define {q}code (list '+ 5 3 1 2 4))
(define ({q}run th) (list (th) (th)))
(define ({q}s2m a b) (car (list a)) (cons a b))
(define ({q}f x) (list ({q}s2m x 10) ({q}s2m x 'q)))
=({q}run (lambda () (eval {q}code)))
=({q}run (lambda () (let ((h (hash-table)) (c (inlet 'a 1))) (hash-table-set! h 'b 'c) (let-set! c 'a 10) (list (h 'b) (c 'a)))))
=({q}f 1)
=({q}f "s")
%(let ((x 5)) (list ({q}s2m x 10) ({q}s2m x 'q)))
%(let ((x '(1 2))) (list ({q}s2m x 10) ({q}s2m (car x) 'q)))
(set! {q}code (list 'car ''(1 2)))
=({q}run (lambda () (eval {q}code)))
(set! {q}code (list 'car 2.5))
=({q}run (lambda () (eval {q}code)))
(set! hash-table-set! #_vector-set!)
=({q}run (lambda () (let ((h (hash-table)) (c (inlet 'a 1))) (hash-table-set! h 'b 'c) (let-set! c 'a 10) (list (h 'b) (c 'a)))))
(set! hash-table-set! #_hash-table-set!)
(set! car #_cdr)
=({q}f 1)
%(let ((x '(1 2))) (list ({q}s2m x 10) ({q}s2m x 'q)))
(set! car #_car)
=({q}f 2.5)""",
    # ---- heads resolved again and again: the callers are made while their
    # head is unbound, then the head is bound in turn to a macro, C functions
    # safe and unsafe, a closure, a string, a vector, a hash table and an
    # integer, with a macro between each ----
    """(define {q}hl (inlet))
(define-macro ({q}mac . args) `(list 'm ,@args))
(define ({q}put v) (cutlet {q}hl 'h1) (varlet {q}hl 'h1 v))
(define {q}s1c (with-let {q}hl (lambda (i) (h1 5))))
(define {q}s1 (with-let {q}hl (lambda (x) (h1 x))))
(define {q}s1q (with-let {q}hl (lambda (x) (h1 'k))))
(define ({q}rounds) (list ({q}s1c 1) ({q}s1c 2) ({q}s1 3) ({q}s1 4) ({q}s1c 5) ({q}s1 2.5)))
(define ({q}more) (list ({q}s1q 1) ({q}s1q 2) ({q}s1 'k) ({q}s1q 3)))
=({q}rounds)
({q}put {q}mac)
=({q}rounds)
=({q}more)
({q}put eval)
=({q}rounds)
=({q}more)
({q}put {q}mac)
=({q}rounds)
({q}put abs)
=({q}rounds)
({q}put {q}mac)
=({q}rounds)
({q}put (lambda (a) (* a 10)))
=({q}rounds)
({q}put symbol?)
=({q}more)
({q}put "abcdefgh")
=({q}rounds)
({q}put (vector 'a 'b 'c 'd 'e 'f))
=({q}rounds)
({q}put (hash-table 1 'one 2 'two 5 'five 'k 'kay))
=({q}rounds)
=({q}more)
({q}put eval)
=({q}rounds)
({q}put 42)
=({q}rounds)
({q}put {q}mac)
=({q}rounds)""",
    # ---- fx shapes over a function's second and third parameters and an
    # outer function's, called with values of other types, a built-in rebound ----
    """(define {q}g 10)
(define {q}v0 (vector 0))
(define ({q}tus x y) (list x y {q}g))
(define ({q}ctv x y z) (list 1 x z))
(define ({q}ou x y z) (list (abs z) (+ x y)))
(define ({q}co x y) (cons (abs y) x))
(define ({q}hk x) (list (list (car x) (cons (car x) (cadr x)) {q}g)))
(define ({q}pk a) (+ a (vector-ref {q}v0 0)))
(define ({q}last x) (let ((y (cdr x))) (if (null? y) (car x) ({q}last y))))
(define ({q}fill s l n) (do ((i 0 (+ i 1))) ((= i n) s) (string-set! s i (car l))))
(define ({q}less a b) (if (or (string? a) (string? b)) 'no (< (if (char? a) (char->integer a) a) (if (char? b) (char->integer b) b))))
(define ({q}c5 a b n) (cond ((<= n 0) (list a b)) (#t ({q}c5 b a (- n 1)))))
(define ({q}oa x) (or (not x) (and (pair? x) (list? x) (car x))))
(define ({q}all a b c) (list ({q}tus a b) ({q}ctv a b c) ({q}ou a b c) ({q}co a b) ({q}pk a) ({q}less a b) ({q}oa c)))
=({q}all 1 2 -3)
=({q}all 2.5 -1/2 3)
=({q}all #\\a #\\b '(1))
=({q}all 'a "s" #f)
=(list ({q}hk '(1 2)) ({q}last '(1 2 3)) ({q}c5 1 2 3) ({q}c5 'a "b" 4) ({q}c5 1 2 2.5))
=({q}hk '(a . b))
=({q}last '(1 2 . 3))
=({q}hk 5)
=({q}fill (make-string 3 #\\a) (list #\\b) 3)
=({q}fill (make-string 2 #\\a) (list 98) 2)
=({q}fill (make-string 4 #\\a) (list #\\c) 5)
=({q}fill (list 1 2) (list #\\c) 1)
(vector-set! {q}v0 0 2.5)
(set! {q}g '(x))
=({q}all 3 4 5)
(set! abs #_-)
(set! car #_cdr)
=({q}all 1 2 -3)
=(list ({q}hk '(1 2)) ({q}last '(1 2 3)) ({q}oa '(1)))
=({q}fill (make-string 3 #\\a) (list #\\b #\\d) 3)
(set! abs #_abs)
(set! car #_car)
(set! char? #_string?)
=({q}all #\\a #\\b '(1))
(set! char? #_char?)
=({q}all 1 2 -3)""",
    # ---- fused arithmetic and vector reads, nested calls of a parameter and
    # a global, over parameters and a let's variables ----
    """(define {q}al '((a . 1) (b . 2)))
(define {q}vec (vector 1 2 3 4))
(define {q}vv (vector (vector 1 2) (vector 3 4)))
(define ({q}df l n k)
  (list (abs (car l)) (cons n (car l)) (+ n (* n n)) (abs (+ (car l) n 1)) (cons (car (assq k {q}al)) n)
        (list n n (car l)) (cons (car l) (cdr l)) (cons (car l) n) (- (* n 2) 1)))
(define ({q}ga a b c) (list (> (+ a b) c) (+ (- a b) c) a b c))
(define ({q}ga1 a b c) (> (+ a b) c))
(define ({q}as a b c) (+ (- a b) c))
(define ({q}vr a b) (list (> (vector-ref {q}vec a) b) (vector-ref (vector-ref {q}vv a) b) a b))
(define ({q}vr1 a b) (> (vector-ref {q}vec a) b))
(define ({q}vr2 a b) (vector-ref (vector-ref {q}vv a) b))
(define ({q}hr v0 i0) (let ((v v0) (i i0)) (list (catch #t (lambda () (hash-table-ref v (car i))) (lambda (t i) t)))))
(define ({q}all a b c) (list ({q}ga a b c) ({q}ga1 a b c) ({q}as a b c) ({q}vr a b) ({q}vr1 a b) ({q}vr2 a b)))
=({q}df '(-1 2) 3 'b)
=({q}df '(-1 2) 2.5 'a)
=({q}df '(x) 3 'b)
=({q}df '(1) 2 'c)
=({q}all 1 1 3)
=({q}all 0 1 2)
=({q}all 1.5 0 3)
=({q}all 1 1/2 2)
=({q}all 1 'a 2)
=({q}all 2 0 1)
=({q}all 9223372036854775807 1 -1)
=({q}hr (hash-table 1 2) '(1))
=({q}hr (hash-table 'a 2) '(b))
=({q}hr (vector 1 2) '(1))
=({q}hr (hash-table 1 2) 1)
%(let ((a 1e16) (b 1e16) (c 1.0) (m 9223372036854775807)) (list (+ (- a b) c) (> (+ a b) c) (= m (+ m 1)) (= m (- m 1)) (> (vector-ref {q}vec 1) c) (vector-ref (vector-ref {q}vv 1) 0)))
%(let ((a 3) (b -2) (c 1/3) (m 2.5)) (list (+ (- a b) c) (> (+ a b) c) (= m (+ m 1)) (= m (- m 1)) (> (vector-ref {q}vec 1) c) (vector-ref (vector-ref {q}vv a) 0)))
%(let ((a 'x) (b 1) (c "s") (m 'y)) (list (= m (+ m 1)) (= m (- m 1))))
%(list (+ 5 (random 1)) (+ 9223372036854775807 (random 1)) (* 2 (+ 5 (random 1))))
(set! cons #_vector)
(set! + #_-)
=({q}df '(-1 2) 3 'b)
=({q}all 1 1 3)
(set! cons #_cons)
%(let ((a 3) (b -2) (c 1/3) (m 2.5)) (list (+ (- a b) c) (> (+ a b) c) (= m (+ m 1)) (+ 5 (random 1))))
(set! + #_+)
(set! vector-ref #_list)
=({q}all 1 1 3)
(set! vector-ref #_vector-ref)
=({q}df '(-1 2) 3 'b)
=({q}all 1 1 3)""",
    # ---- the tests of self recursions and tail loops over three parameters,
    # do loops reading the let around them, a closure defined as a constant ----
    """(define ({q}r1 x y z n) (if (= n 0) 0 (if (zero? (remainder x 3)) ({q}r1 x y z (- n 1)) (+ 1 ({q}r1 x y z (- n 1))))))
(define ({q}r2 x y z n) (if (= n 0) 0 (if (not (< y x)) ({q}r2 x y z (- n 1)) (+ 1 ({q}r2 x y z (- n 1))))))
(define ({q}r3 x y z n) (if (= n 0) 0 (if (= (car z) (+ x y)) ({q}r3 x y z (- n 1)) (+ 1 ({q}r3 x y z (- n 1))))))
(define ({q}r4 x y z n) (if (= n 0) 0 (if (= (car z) (- x y)) ({q}r4 x y z (- n 1)) (+ 1 ({q}r4 x y z (- n 1))))))
(define ({q}b1 x y z) (zero? (remainder x 3)))
(define ({q}b2 x y z) (not (< y x)))
(define ({q}b3 x y z) (= (car z) (+ x y)))
(define ({q}b4 x y z) (= (car z) (- x y)))
(define ({q}all x y z) (list ({q}r1 x y z 3) ({q}r2 x y z 3) ({q}r3 x y z 3) ({q}r4 x y z 3) ({q}b1 x y z) ({q}b2 x y z) ({q}b3 x y z) ({q}b4 x y z)))
(define ({q}lb) (let ((n 0.0) (acc 0.0)) (do ((i -2 (+ i 1))) ((= i 3) (list n acc)) (let ((x 1.0)) (set! n (+ n x)) (set! acc (+ acc (* x i)))))))
(define ({q}lb2 x0) (let ((n 0) (acc 0)) (do ((i -2 (+ i 1))) ((= i 3) (list n acc)) (let ((x x0)) (set! n (+ n x)) (set! acc (+ acc (* x i)))))))
(define ({q}cc k0) (let ((k 0)) (list (do ((i k0 (+ i 1)) (j 0)) ((= k 3) i) (set! k (+ k 1))) k)))
(define-constant ({q}kf x) (list x (car x) x))
(define ({q}kc y) (let ((r ({q}kf y))) r))
=({q}all 9 2 '(11))
=({q}all 10 2 '(3))
=({q}all 1 2 '(3))
=({q}all 3 2 '(1))
=({q}all 2.5 1/2 '(3.0))
=({q}all 'a 2 '(3))
=({q}all 9 2 3)
=(list ({q}lb) ({q}lb2 1) ({q}lb2 0.5) ({q}lb2 1/3))
=({q}lb2 'a)
=(list ({q}cc 1) ({q}cc 9223372036854775806) ({q}cc 1.5))
=({q}cc 'a)
=(list ({q}kc '(1)) ({q}kc (list 'a 2)))
=({q}kc 5)
%(let ((s '())) (do ((i 0 (+ i 1)) (n 10)) ((>= i n) (list i n (reverse s))) (when (>= i 0) (set! s (cons i s)) (if (= i 2) (set! n 1)))))
%(let ((s '())) (do ((i 0.5 (+ i 1)) (n 4)) ((>= i n) (list i n (reverse s))) (when (>= i 0) (set! s (cons i s)))))
%(let ((y (list 1 2))) (let ((r ({q}kf y))) r))
%(let ((y 2.5)) (let ((r ({q}kf y))) r))
(set! remainder #_quotient)
(set! < #_>)
=({q}all 9 2 '(11))
%(let ((s '())) (do ((i 0 (+ i 1)) (n 10)) ((>= i n) (list i n (reverse s))) (when (>= i 0) (set! s (cons i s)) (if (= i 2) (set! n 1)))))
(set! remainder #_remainder)
(set! < #_<)
(set! * #_+)
=(list ({q}lb) ({q}lb2 1))
(set! * #_*)
(set! car #_cdr)
=(list ({q}kc '(1)) ({q}all 3 2 '(1 5)))
(set! car #_car)
=({q}all 3 2 '(1 5))""",
]

COUNT = len(SCENES)


def block(seed):
    """Lines of one scene taken in turn by the odd seeds (the even ones have
    shapes_cover.py's scenes, so each program carries about as much as
    before either)."""
    if seed % 2 == 0:
        return []
    q = 'rc%d' % seed
    return ([shapes_cover.THREE, shapes_cover.PRINT_ALL] + shapes_cover.expand(SCENES[(seed // 2) % COUNT], q)
            + [shapes_cover.PRINT_AS_BEFORE])


def all_scenes():
    """every scene, one after another (for measuring what they reach)"""
    out = [shapes_cover.THREE, shapes_cover.PRINT_ALL]
    for i, text in enumerate(SCENES):
        out.extend(shapes_cover.expand(text, 'rc%d' % i))
    return out + [shapes_cover.PRINT_AS_BEFORE]
