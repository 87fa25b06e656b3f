;; Calls of the shapes whose fx evaluator is chosen by rules of their own
;; (known built-ins, nested calls, typed implementations), in bodies where
;; the heads cannot change, so the unchecked operations and their chosen
;; evaluators run. Each must give what the general path gives, over operands
;; whose types matter, errors included. Then names rebound or shadowed:
;; their calls must follow the new binding, never a built-in's fast path.

(load "lib/check.scm")

;; values waiting between the arguments of a call are kept by protection, not by
;; the window of recently made cells
(set! (*zv* 'gc-temps-size) 1)

;; heads that no later definition can change: their sites skip the callee check
(for-each immutable!
          '(car cdr cadr cddr caar + - * = < > >= cons memq assq assoc vector-ref string-ref not pair? null?
            symbol? length abs eq? list vector number->string floor sqrt char? real-part vector-set!))

(define big 9223372036854775807)
(define small -9223372036854775808)
(define v (vector 10 20 30 40))
(define al '((a . 1) (b . 2)))

;; ---- flat calls of symbols and constants ----

(check 'one-symbol
       (lambda ()
         (let ((p '(1 2 3)) (c #\a) (z 1.5) (n small))
           (list (car p) (cdr p) (cadr p) (cddr p) (length p) (char? c) (char? z) (real-part z) (abs z) (abs (+ n 1))
                 (not p) (pair? p) (null? p) (symbol? c))))
       '(1 (2 3) 2 (3) 3 #t #f 1.5 1.5 9223372036854775807 #f #t #f #f))
(check 'two-symbols
       (lambda ()
         (let ((x big) (y 1) (r 1/3) (f 2.5) (k 'b))
           (list (+ x y) (- small y) (* x x) (* r f) (* x y) (= x y) (< y x) (< r f) (cons x y) (assq k al)
                 (assoc k al) (eq? k k))))
       '(9223372036854776000.0 -9223372036854776000.0 8.507059173023462e+37 0.8333333333333333 9223372036854775807
         #f #t #t (9223372036854775807 . 1) (b . 2) (b . 2) #t))
(check 'symbol-and-constant
       (lambda ()
         (let ((x big) (r 1/3) (f 0.0) (i 2) (k 'c))
           (list (+ x 1) (+ r 1) (+ r 2) (+ x 1.5) (- small 1) (- r 1) (* x 2) (* r 2.5) (= i 0) (= f 0)
                 (= f 0.0) (= i 2) (< i 3) (< r 3.0) (> i 3) (>= x 0) (vector-ref v 1) (vector-ref v i)
                 (memq k '(a b)) (memq k '(a b c)) (memq k '(a b c d e)) (eq? k 'c) (assoc k '((c . 3))))))
       '(9223372036854776000.0 4/3 7/3 9223372036854776000.0 -9223372036854776000.0 -2/3 18446744073709552000.0
         0.8333333333333333 #f #t #t #t #t #t #f #t 20 30 #f (c) (c d e) #t (c . 3)))
(check 'constant-and-symbol
       (lambda ()
         (let ((x big) (r 1/3) (i 0))
           (list (cons 1 x) (+ 1.5 r) (+ 2 x) (- 1.5 r) (* 2 x) (* 2.5 r) (= 0 i) (= 0 r))))
       '((1 . 9223372036854775807) 1.8333333333333333 9223372036854776000.0 1.1666666666666667
         18446744073709552000.0 0.8333333333333333 #t #f))
(check 'three-arguments
       (lambda ()
         (let ((a 1) (b 2) (c 3) (w (vector 0 0 0)))
           (list (< a b c) (< c b a) (+ a b c) (vector-set! w a b) (vector-set! w 0 c) (vector-set! w b (car '(9)))
                 w (list a 'q 2) (list a (car '(x)) b) (list a 'q b (car '(y))))))
       '(#t #f 6 2 3 9 #(3 2 9) (1 q 2) (1 x 2) (1 q 2 y)))

;; ---- nested calls ----

(check 'one-nested-call
       (lambda ()
         (let ((l '((1) 2 3)) (e '()) (x 'sym) (n 17) (m -2.25))
           (list (pair? (car l)) (pair? (cdr l)) (null? (cdr l)) (null? (cddr l)) (symbol? (cadr l))
                 (not (pair? x)) (not (null? e)) (not (symbol? x)) (not (abs n)) (floor (sqrt n)) (char? (car l))
                 (abs (cadr l)) (abs (car (cdr l))) (abs (abs m)) (length (cdr l)))))
       '(#t #t #f #f #f #t #f #f #f 4 #f 2 2 2.25 2))
(check 'nested-call-and-symbol
       (lambda ()
         (let ((l '(1 2 3)) (y 4) (x big) (i 1) (j 2))
           (list (cons (car l) y) (assoc (cdr l) '(((2 3) . found))) (+ y (car l)) (list y (car l))
                 (cons y (cdr l)) (+ x (vector-ref v i)) (vector-ref v (vector-ref (vector 3 2 1 0) i))
                 (vector-ref v (+ i j)) (- (vector-ref v i) y) (+ (* y y) x) (+ (* x i) y) (cons (cons x y) i))))
       '((1 . 4) ((2 3) . found) 5 (4 1) (4 2 3) 9223372036854776000.0 30 40 16 9223372036854776000.0
         9223372036854776000.0 ((9223372036854775807 . 4) . 1)))
(check 'two-nested-calls
       (lambda ()
         (let ((a 3) (b 4) (c big) (d 2) (r 1/2) (i 0) (j 3))
           (list (- (* a b) (* c d)) (+ (* a a) (* b b)) (+ (* r r) (* a a)) (< (- a b) (- c d))
                 (- (vector-ref v i) (vector-ref v j)) (cons (cdr '(1 2)) (cdr '(3 4))) (cons (car '(1)) (cdr '(2 3)))
                 (list (* a b) (* c d)))))
       '(-18446744073709552000.0 25 37/4 #t -30 ((2) 4) (1 3) (12 18446744073709552000.0)))
(check 'nested-call-and-constant
       (lambda ()
         (let ((l '(a b)) (ll '((a))) (n 1) (m big) (x 1e10) (y 1e-10) (s 2) (t 3))
           (list (eq? (car l) 'a) (eq? (caar ll) 'a) (eq? (cdr l) 'a) (memq (car l) '(a b)) (memq (car l) '(b c d))
                 (< (length l) 3) (= (length l) 2) (< (length l) 3.0) (> (length l) 1) (not (pair? (cdr l)))
                 (not (null? (cdr l))) (not (eq? n 'a)) (not (< n 1)) (= n (+ n 0)) (= m (+ m 1)) (= m (- m 1))
                 (vector-ref v (+ n 1)) (vector-ref v (+ n 2)) (cons 1 (car l)) (list 2 (* s s)) (cons 2 (* s t))
                 (* 2.5 (* s t)) (* 2 (* m s)) (* 1e300 (* x y)) (cons (car (assq 'b al)) n))))
       '(#t #t #f (a b) #f #t #t #t #t #f #t #t #t #t #t #f 30 40 (1 . a) (2 4) (2 . 6) 15.0 36893488147419103000.0
         1e+300 (b . 1)))

;; ---- calls with computed arguments ----

(check 'computed-arguments
       (lambda ()
         (let ((l '(5 6)) (sl '("abc")) (k '(b)) (x big))
           (list (not (car l)) (abs (car l)) (- (car l)) (cons (car l) 1) (eq? (car k) 'b) (string-ref (car sl) 0)
                 (string-ref (car sl) 1) (memq (car k) '(a b c)) (memq (car k) '(a b)) (memq (car k) '(a b c d e))
                 (cons 1 (car l)) (* x (car l)) (+ x (car l)) (cons x (car l)) (+ (car l) x) (cons (car l) x)
                 (+ (car l) (cadr l)) (- (car l) (cadr l)) (* (car l) (cadr l)) (number->string (car l) 2)
                 (cons (car l) (cadr l)) (abs (+ x (car l))) (vector (car l) 1 2 3 4))))
       '(#f 5 -5 (5 . 1) #t #\a #\b (b c) (b) (b c d e) (1 . 5) 46116860184273880000.0 9223372036854776000.0
         (9223372036854775807 . 5) 9223372036854776000.0 (5 . 9223372036854775807) 11 -1 30 "101" (5 . 6)
         9223372036854776000.0 #(5 1 2 3 4)))

;; ---- errors: the built-in's name and the argument's position ----

(check 'errors
       (lambda ()
         (let ((p '(1 2)) (s "") (n 5) (k 'a) (r 1/2))
           (list (error-message (lambda () (car n)))
                 (error-message (lambda () (pair? (cdr s))))
                 (error-message (lambda () (abs small)))
                 (error-message (lambda () (- small)))
                 (error-message (lambda () (+ k 1)))
                 (error-message (lambda () (+ 1 k)))
                 (error-message (lambda () (* r k)))
                 (error-message (lambda () (< n k)))
                 (error-message (lambda () (vector-ref v 10)))
                 (error-message (lambda () (vector-ref v n)))
                 (error-message (lambda () (string-ref s 0)))
                 (error-message (lambda () (string-ref (car '("")) 0)))
                 (error-message (lambda () (abs (car p) 1)))
                 (error-message (lambda () (abs (cadr (list k)))))
                 (error-message (lambda () (+ (car p) (cadr (list k)))))
                 (error-message (lambda () (cons (car p) (cdr n))))
                 (error-message (lambda () (- (* n k) (* n n))))
                 (error-message (lambda () (< (length n) 3)))
                 (error-message (lambda () (= n (+ k 1)))))))
       '((wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "cdr argument, \"\", is a string but should be a pair")
         (out-of-range "abs argument, (-9223372036854775808), is out of range (result is too large)")
         (out-of-range "- argument, -9223372036854775808, is out of range (most-negative-fixnum can't be negated)")
         (wrong-type-arg "+ first argument, a, is a symbol but should be a number")
         (wrong-type-arg "+ second argument, a, is a symbol but should be a number")
         (wrong-type-arg "* second argument, a, is a symbol but should be a number")
         (wrong-type-arg "< second argument, a, is a symbol but should be a real")
         (out-of-range "vector-ref second argument, 10, is out of range (it is too large)")
         (out-of-range "vector-ref second argument, 5, is out of range (it is too large)")
         (out-of-range "string-ref second argument, 0, is out of range (it is too large)")
         (out-of-range "string-ref second argument, 0, is out of range (it is too large)")
         (wrong-number-of-args "abs: too many arguments: (abs 1 1)")
         (wrong-type-arg "cadr argument, (a), is a pair but should be a pair whose cdr is also a pair")
         (wrong-type-arg "cadr argument, (a), is a pair but should be a pair whose cdr is also a pair")
         (wrong-type-arg "cdr argument, 5, is an integer but should be a pair")
         (wrong-type-arg "* second argument, a, is a symbol but should be a number")
         (wrong-type-arg "< first argument, #f, is boolean but should be a real")
         (wrong-type-arg "+ first argument, a, is a symbol but should be a number")))

;; ---- names rebound or shadowed ----

;; defined before the rebinding: the call follows the new value, and the
;; old one again once it is restored
(define (use-max a b) (max a b))
(define (use-list-tail l) (list-tail l 1))
(define (use-min-nested l) (min (car l) (cadr l)))
(define original (list max list-tail min))
(check 'rebound-after-definition
       (lambda ()
         (let ((before (list (use-max 1 2) (use-list-tail '(1 2 3)) (use-min-nested '(4 3)))))
           (set! max min)
           (set! list-tail (lambda (l n) 'tail))
           (set! min (lambda (a b) (list 'min a b)))
           (let ((after (list (use-max 1 2) (use-list-tail '(1 2 3)) (use-min-nested '(4 3)))))
             (set! max (car original))
             (set! list-tail (cadr original))
             (set! min (caddr original))
             (list before after (use-max 1 2) (use-min-nested '(4 3))))))
       '((2 (2 3) 3) (1 tail (min 4 3)) 2 3))

;; a built-in's name bound in a let, a parameter, or an internal definition
(check 'shadowed-names
       (lambda ()
         (list (let ((assoc (lambda (k l) 'mine))) (assoc 'a '((a . 1))))
               ((lambda (string-length) (string-length "abc")) (lambda (s) 'param))
               (let () (define (expt a b) (list 'expt a b)) (expt 2 10))
               (let ((max -)) (max 10 (car '(3))))
               (let ((min cons)) (min (car '(1)) (cdr '(2 3))))))
       '(mine param (expt 2 10) 7 (1 3)))

;; an alias that can never change keeps the built-in's function
(define-constant kons cons)
(define-constant plus +)
(check 'constant-aliases
       (lambda () (let ((x big) (l '(1 2))) (list (kons x 1) (plus x 1) (plus (car l) (cadr l)) (kons (car l) x))))
       '((9223372036854775807 . 1) 9223372036854776000.0 3 (1 . 9223372036854775807)))

(finish)
