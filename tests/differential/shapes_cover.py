"""Scenes of the shapes the test suite reaches and the other generators did
not, for gen.py: tail calls through and/or/cond/if/when and let* (and nested
the other ways too), non-tail recursions under cond and nested ifs, a
recursion whose name is rebound from inside itself or wrapped, case over
floats, strings and lists, and/or of calls that need the evaluator, closure
calls of every argument count and lambda* calls run the way the test suite
runs its cases (at top level and as a function's body, first and later
runs), heads looked up in a let that changes between calls, with-let over
unlet, string ports, *zv* read implicitly, setters of calls and of
variables, several values where one is tested, the profiler, fx shapes over
a function's own parameters and globals (as the body, an argument among
others, a test, a let's value), and typed cells through zv-optimize: random
float and integer expressions with constants of every kind, two- and
three-dimensional float vectors, stores, tests of if/when/cond/or and the do
loop runners.

Each scene calls its functions first with the values their fast path is
made for, then with values of other types and with a built-in it uses
rebound, so that the fast path has to give up. Scenes are taken in turn by
seed (seed modulo their number), a second at random. Their text is in
reach.py's form ({q} is a prefix for names, a line that starts with = is
printed), and a line that starts with % is printed as the three runs give
it. Every loop ends: a counter that must reach a value exactly is only given
integers at or above it, or values that fail at the first test.
"""
import random

import reach

SCENES = [
    # ---- tail calls through and, or, cond, if and when ----
    """(define ({q}a x) (and (> x 0) (if (odd? x) x ({q}a (- x 2)))))
(define ({q}w x) (and (pair? x) (or (null? (cdr x)) ({q}w (cdr x)))))
(define ({q}o x) (or (null? x) (eq? (car x) 'stop) (and (pair? x) (symbol? (car x)) ({q}o (cdr x)))))
(define ({q}c x) (list ({q}a x) ({q}w (make-list (abs x) 1)) ({q}o '(a b stop 1)) ({q}o '(a 1))))
=({q}c 10)
=({q}c 7)
=({q}a 1000001)
=({q}w '(1 2 . 3))
=({q}o '(a b . c))
=({q}c 2.5)
=({q}c 'a)
(set! odd? #_even?)
=({q}c 10)
(set! odd? #_odd?)
=({q}c 9)""",
    """(define ({q}c4 n) (cond ((> n 0) ({q}c4 (- n 1))) (else (list 'end n))))
(define ({q}cd n) (cond ((= n 0) 'done) (else ({q}cd (- n 1)))))
(define ({q}lp i) (cond ((= i 20) #t) ((< i 30) ({q}lp (+ i 1))) (else #f)))
(define ({q}c5 i) (cond ((= i 20) 'twenty) ((> i 30) 'big) (else ({q}c5 (+ i 1)))))
(define ({q}all n) (list ({q}c4 n) ({q}cd n) ({q}lp n) ({q}c5 n)))
=({q}all 5)
=({q}all 0)
=({q}all 25)
=({q}cd 30000)
=({q}all 'a)
=({q}c4 2.5)
=({q}lp 2.0)
(set! > #_>=)
=({q}all 3)
(set! > #_>)
=({q}all 3)""",
    """(define ({q}g x) (if (null? x) 0 (if (pair? x) ({q}g (cdr x)) 'dotted)))
(define ({q}f x y) (if (null? y) #f (if (null? x) #t ({q}f (cdr x) (cdr y)))))
(define ({q}l a b) (if (= a 0) (list 'first b) (let* ((x (* a 2)) (y (+ x b))) (if (> y 20) (list x y) ({q}l (- a 1) y)))))
(define ({q}w n) (let loop ((i 0)) (when (< i n) (loop (+ i 1)))) n)
(define ({q}c x y) (list ({q}g x) ({q}f x y) ({q}l (length x) 1) ({q}w (length y))))
=({q}c '(1 2 3) '(1 2))
=({q}c '(1) '(1 2))
=({q}c '() '())
=({q}g '(1 2 . 3))
=({q}f '(1 2 . 3) '(a b c d))
=({q}l 'a 1)
=({q}l 2 'b)
=({q}l 10 0)
(set! null? #_pair?)
=({q}c '(1 2) '(1))
(set! null? #_null?)
=({q}c '(1 2) '(1))""",
    # ---- non-tail recursions under cond and nested if, a name rebound from inside ----
    """(define ({q}cl l n) (cond ((null? l) n) ((not (pair? l)) 'dotted) (else (+ 1 ({q}cl (cdr l) n)))))
(define ({q}ng a b) (cond ((= a 0) b) ((= b 0) ({q}ng (- a 1) 2)) (else (+ b ({q}ng (- a 1) (- b 1))))))
(define ({q}o2 a b) (if (= a 0) b (if (odd? a) ({q}o2 (- a 1) (+ b 1)) (+ 1 ({q}o2 (- a 1) b)))))
(define ({q}c x) (list ({q}cl (make-list x 0) 0) ({q}ng x 2) ({q}o2 x 0)))
=({q}c 3)
=({q}c 6)
=({q}cl '(1 2 . 3) 0)
=({q}cl '(1 2) 'a)
=({q}ng 'a 1)
=({q}o2 3 'b)
=({q}o2 2.5 0)
(set! + #_list)
=({q}c 3)
(set! + #_+)
=({q}c 2)""",
    """(define ({q}h x y z) (if (not (< y x)) (begin (if (= z 0) (set! {q}h (lambda (a b c) (+ a b c 100)))) z)
  ({q}h ({q}h (- x 1) y z) ({q}h (- y 1) z x) ({q}h (- z 1) x y))))
(define {q}keep {q}h)
=({q}h 4 2 1)
=({q}h 4 2 0)
=({q}h 4 2 0)
(set! {q}h {q}keep)
=({q}h 'a 2 0)
=({q}h 3 2.5 1)
(define* ({q}s n (acc 0)) (if (= n 0) acc ({q}s (- n 1) (+ acc n))))
(define* ({q}r n) (if (= n 0) 0 (+ n ({q}r (- n 1)))))
=(list ({q}s 10) ({q}r 10) ({q}s 3 1.5) ({q}r 4))
=({q}s 'a)
=({q}r 'b)""",
    # ---- forms whose parts need the evaluator ----
    """(define ({q}f x y z) (list (and (car z) x 'q) (and x (car z) 'q) (and x 'q (car z)) (and (pair? y) x 1)
  (cond (y 1) (x 2) (else 3)) (cond (y 1) (#f 2) (#t 3))
  (case x ((5) 'five) (else 'no)) (case 'q ((a) 1) ((q) 2)) (case x ((1 5) 'yes) (else 'no))
  (case 2.5 ((2.5) 'a) ((1) 'b) (else 'c)) (case "s" ((2.5) 'a)) (case (list 1) (((1)) 'same) (else 'different))
  (case y ((2.5) 'float) (("s") 'string) (else 'other)) (case (car z) ((1) 'one) ((2.5 a) 'mixed) (else 'other))))
(define ({q}g x y z) (list (or (pair? x) (symbol? x)) (or x (pair? y)) (or (null? y) (pair? y) (integer? y) 'other)
  (and x (pair? y) (car y)) (and (pair? y) (list? y) (null? (cdr y)) (car y))))
=({q}f 5 #f '(1))
=({q}g 5 #f '(1))
=({q}f #f 2.5 '(2.5))
=({q}g #f 2.5 '(2.5))
=({q}f 'a '(1) '(a))
=({q}g 'a '(1) '(a))
=({q}f 1 "s" '(#f))
=({q}g 1 "s" '(#f))
=({q}f 5 '(x . y) 5)
=({q}g 5 '(x . y) 5)
(set! pair? #_null?)
=({q}f 5 '(1) '(1))
=({q}g 5 '(1) '(1))
(set! pair? #_pair?)
=({q}g 5 '(1) '(1))""",
    """(define ({q}t x) (list (or (pair? x) (symbol? x)) (if (pair? x) 'p 'n) ((if (pair? x) car cdr) x)))
(define ({q}u x) (let loop () (if (> x 0) (begin (set! x (- x 1)) (loop)) x)))
(define ({q}n x) (let loop ((i 0) (f abs) (r ())) (if (= i 3) (reverse r) (loop (+ i 1) - (cons (f x) r)))))
(define ({q}s x) (with-input-from-string "xyz" (lambda () (read-char) (list (read-char) x))))
(define ({q}e x) (list (with-let (unlet) (+ x 1)) (with-let (unlet) x) (procedure? (with-let (unlet) car))))
(define ({q}z x) (list (*zv* 'print-length) (*zv* 'safety) x))
=({q}t '(1 2))
=({q}t 'a)
=({q}t 5)
=({q}u 3)
=({q}u 'a)
=({q}n 5)
=({q}n -2.5)
=({q}n 'a)
=({q}s 1)
=({q}s 'a)
=({q}e 1)
=({q}e 'a)
=({q}z 1)
(set! car #_cadr)
=({q}t '(1 2))
=({q}e 2)
(set! car #_car)
=({q}t '(1 2))""",
    # ---- closure calls of every argument shape, run as the test suite runs
    # its cases: at top level (eval in a fresh let) and as a function's body ----
    """(define-constant ({q}k1 x) (+ x 1))
(define-constant ({q}kv x) (vector-ref x 2))
(define-constant ({q}ks x) (* x x))
(define-constant ({q}kh x) (and (pair? x) (car x)))
(define-constant ({q}kb x) (and (integer? x) (> x 3)))
(define-constant ({q}kl x) (length x))
(define ({q}t0) 'zero)
(define ({q}s1 a) (+ a 1))
(define ({q}u1 a) (set! {q}n (+ {q}n 1)) (- a 1))
(define ({q}s2 a b) (list a b))
(define ({q}u3 a b c) (set! {q}n (+ {q}n 1)) (list a b c))
(define ({q}s4 a b c d) (list a b c d))
(define ({q}p5 a b c d e) (+ a b c d e))
(define ({q}mi a b) (- a b))
(define {q}n 0)
%(let ((n 41) (r 1.5) (v (vector 1 2 3)) (l '(7 8))) (list ({q}k1 n) ({q}k1 r) ({q}kv v) ({q}ks n) ({q}ks r) ({q}kh l) ({q}kh n) ({q}kb n) ({q}kl l) ({q}k1 (car l)) ({q}ks (car l)) ({q}kv (vector 4 5 6)) ({q}kh (cdr l)) ({q}kb (car l))))
%(let ((n 'a) (r "s") (v (list 1 2 3)) (l 5)) (list ({q}k1 n) ({q}k1 r) ({q}kv v) ({q}ks n) ({q}kh l) ({q}kb n) ({q}kl l)))
%(let ((x 5) (y 7) (l '(1 2))) (list ({q}t0) ({q}s1 x) ({q}s1 3) ({q}s1 (car l)) ({q}s1 ({q}u1 x)) ({q}s2 x y) ({q}s2 x 10) ({q}s2 10 x) ({q}s2 (car l) (cadr l)) ({q}s2 ({q}u1 x) ({q}u1 y)) ({q}u3 x ({q}u1 y) x) ({q}s4 x y x y) ({q}s4 1 (car l) x 2) ({q}s4 ({q}u1 x) y x y) ({q}p5 1 2 3 4 5) ({q}mi 5 3) ({q}mi x (car l))))
%(let ((x 'a) (y 7.5) (l '(1 2))) (list ({q}s1 x) ({q}s1 (car l)) ({q}s2 x y) ({q}u3 x y x) ({q}p5 1 2 x 4 5) ({q}mi y (car l))))
(set! + #_-)
%(let ((x 5) (l '(1 2))) (list ({q}k1 x) ({q}s1 x) ({q}s1 (car l)) ({q}p5 1 2 3 4 5)))
(set! + #_+)
%(let ((x 5) (l '(1 2))) (list ({q}k1 x) ({q}s1 x) ({q}s1 (car l)) ({q}p5 1 2 3 4 5)))""",
    """(define* ({q}rk (a 0)) (list a))
(define ({q}small? x) (and (integer? x) (< x 3)))
(define ({q}count! h k) (hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1)))
(define ({q}ar lst) (let ((f (lambda (a b) a))) (apply f lst)))
(define ({q}rm x) (define (rm n l) (if (null? l) '() (if (= (remainder (car l) n) 0) (rm n (cdr l)) (cons (car l) (rm n (cdr l)))))) (rm 2 x))
(define ({q}pinc x) (+ x 1))
(define ({q}use y) (list ({q}pinc y) ({q}pinc y)))
%(let ((x1 1)) (list ({q}rk :a x1) ({q}rk x1) ({q}rk)))
%(let ((h (make-hash-table 8 eq? (cons symbol? {q}small?)))) (list ({q}count! h 'a) ({q}count! h 'a) (catch #t (lambda () ({q}count! h 'a)) (lambda (t i) t))))
%(list ({q}ar (list 1 2)) (catch #t (lambda () ({q}ar (list 1 'x 3))) (lambda (t i) t)))
%(list ({q}rm '(1 2 3 4 5)) ({q}rm '(4 6 7)) (catch #t (lambda () ({q}rm '(1 a))) (lambda (t i) t)))
%(list ({q}use 1) ({q}use 2.5) (catch #t (lambda () ({q}use 'a)) (lambda (t i) t)))
(set! {q}rk (lambda* (b (a 5)) (list b a)))
%(let ((x1 1)) (list ({q}rk :a x1) ({q}rk x1)))
(set! {q}pinc (lambda (x) (* x 10)))
%(list ({q}use 1) ({q}use 2.5))""",
    # ---- setters: of a call's value, of a call without a setter, of a variable ----
    """(define {q}store (list 'a 'b 'c))
(define {q}item (dilambda (lambda (i) (list-ref {q}store i)) (lambda (i x) (list-set! {q}store i (list 'set i x)))))
(define ({q}f x) (list ({q}item 1) (set! ({q}item 1) (+ x 1)) {q}store))
=({q}f 1)
=({q}f 2.5)
=({q}f 'a)
(define ({q}p) (set! (newline) 1))
=({q}p)
=({q}p)
(define {q}typed 0)
(set! (setter '{q}typed) integer?)
(define ({q}ty x) (let-temporarily (({q}typed x)) {q}typed))
=({q}ty 1)
=({q}ty 1.5)
=(list ({q}ty 2) {q}typed)
(define {q}watched 0)
(define {q}seen '())
(set! (setter '{q}watched) (lambda (s v) (set! {q}seen (cons v {q}seen)) v))
(define ({q}w x) (list (let-temporarily (((setter '{q}watched) #f)) (set! {q}watched x) {q}watched) (procedure? (setter '{q}watched)) (begin (set! {q}watched 1) {q}seen)))
=({q}w 3)
=({q}w 'b)
(define ({q}cl) (let ((a 1) (b 2)) (let ((c (copy (curlet)))) (let-set! c 'a 10) (list a (let-ref c 'a) (let-ref c 'b)))))
=({q}cl)
=({q}cl)""",
    # ---- fx shapes over a function's own parameters and globals ----
    """(define {q}lst (list 1 2))
(define {q}gn 10)
(define ({q}s3 a b c) (list (eq? a {q}lst) (eq? b {q}lst) c))
(define ({q}s4 a b c d) (list (eq? a {q}lst) (eq? b {q}lst) (eq? c {q}lst) d))
(define ({q}p3 z y x) (list (+ x 1) (- x 1) (= x 0) (+ y z) (< z x) (list x y z) (vector-ref (vector x y z) 1)))
(define ({q}rg x) (list (= x {q}gn) (+ x {q}gn)))
(define ({q}last s) (string-ref s (- (string-length s) 1)))
(define ({q}len2? x) (and (pair? x) (pair? (cdr x)) (null? (cddr x))))
(define ({q}len3? x) (and (pair? x) (pair? (cdr x)) (pair? (cddr x))))
(define ({q}vs x a b) (list (vector (car x) (cadr x) (car x) (cadr x) (car x)) (vector a b a b a)))
(define ({q}nm x y) (not (memq (car x) y)))
(define ({q}vr v i) (vector-ref v i))
(define ({q}pr x) (list (real-part x) (keyword? x) (proper-list? x)))
(define ({q}gt a b) (list (>= a b) (> a b) (memq a b) (car (car a)) (<= b 1)))
(define ({q}ns x n) (number->string (car x) (car n)))
=(list ({q}s3 {q}lst 1 2) ({q}s4 1 {q}lst {q}lst 'd) ({q}p3 1 2 3) ({q}p3 1.5 2 0) ({q}rg 10) ({q}rg 2.5))
=(list ({q}last "abc") ({q}len2? '(1 2)) ({q}len2? '(1)) ({q}len3? '(1 2 3)) ({q}len3? 5) ({q}vs '(1 2) 'a 'b) ({q}nm '(a) '(a b)) ({q}nm '(c) '(a)))
=(list ({q}vr (vector 1 2) 1) ({q}pr 1.5) ({q}pr :k) ({q}pr '(1 2)) ({q}ns '(255) '(16)) ({q}ns '(7) '(2)))
=({q}p3 'a 2 3)
=({q}rg 'a)
=({q}last "")
=({q}last 'a)
=({q}vs 5 1 2)
=({q}nm 5 '(a))
=({q}vr (vector 1 2) 2)
=({q}vr '(1 2) 0)
=({q}pr 'a)
=({q}ns '(1.5) '(16))
=({q}ns '(10) '(37))
=({q}gt '((1)) '(2))
=({q}gt 3 2)
=({q}gt 2.5 3)
=({q}gt 'a 1)
(set! car #_cadr)
=(list ({q}vs '(1 2 3) 1 2) ({q}nm '(a b) '(b)) ({q}ns '(1 2) '(1 16)))
(set! car #_car)
=(list ({q}vs '(1 2 3) 1 2) ({q}nm '(a b) '(b)))""",
    """(define {q}v (vector 10 20 30 40))
(define ({q}two a b c d r i j) (list (- (* a b) (* c d)) (+ (* a a) (* b b)) (+ (* r r) (* a a)) (< (- a b) (- c d))
  (- (vector-ref {q}v i) (vector-ref {q}v j)) (- (* a b) (* c a)) (* (- a b) (- c a)) (< (- a b) (- c a))
  (* 2.0 (* i j)) (* 1/2 (* i i)) (< {q}v a c)))
(define ({q}nv l y x i j) (list (+ x (vector-ref {q}v i)) (vector-ref {q}v (+ i j)) (- (vector-ref {q}v i) y)
  (* y (vector-ref {q}v i)) (- (vector-ref {q}v i) (vector-ref {q}v j)) (+ y (car l)) (= (+ y i) 5) (= (- y i) 3)
  (vector-ref (vector-ref (vector {q}v {q}v) i) j) (>= y (vector-ref {q}v i)) (eq? y (vector-ref {q}v i))))
(define ({q}do a b c) (list (do ((i a (- i b)) (acc '() (cons i acc))) ((< i c) acc)) (let ((n 0)) (do () ((= n 3) n) (set! n (+ n 1))))
  (do ((i 0 (+ i 1)) (j 0 (+ j i)) (k 0)) ((= i 4) (list j k)))))
(define ({q}it l n) (let ((it (make-iterator l))) (do ((i 0 (+ i 1))) ((= i n) (list (iterate it) (iterate it))) (iterate it))))
=({q}two 3 4 9223372036854775807 2 1/2 0 3)
=({q}two 1.5 -2 3 4.5 0.25 1 2)
=({q}two 'a 4 5 2 1 0 3)
=({q}two 3 4 5 2 1 0 7)
=({q}nv '(1 2 3) 4 9223372036854775807 1 2)
=({q}nv '(1.5) 2.5 1 0 1)
=({q}nv '(1) 4 1 4 0)
=({q}nv '(1) 'a 1 0 1)
=({q}nv '(1) 4 1 1.5 1)
=({q}do 5 2 1)
=({q}do 5.5 1.5 0)
=({q}do 'a 1 0)
=({q}it '(1 2 3 4 5) 2)
=({q}it (vector 1 2) 1)
=({q}it 5 1)
(set! * #_+)
=({q}two 3 4 5 2 1 0 3)
=({q}nv '(1 2 3) 4 2 1 2)
(set! * #_*)
=({q}two 3 4 5 2 1 0 3)""",
    # ---- the profiler: closures made while it is on start with profile-in ----
    """(set! (*zv* 'profile) 1)
(define ({q}fib n) (if (< n 2) n (+ ({q}fib (- n 1)) ({q}fib (- n 2)))))
(define ({q}d n) (if (= n 0) (list 'bottom) (cons n ({q}d (- n 1)))))
(set! (*zv* 'profile) 0)
=({q}fib 10)
=({q}d 3)
=({q}fib 'a)
=({q}d "s")
=(catch #t (lambda () ({q}d 'x)) (lambda (t i) (list t (vector? (*zv* 'profile-info)))))
(set! (*zv* 'profile-info) #f)""",
    # ---- and/or over globals, setters and calls run the suite's three ways ----
    """(define {q}x 1)
(define {q}z (list 5))
(define {q}y #f)
(define {q}store (list 'a 'b 'c))
(define {q}item (dilambda (lambda (i) (list-ref {q}store i)) (lambda (i x) (list-set! {q}store i (list 'set i x)))))
(define {q}w 0)
(define {q}seen '())
(set! (setter '{q}w) (lambda (s v) (set! {q}seen (cons v {q}seen)) v))
(define ({q}p5 a b c d e) (+ a b c d e))
(define ({q}mi a b) (- a b))
(define {q}code (list '+ 5 3 1 2 4))
%(list (and (car {q}z) {q}x 'q) (and {q}x (car {q}z) 'q) (and {q}x 'q (car {q}z)) (and (pair? {q}y) {q}x 1) (or {q}y (car {q}z)))
%(list ({q}item 1) (set! ({q}item 1) (+ 1 1)) {q}store)
%(list (let-temporarily (((setter '{q}w) #f)) (set! {q}w 3) {q}w) (procedure? (setter '{q}w)) (begin (set! {q}w 1) {q}seen))
%(list ({q}p5 1 2 3 4 5) ({q}mi 5 3) (eval {q}code))
(set! {q}z 'a)
(set! {q}x 2.5)
%(list (and (car {q}z) {q}x 'q) (and {q}x (car {q}z) 'q) (and {q}x 'q (car {q}z)))
%(list ({q}p5 1 2 3 4 'e) ({q}mi 5 {q}x))
(set! {q}z (list #f))
%(list (and (car {q}z) {q}x 'q) (and {q}x (car {q}z) 'q) (and {q}x 'q (car {q}z)))""",
    # ---- typed cells through zv-optimize: multi-dimensional float and int
    # vectors, stores of every operand kind, tests of if/when/cond/or, do runners ----
    """(define ({q}o v w m i j x k l s c p)
  (map (lambda (e) (catch #t (lambda () (let ((r (eval (#_list (quote zv-optimize) (#_list (quote #_list) (#_list (quote quote) e))) (curlet)))) (if (eq? r #<undefined>) (eval e (curlet)) r))) (lambda (t i) t)))
       (quote ((float-vector-ref v i) (+ 0.0 (v i)) (* 2.0 (float-vector-ref v i)) (float-vector-ref v (+ i 1)) (float-vector-ref m i j)
               (float-vector-set! m i j 0.5) (float-vector-set! m 1 j x) (float-vector-set! m i j (+ x 1.0)) (float-vector-set! v i x) (float-vector-set! v i 2.5)
               (float-vector-set! v i (* x (float-vector-ref v i))) (float-vector-set! m i j (* x (float-vector-ref m i j)))
               (int-vector-ref w i) (w i) (+ 1 (int-vector-ref w i)) (int-vector-ref w (+ i 1)) (int-vector-set! w i (+ k 1)) (int-vector-set! w i 7)
               (logbit? k 0) (logbit? k 5) (logbit? k 62) (logbit? k k) (logbit? (+ k 1) 3) (< s 1) (= k 0) (<= k i) (< (car l) i) (>= (car l) i)
               (char<? c s) (char<? c #\\b) (char=? c (string-ref s 0)) (eq? (car l) (cadr l)) (equal? (car l) x) (equivalent? (car l) x) (eq? p (car l))
               (string? s) (integer? k) (string? (car l)) (iterator-at-end? (make-iterator l))
               (if (not (symbol? x)) 1) (if (not (eq? x #t)) 1) (if (not (equal? l 12)) 1) (if (not (eq? x (car (cdr l)))) 1) (if (not (< k i)) 1 2)
               (if (not (= k (+ i 1))) 1) (if (= k i) k i) (if (< k 3) 1 2) (if (< (+ k 1) 3) 1)
               (cond (k 1)) (cond ((< k 0) -1) (else 1)) (or (car l) k) (or (pair? l) (null? l) p) (when k 1) (when (pair? l) (set! p l) (car p))
               (set! (l i) (+ (l i) 2)) (list-set! l 0 (+ (car l) 1)) (vector-set! p 0 (list x)) (set! k (+ k 1))
               (do () ((> k 10) k) (set! k (+ k 1))) (do ((n 0 (+ n 1))) ((= n 3) n)) (do ((n 0 (+ n 1)) (acc () (cons n acc))) ((= n 3) acc))
               (do ((n 0 (+ n 1))) ((>= n 2)) (float-vector-set! v n (float-vector-ref v n))) (do ((n 0 (+ n 1))) ((and (> n 2) n)))
               (dotimes (n 3) (set! k (+ k n))) (do ((n 0 (+ n 1))) ((= n 2) w) (int-vector-set! w n (+ (int-vector-ref w n) 1)))
               (do ((r 0 (+ r 1)) (acc () (cons (do ((n 0 (+ n 1))) ((= n r) n) (+ n 1)) acc))) ((= r 3) acc))
               (do ((r 0 (+ r 1))) ((= r 2) v) (do ((n 0 (+ n 1))) ((= n 2)) (float-vector-set! v n (* 2.0 (float-vector-ref v n)))))))))
=({q}o (float-vector 1.5 -0.0 2.0) (int-vector 5 -6 9223372036854775807) (make-float-vector '(2 3) 1.0) 1 2 0.5 3 (list 1 2 3) "abc" #\\a (vector 1 2))
=({q}o (float-vector 1.5 +nan.0 +inf.0) (int-vector 1 2 3) (make-float-vector '(2 3 2) 0.0) 0 1 -2.5 -1 (list 2 2) "b" #\\z (vector 0))
=({q}o (float-vector 1.5) (int-vector 5) (make-float-vector '(2 3) 1.0) 3 1 1 -7 (list 1.5 'a) "" #\\a (list 1))
=({q}o (vector 1 2 3) (byte-vector 1 2 3) (vector 1 2) 1.5 'a 'x 2.5 5 'sym "s" #f)""",
    # ---- calls of every argument count through globals, the suite's three ways ----
    """(define {q}hits 0)
(define ({q}note!) (set! {q}hits (+ {q}hits 1)))
(define ({q}t0) 'zero)
(define ({q}t0m) (+ 1 2) 'zero-m)
(define ({q}t0u) ({q}note!) 'zero-u)
(define ({q}s1 a) (+ a 1))
(define ({q}s1m a) (+ a 0) (* a 2))
(define ({q}u1 a) ({q}note!) (- a 1))
(define ({q}s2 a b) (list a b))
(define ({q}s2m a b) (car (list a)) (cons a b))
(define ({q}u2 a b) ({q}note!) (list b a))
(define ({q}s3 a b c) (list a b c))
(define ({q}u3 a b c) ({q}note!) (list c b a))
(define ({q}s5 a b c d e) (list a b c d e))
(define ({q}u5 a b c d e) ({q}note!) (list e d c b a))
(define ({q}r0 . xs) xs)
(define ({q}r1 a . xs) (cons a xs))
(define ({q}less a b) (< a b))
(define {q}y #f)
(define {q}x 2)
%(let ((x 5) (y 7) (l '(1 2))) (list ({q}t0) ({q}t0m) ({q}t0u) ({q}s1m x) ({q}s1m (car l)) ({q}s1m ({q}u1 y)) ({q}u1 ({q}s1 x)) ({q}s2m x y) ({q}s2m (car l) y) ({q}u2 x y) ({q}u2 ({q}u1 x) y) ({q}s3 x y x) ({q}s3 (car l) (cadr l) 9) ({q}s3 x y ({q}u1 x)) ({q}u3 x (car l) y) ({q}s5 x y x y x) ({q}s5 1 2 3 4 ({q}u1 x)) ({q}u5 x y x y x) ({q}u5 ({q}u1 x) 2 3 4 5) ({q}r0) ({q}r0 x y) ({q}r0 ({q}u1 x) y) ({q}r1 x) ({q}r1 x y (car l)) ({q}less 1 2) ({q}less x y)))
%(let ((x 'a) (y "s") (l '(1.5 2))) (list ({q}s1m (car l)) ({q}s2m x y) ({q}u2 x y) ({q}s3 x y x) ({q}u5 x y x y x) ({q}r1 x y (car l)) (catch #t (lambda () ({q}less x y)) (lambda (t i) t)) (catch #t (lambda () ({q}s1m x)) (lambda (t i) t))))
%(list (case (list 1) (((1)) 'same) (else 'different)) (case (car (list 2.5)) ((2.5) 'a) (else 'b)) (cond ({q}y 1) ({q}x 2) (else 3)) (cond ({q}y 1) (#f 2) (#t 3)))
(set! {q}y 'now)
(set! {q}s1m (lambda (a) (list 'new a)))
%(let ((x 5) (l '(1 2))) (list ({q}s1m x) ({q}s1m (car l)) (cond ({q}y 1) ({q}x 2) (else 3))))""",
    # ---- a head resolved in a let that changes between calls; names rebound under a recursion ----
    """(define {q}hl (inlet))
(define ({q}put! name v) (cutlet {q}hl name) (varlet {q}hl name v))
(define {q}s1 (with-let {q}hl (lambda (x) (h1 x))))
(define {q}s1c (with-let {q}hl (lambda (i) (h1 5))))
(define {q}s1p (with-let {q}hl (lambda (x) (h1 (+ x 1)))))
(define {q}s2 (with-let {q}hl (lambda (x) (h2 x (+ x 1)))))
(define {q}s2k (with-let {q}hl (lambda (x) (h2 x 'k))))
(define ({q}all x) (map (lambda (f) (catch #t (lambda () (f x)) (lambda (t i) t))) (list {q}s1 {q}s1c {q}s1p {q}s2 {q}s2k)))
=({q}all 1)
({q}put! 'h1 abs)
({q}put! 'h2 list)
=({q}all 1)
=({q}all -2.5)
({q}put! 'h1 (lambda (x) (* x 10)))
({q}put! 'h2 (lambda (a b) (cons b a)))
=({q}all 1)
=({q}all 'a)
({q}put! 'h1 (vector 0 1 2 3 4 5 6 7))
({q}put! 'h2 (hash-table 1 2))
=({q}all 1)
({q}put! 'h1 (lambda* (x (y 2)) (list x y)))
({q}put! 'h2 car)
=({q}all 1)
(define ({q}len l) (if (null? l) 0 (+ 1 ({q}len (cdr l)))))
(define ({q}cnt n) (cond ((= n 0) 0) (else (+ 1 ({q}cnt (- n 1))))))
(define {q}old (list {q}len {q}cnt))
(set! {q}len (lambda (l) ((list-ref {q}old 0) l)))
(set! {q}cnt (lambda (n) ((list-ref {q}old 1) n)))
(define ({q}lu l) (+ 0 ({q}len l)))
%(list ({q}len (make-list 2000 0)) ({q}cnt 2000) ({q}lu '(1 2 3)))
=(list ({q}len '(1 2 . 3)) ({q}cnt 'a))
=({q}cnt 2.0)""",
    # ---- several values where one is tested, an escape with none; setters of a let ----
    """(define ({q}two) (values 1 2))
(define ({q}pif) (if ({q}two) 'a 'b))
(define ({q}punless) (unless ({q}two) 'a))
(define ({q}pwhen) (when ({q}two) 'a))
(define ({q}none) (if (not (call-with-exit (lambda (ret) (ret)))) 'a 'b))
(define ({q}bind) (let ((v (call-with-exit (lambda (ret) (ret 0 0))))) v))
(define ({q}out x) (map (lambda (t) (catch #t t (lambda (type info) (list type (apply format #f info))))) (list {q}pif {q}punless {q}pwhen {q}none {q}bind)))
=({q}out 1)
=({q}out 2)
(define {q}w 0)
(define {q}seen '())
(set! (setter '{q}w) (lambda (s v) (set! {q}seen (cons v {q}seen)) v))
(define {q}top (rootlet))
%(begin (set! {q}seen '()) (list (let-temporarily (((setter '{q}w {q}top) #f)) (set! {q}w 3) {q}w) (procedure? (setter '{q}w)) (begin (set! {q}w 1) {q}seen)))
%(let ((a 1) (b 2)) (let ((c (copy (curlet)))) (let-set! c 'a 10) (list a (let-ref c 'a) (let-ref c 'b))))
(define {q}n1 1)
%(let* ((outer (current-output-port)) (s (with-output-to-string (lambda () (display "a") (write {q}n1)))) (same (eq? outer (current-output-port)))) (list s same))
(define* ({q}rk (a 0)) (list a))
(define {q}x1 1)
%(let* ((one ({q}rk :a {q}x1)) (two (begin (set! {q}rk (lambda* (b (a 5)) (list b a))) ({q}rk :a {q}x1))) (three (begin (set! {q}rk (lambda (x y) (list 'plain x y))) ({q}rk :a {q}x1))) (four (begin (set! {q}rk (vector 'v0 'v1)) (catch #t (lambda () ({q}rk :a {q}x1)) (lambda (t i) t))))) (set! {q}rk (lambda* ((a 0)) (list a))) (list one two three four))""",
    # ---- tail calls through and/or/if nested the other ways (the suite has none) ----
    """(define ({q}t1 n) (and (> n -1) (if (> n 0) ({q}t1 (- n 1)) 'z)))
(define ({q}t2 n) (and (> n -1) (or (= n 0) (= n 100) ({q}t2 (- n 1)))))
(define ({q}t3 n a b) (and (> n -1) (or (= n 0) ({q}t3 (- n 1) b a))))
(define ({q}t4 n) (if (< n 0) 'neg (if (= n 0) 'zero ({q}t4 (- n 1)))))
(define ({q}t5 n) (or (< n 0) (and (> n 0) (< n 100) ({q}t5 (- n 1)))))
(define ({q}t6 n a b) (or (< n 0) (and (> n 0) ({q}t6 (- n 1) b a))))
(define ({q}t7 n a) (or (< n 0) (and (> n 0) ({q}t7 (- n 1) a))))
(define ({q}t8 n a) (and (> n -1) (or (= n 0) ({q}t8 (- n 1) (cons n a)))))
(define ({q}all n) (list ({q}t1 n) ({q}t2 n) ({q}t3 n 1 2) ({q}t4 n) ({q}t5 n) ({q}t6 n 1 2) ({q}t7 n 1) ({q}t8 n 'a)))
=({q}all 5)
=({q}all 0)
=({q}all 2.5)
=({q}all -1)
=({q}all 'a)
=({q}all 20000)
(set! > #_>=)
=({q}all 3)
(set! > #_>)
=({q}all 3)""",
    # ---- inline fx shapes as one argument among others, over one to three parameters ----
    """(define-expansion ({q}out e) `(catch #t (lambda () (car (list ,e 1 2 3))) (lambda (type info) (list type (apply format #f info)))))
(define {q}gn 10)
(define {q}gl (list 'g 1))
(define {q}lo 100000)
(define {q}hi 200000)
(define ({q}id x y) (list ({q}out (eq? x y)) ({q}out (eq? x 'a)) ({q}out (not (eq? x y))) ({q}out (eq? (car y) 'a)) ({q}out (eq? (caar y) 'a))
  ({q}out (not (eq? (car y) 'a))) ({q}out (memq x y)) ({q}out (memq x '(a b))) ({q}out (memq x '(a b c))) ({q}out (memq x '(1 a b 3 c)))
  ({q}out (assq x y)) ({q}out (char=? x #\\a)) ({q}out (memq (car y) '(a b))) ({q}out (hash-table-ref (car y) x)) ({q}out (car (car y)))
  ({q}out (cons (cdr x) (cdr y))) ({q}out (list (car x) (car y))) ({q}out (> (+ x 1) y)) ({q}out (> (vector-ref y 0) x))
  ({q}out (or (and (pair? x) (car x)) (and (pair? y) (car y)) (and (symbol? x) x)))))
(define ({q}two x y n) (list (abs (car x)) (+ (car x) (car y)) (- n (car y)) (- (car x) n) (* 3 (car y)) (expt (car x) 2) (cons (car x) (cdr y))
  (number->string (car x) (car {q}gl)) (eq? (car y) 'q) (not (pair? (car x))) (= (+ n 1) 5) (= (- n 1) 3) (+ (* n n) (car x))))
(define ({q}rg x) (list (= x {q}gn) (car {q}gl) (+ x {q}gn) (< {q}lo x {q}hi) (* x 1.5) (- x 1.0) (+ (* x x) {q}gn) (char=? x #\\a)))
(define ({q}fp n) (if (< n 2.0) n (+ ({q}fp (- n 1.0)) ({q}fp (- n 2.0)))))
(define ({q}lt a b c) (list (< {q}lo a {q}hi) (< a b c) (cons a (car b)) (list a b 1) (vector a b c)))
=({q}id 'a '(a b))
=({q}id #\\a (list (hash-table #\\a 1)))
=({q}id 5 '((a) b))
=({q}id '(1 2) (vector 2 3))
=({q}id 'c 5)
=({q}two '(2) '(3 4) 5)
=({q}two '(2.5) '(q) 4)
=({q}two '(a) '(3) 1)
=({q}two 5 '(1) 1)
=(list ({q}rg 10) ({q}rg 150000) ({q}rg 2.5))
=({q}rg #\\a)
=(list ({q}fp 10.0) ({q}fp 10) ({q}fp 3/2))
=({q}fp 'a)
=(list ({q}lt 150000 '(1) 3) ({q}lt 1 '(2) 3) ({q}lt 2.5 '(a) 1.5))
=({q}lt 'a '(1) 3)
(set! car #_cdr)
=(list ({q}id 'a '(a b)) ({q}two '(2 3) '(3 4) 5))
(set! car #_car)
=(list ({q}id 'a '(a b)) ({q}two '(2 3) '(3 4) 5))""",
]


# ---- random numeric expressions through zv-optimize, in a let of their
# variables: compiled where they compile, else evaluated ----
FLOATS = ['0.0', '-0.0', '1.5', '-2.25', '1e-300', '1e300', '-7.0', '0.1', '0', '3', '-4', '1/3', '+inf.0', '-inf.0',
          '+nan.0']
INTS = ['0', '1', '-1', '2', '7', '-64', '4611686018427387904', '9223372036854775807', '-9223372036854775808', '3']


def float_expr(r, d):
    if d <= 0 or r.random() < 0.3:
        return r.choice(['x', 'y', 'z']) if r.random() < 0.55 else r.choice(FLOATS)
    y = r.random()
    if y < 0.2:
        return '(%s %s)' % (r.choice(['abs', 'sin', 'cos', '-', '/', 'floor', 'sqrt', 'exp', 'truncate']), float_expr(r, d - 1))
    if y < 0.35:
        return '(%s %s)' % (r.choice(['+', '-', '*']), ' '.join(float_expr(r, d - 1) for _ in range(r.randint(3, 4))))
    if y < 0.45:
        return '(%s %s)' % (r.choice(['+', '*']), ' '.join(float_expr(r, 0) for _ in range(r.randint(5, 8))))
    return '(%s %s %s)' % (r.choice(['+', '-', '*', '/', '+', '-', '*', 'max', 'min', 'atan', 'expt']),
                           float_expr(r, d - 1), float_expr(r, d - 1))


def int_expr(r, d):
    if d <= 0 or r.random() < 0.3:
        return r.choice(['a', 'b', 'c']) if r.random() < 0.55 else r.choice(INTS)
    y = r.random()
    if y < 0.25:
        return '(%s %s)' % (r.choice(['abs', '-', 'lognot', 'integer-length']), int_expr(r, d - 1))
    if y < 0.5:
        return '(%s %s %s)' % (r.choice(['quotient', 'remainder', 'modulo', 'ash']), int_expr(r, d - 1),
                               r.choice(['1', '2', '-1', '-3', '7', '0', '62', '-64']))
    return '(%s %s %s)' % (r.choice(['+', '-', '*', '+', '-', '*', 'max', 'min', 'logand', 'logior', 'logxor']),
                           int_expr(r, d - 1), int_expr(r, d - 1))


def top_int_expr(r):
    y = r.random()
    if y < 0.12:
        return '(%s %s %s)' % (r.choice(['/', '<', '=', 'complex', '>=', 'logbit?']), int_expr(r, 2), int_expr(r, 2))
    if y < 0.2:
        return '(number->string %s)' % int_expr(r, 2)
    if y < 0.3:
        return '(if (%s %s %s) %s %s)' % (r.choice(['<', '=', '>', '<=']), int_expr(r, 1), int_expr(r, 1),
                                          int_expr(r, 2), int_expr(r, 2))
    return int_expr(r, 3)


def top_float_expr(r):
    y = r.random()
    if y < 0.15:
        return '(%s %s %s)' % (r.choice(['<', '=', '>', '>=']), float_expr(r, 2), float_expr(r, 2))
    if y < 0.25:
        return '(if (%s %s %s) %s %s)' % (r.choice(['<', '=', '>']), float_expr(r, 1), float_expr(r, 1),
                                          float_expr(r, 2), float_expr(r, 2))
    return float_expr(r, 3)


def optimized(e):
    return '(let ((r (zv-optimize (#_list (quote %s))))) (if (eq? r #<undefined>) %s r))' % (e, e)


def random_scene(r, q):
    lines = []
    for _ in range(r.randint(8, 14)):
        if r.random() < 0.5:
            names, pool, e = 'xyz', FLOATS, top_float_expr(r)
        else:
            names, pool, e = 'abc', INTS, top_int_expr(r)
        binds = ' '.join('(%s %s)' % (n, r.choice(pool)) for n in names)
        lines.append('=(catch #t (lambda () (let (%s) %s)) (lambda (t i) t))' % (binds, optimized(e)))
    # in a function whose parameters change type between calls
    e = top_float_expr(r) if r.random() < 0.5 else top_int_expr(r)
    params = 'x y z' if 'x' in e or 'y' in e or 'z' in e else 'a b c'
    lines.append('(define ({q}f %s) %s)' % (params, optimized(e)))
    pool = FLOATS if params == 'x y z' else INTS
    for _ in range(3):
        lines.append('=({q}f %s)' % ' '.join(r.choice(pool) for _ in range(3)))
    lines.append("=({q}f %s 'a)" % ' '.join(r.choice(pool) for _ in range(2)))
    return '\n'.join(lines)


# %EXPR runs EXPR as the test suite runs its cases: evaluated at top level
# (in a fresh let) and as the body of a function called twice
THREE = ('(define (cover-three body) (let* ((run (lambda (thunk) (catch #t thunk (lambda (t i) (list (quote error) t)))))'
         ' (top (run (lambda () (eval (cons (quote begin) (copy body :readable)) (sublet (rootlet))))))'
         ' (f (eval (list (quote let) () (cons (quote define) (cons (list (quote three-way)) (copy body :readable)))'
         ' (quote three-way)) (rootlet)))) (list top (run f) (run f))))')


# ---- fx shapes over a function's own parameters: each expression the body of
# a function of (a b c), so that a, b and c are the first, second and third
# slots of its let; operands are parameters, their car/cdr, small calls of
# them, constants and globals ----
OPS2 = ['>=', '>', '<', '<=', '=', '+', '-', '*', 'memq', 'eq?', 'cons', 'list', 'vector-ref', 'hash-table-ref',
        'char=?', 'string-ref', 'number->string', 'assq', 'equal?', 'max', 'quotient', 'remainder', 'append']
OPS1 = ['car', 'cdr', 'cddr', 'cadr', 'abs', 'not', 'null?', 'pair?', 'integer?', 'string?', 'length', 'real-part',
        'keyword?', 'symbol?', 'vector?', 'zero?', 'char?', 'list']
LEAVES = ['a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', '{q}g', '1', '2', '0', '2.5', '#\\a', "'x", "'(1 2)"]


def operand(r, d, leaves):
    if d <= 0 or r.random() < 0.7:
        return r.choice(leaves)
    y = r.random()
    if y < 0.5:
        return '(%s %s)' % (r.choice(['car', 'cdr', 'cadr', 'cddr', 'abs', '-', 'length']), operand(r, d - 1, leaves))
    return '(%s %s %s)' % (r.choice(['+', '-', '*', 'vector-ref', 'list', 'cons']), operand(r, d - 1, leaves),
                           operand(r, d - 1, leaves))


def param_expr(r, leaves):
    y = r.random()
    if y < 0.25:
        return '(%s %s)' % (r.choice(OPS1), operand(r, 2, leaves))
    if y < 0.85:
        return '(%s %s %s)' % (r.choice(OPS2), operand(r, 2, leaves), operand(r, 2, leaves))
    return '(%s %s %s %s)' % (r.choice(['list', 'vector', '+', '<', 'memq', 'assoc', 'member', 'hash-table-set!']),
                              operand(r, 1, leaves), operand(r, 1, leaves), operand(r, 1, leaves))


PARAM_ARGS = [["'(1 2 3)", "'(2 3)", '1'], ['1', '2', '3'], ['2.5', '1/2', "'(1 2)"], ['(vector 1 2 3)', '1', '2'],
              ['#\\a', '#\\b', '"abc"'], ["'x", "'(x y)", "'((x . 1))"], ['(hash-table 1 2)', '1', '(list 1 2)'],
              ["'a", '"s"', '#f']]


def param_scene(r, q):
    # two parameters or three: the let's slots are named by position
    ps = r.choice(['a b', 'a b c'])
    leaves = [x for x in LEAVES if x != 'c'] if ps == 'a b' else LEAVES
    n = r.randint(20, 30)
    lines = ['(define {q}g %s)' % r.choice(['1', "'(1 2)", '2.5', "'x"])]
    for k in range(n):
        body = r.choice(['(list %s)', '(list %s)', '(list %s)', '%s', '(if %s 1 2)', '(let ((x %s)) x)', '(cons a %s)'])
        lines.append('(define ({q}e%d %s) %s)' % (k, ps, body % param_expr(r, leaves)))
    lines.append('(define ({q}run %s) (map (lambda (f) (catch #t (lambda () (f %s)) (lambda (t i) t))) (list %s)))'
                 % (ps, ps, ' '.join('{q}e%d' % k for k in range(n))))
    k = len(ps.split())
    for args in r.sample(PARAM_ARGS, 4) + [PARAM_ARGS[0]]:
        lines.append('=({q}run %s)' % ' '.join(args[:k]))
    op = r.choice(['car', '+', '>=', 'memq', 'cdr'])
    lines.append('(set! %s %s)' % (op, {'car': '#_cdr', '+': '#_-', '>=': '#_<', 'memq': '#_member', 'cdr': '#_car'}[op]))
    lines.append('=({q}run %s)' % ' '.join(PARAM_ARGS[1][:k]))
    lines.append('(set! %s #_%s)' % (op, op))
    lines.append('=({q}run %s)' % ' '.join(PARAM_ARGS[0][:k]))
    return '\n'.join(lines)


# the scenes' lists are printed whole; the setting is put back after them
PRINT_ALL = "(define cover-print-length (*zv* 'print-length)) (set! (*zv* 'print-length) 1000)"
PRINT_AS_BEFORE = "(set! (*zv* 'print-length) cover-print-length)"


def expand(text, q):
    out = []
    for line in text.replace('{q}', q).split('\n'):
        if line.startswith('%'):
            line = '=(cover-three (quote (%s)))' % line[1:]
        out.append(reach.WRITE % line[1:] if line.startswith('=') else line)
    return out


def scene_text(r, i, q):
    if i < len(SCENES):
        return SCENES[i]
    if i < len(SCENES) + 3:
        return random_scene(r, q)
    return param_scene(r, q)


COUNT = len(SCENES) + 6


def block(seed):
    """Lines of one scene taken in turn by the even seeds, and sometimes one
    more (the odd seeds have none, which keeps the programs' average cost
    close to what it was before these scenes)."""
    if seed % 2:
        return []
    r = random.Random('cover-%d' % seed)
    out = [THREE, PRINT_ALL] + expand(scene_text(r, (seed // 2) % COUNT, 'c%da' % seed), 'c%da' % seed)
    if r.random() < 0.3:
        out.extend(expand(scene_text(r, r.randrange(COUNT), 'c%db' % seed), 'c%db' % seed))
    return out + [PRINT_AS_BEFORE]


def all_scenes(seed=1):
    """every scene, one after another (for measuring what they reach)"""
    r = random.Random('cover-all-%d' % seed)
    out = [THREE, PRINT_ALL]
    for i in range(COUNT):
        out.extend(expand(scene_text(r, i, 'c%d' % i), 'c%d' % i))
    return out + [PRINT_AS_BEFORE]
