;; Calls of built-ins in the shapes whose evaluator is chosen by the call's
;; own rules (nested calls of variables and constants, calls of computed
;; arguments, list, vector and inlet builders), one table per group. Each
;; runs three ways (check.scm) and must give the general path's values and
;; errors, argument position and message included, over operands at the
;; 64-bit limits, ratios, reals and wrong types. The window of recently made
;; cells is one cell wide, so a value that waits while another is computed
;; must be protected otherwise.

(load "lib/check.scm")

(set! (*zv* 'gc-temps-size) 1)

(define big 9223372036854775807)
(define small -9223372036854775808)
(define al '((a . 1) (b . 2) (c . 3)))

;; ---- (f (g s)), (f (g s1 s2)), (f (g s c)) ----

(check 'inner-call-of-one-variable
       (lambda ()
         (let ((l (list big 2)) (p (list 1/3 'x)) (x -2.5) (n small) (c #\a))
           (list (abs (car l)) (- (car p)) (- (abs x)) (pair? (car l)) (null? (cdr p)) (char? (car p))
                 (not (abs x)) (not (car (list #f))) (number? (cadr p)) (abs (- n 1.0)) (abs (char->integer c))
                 (error-message (lambda () (abs (car n))))
                 (error-message (lambda () (- (abs c))))
                 (error-message (lambda () (abs (- n))))
                 (error-message (lambda () (- (abs n)))))))
       '(9223372036854775807 -1/3 -2.5 #f #f #f #f #t #f 9223372036854776000.0 97
         (wrong-type-arg "car argument, -9223372036854775808, is an integer but should be a pair")
         (wrong-type-arg "abs argument, #\\a, is a character but should be a real")
         (out-of-range "- argument, -9223372036854775808, is out of range (most-negative-fixnum can't be negated)")
         (out-of-range "abs argument, (-9223372036854775808), is out of range (result is too large)")))

(check 'inner-call-of-two-variables
       (lambda ()
         (let ((x big) (y 1) (r 1/3) (d 0.5) (k 'q) (z 0))
           (list (- (+ x y)) (abs (* x x)) (- (* r d)) (not (eq? k k)) (not (< y x)) (abs (- small y))
                 (- (quotient x 2)) (abs (+ r r)) (not (memq k '(q))) (abs (* r 3))
                 (error-message (lambda () (abs (quotient x z))))
                 (error-message (lambda () (- (+ x k))))
                 (error-message (lambda () (not (< k y)))))))
       '(-9223372036854776000.0 8.507059173023462e+37 -0.16666666666666666 #f #f 9223372036854776000.0
         -4611686018427387903 2/3 #f 1
         (division-by-zero "quotient: division by zero, (quotient 9223372036854775807 0)")
         (wrong-type-arg "+ second argument, q, is a symbol but should be a number")
         (wrong-type-arg "< first argument, q, is a symbol but should be a real")))

(check 'inner-call-of-variable-and-constant
       (lambda ()
         (let ((x big) (r 2/3) (d 1.5) (k 'a) (s "abc"))
           (list (- (+ x 1)) (abs (- r 1)) (- (* d 2)) (not (eq? k 'a)) (not (< x 1)) (- (* x 2))
                 (abs (- small 1)) (char->integer (string-ref s 1)) (not (= r 2/3))
                 (error-message (lambda () (- (+ k 1))))
                 (error-message (lambda () (char->integer (string-ref s 5)))))))
       '(-9223372036854776000.0 1/3 -3.0 #f #t -18446744073709552000.0 9223372036854776000.0 98 #f
         (wrong-type-arg "+ first argument, a, is a symbol but should be a number")
         (out-of-range "string-ref second argument, 5, is out of range (it is too large)")))

;; ---- a nested call in a later position, or beside a variable or constant ----

(check 'nested-call-second
       (lambda ()
         (let ((x big) (y 2) (z 3) (l '(4 5)) (v (vector 10 20 30 40)) (i 1) (j 2) (m 1/2) (d 0.25))
           (list (cons x (car l)) (+ x (car l)) (- y (abs m)) (list y (cdr l)) (cons 1 (car l)) (- 1 (abs d))
                 (+ x (* y z)) (vector-ref v (+ i j)) (list x (* y y)) (* 2.5 (* y z)) (* 2 (* x y))
                 (- 1 (- y z)) (list 2 (* z z)) (= y (+ i 1)) (vector-ref v (+ i 1)) (+ m (* y 1.5))
                 (- m (+ d 1)) (* big (+ y 1)) (+ small (- y 1/2)))))
       '((9223372036854775807 . 4) 9223372036854776000.0 3/2 (2 (5)) (1 . 4) 0.75 9223372036854776000.0 40
         (9223372036854775807 4) 15.0 36893488147419103000.0 2 (2 9) #t 30 3.5 -0.75 27670116110564327000.0
         -9223372036854776000.0))

(check 'nested-call-second-errors
       (lambda ()
         (let ((x 1) (y 'q) (l '(4 5)) (v (vector 10 20)) (i 1) (n 5))
           (list (error-message (lambda () (+ x (car n))))
                 (error-message (lambda () (+ y (car l))))
                 (error-message (lambda () (vector-ref v (+ i 10))))
                 (error-message (lambda () (vector-ref v (+ i y))))
                 (error-message (lambda () (* 2.5 (* x y))))
                 (error-message (lambda () (* 2 (* y x))))
                 (error-message (lambda () (= y (+ i 1))))
                 (error-message (lambda () (cons 1 (cdr n))))
                 (error-message (lambda () (- x (abs y)))))))
       '((wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "+ first argument, q, is a symbol but should be a number")
         (out-of-range "vector-ref second argument, 11, is out of range (it is too large)")
         (wrong-type-arg "+ second argument, q, is a symbol but should be a number")
         (wrong-type-arg "* second argument, q, is a symbol but should be a number")
         (wrong-type-arg "* first argument, q, is a symbol but should be a number")
         (wrong-type-arg "= first argument, q, is a symbol but should be a number")
         (wrong-type-arg "cdr argument, 5, is an integer but should be a pair")
         (wrong-type-arg "abs argument, q, is a symbol but should be a real")))

(check 'nested-call-first
       (lambda ()
         (let ((l '(a b c)) (x big) (y 2) (z 1/3) (v (vector 1.5 2 3)) (i 0) (k 'b))
           (list (cons (car l) x) (- (abs y) z) (+ (* x y) z) (- (vector-ref v i) x) (+ (* y y) z)
                 (eq? (car l) 'a) (eq? (cdr l) 'a) (< (length l) 3) (= (length l) 3) (+ (abs z) 1)
                 (- (* x y) 1) (+ (* y 2) 1.5) (- (- 1 x) y) (memq (car l) '(a b)) (memq (cadr l) '(a b c))
                 (cons (cons x y) k) (> (+ y y) z) (+ (- x y) z))))
       '((a . 9223372036854775807) 5/3 18446744073709552000.0 -9223372036854776000.0 13/3 #t #f #f #t 4/3
         18446744073709552000.0 5.5 -9223372036854775808 (a b) (b c) ((9223372036854775807 . 2) . b) #t
         9223372036854776000.0))

(check 'nested-call-first-errors
       (lambda ()
         (let ((l '(a)) (x 1) (n 3) (k 'q))
           (list (error-message (lambda () (cons (car n) x)))
                 (error-message (lambda () (- (abs k) x)))
                 (error-message (lambda () (+ (* x k) n)))
                 (error-message (lambda () (< (length n) 3)))
                 (error-message (lambda () (+ (abs x) k)))
                 (error-message (lambda () (- (* x 2) k))))))
       '((wrong-type-arg "car argument, 3, is an integer but should be a pair")
         (wrong-type-arg "abs argument, q, is a symbol but should be a real")
         (wrong-type-arg "* second argument, q, is a symbol but should be a number")
         (wrong-type-arg "< first argument, #f, is boolean but should be a real")
         (wrong-type-arg "+ second argument, q, is a symbol but should be a number")
         (wrong-type-arg "- second argument, q, is a symbol but should be a number")))

;; ---- two nested calls, and calls nested two deep ----

(check 'two-nested-calls
       (lambda ()
         (let ((l '(1 2 3)) (m '(4 5)) (a 3) (b big) (c 1/2) (d 0.5))
           (list (cons (car l) (cdr l)) (+ (abs a) (abs c)) (- (car l) (car m)) (cons (cdr l) (cdr m))
                 (- (* a b) (* c d)) (+ (* a a) (* b b)) (+ (* a c) (abs d)) (- (abs a) (* b c))
                 (* (- a c) (- b d)) (< (- a b) (- c d)) (list (* a b) (* c d))
                 (error-message (lambda () (+ (car l) (car a))))
                 (error-message (lambda () (- (* a b) (* c 'q)))))))
       '((1 2 3) 7/2 -3 ((2 3) 5) 27670116110564327000.0 8.507059173023462e+37 2.0 -9223372036854775801/2
         23058430092136940000.0 #t (27670116110564327000.0 0.25)
         (wrong-type-arg "car argument, 3, is an integer but should be a pair")
         (wrong-type-arg "* second argument, q, is a symbol but should be a number")))

(check 'nested-two-deep
       (lambda ()
         (let ((l '(1 -2 3)) (m '((7) 8)) (x 4) (k 'b) (y big) (z 1/3))
           (list (abs (car (cdr l))) (not (pair? (cdr l))) (not (null? (cdr l))) (not (pair? (car l)))
                 (abs (- x (car l))) (not (eq? x (car l))) (abs (- (car l) x)) (cons (car (assq k al)) x)
                 (+ (abs (* y x)) z) (- (abs (+ y y)) y) (list (car (car m)))
                 (error-message (lambda () (abs (car (cdr x)))))
                 (error-message (lambda () (abs (- k (car l)))))
                 (error-message (lambda () (cons (car (assq x al)) x))))))
       '(2 #f #t #t 3 #t 3 (b . 4) 36893488147419103000.0 9223372036854776000.0 (7)
         (wrong-type-arg "cdr argument, 4, is an integer but should be a pair")
         (wrong-type-arg "- first argument, b, is a symbol but should be a number")
         (wrong-type-arg "car argument, #f, is boolean but should be a pair")))

;; ---- calls of computed arguments: one to four, then five to nine ----

(check 'computed-one-and-two
       (lambda ()
         (let ((l (list 5 big)) (rl (list 1/2 'a)) (sl '("xyz")) (x 3) (r '(16)))
           (list (abs (+ (car l) x 1)) (not (+ (car l) x 1)) (+ (abs (car l)) (cadr l)) (- (abs (car l)) (cadr l))
                 (* (abs (car l)) (cadr l)) (cons (abs (car l)) (cadr l)) (number->string (abs (car l)) (car r))
                 (+ x (car (reverse l))) (* x (car (reverse l))) (cons x (car (reverse l)))
                 (assoc x (car (reverse (list 0 al)))) (+ (car (reverse l)) x) (cons (car (reverse l)) x)
                 (member (car (reverse l)) (list big)) (cons 1 (car (reverse l))) (cons (car (reverse l)) 1)
                 (eq? (car (reverse rl)) 'a) (string-ref (car (reverse sl)) 0) (string-ref (car (reverse sl)) 2)
                 (memq (car (reverse rl)) '(c b a)) (memq (car (reverse rl)) '(a b)) (* (car rl) (+ x 1.5)))))
       '(9 #f 9223372036854776000.0 -9223372036854775802 46116860184273880000.0 (5 . 9223372036854775807)
         "5" 9223372036854776000.0 27670116110564327000.0 (3 . 9223372036854775807) #f 9223372036854776000.0
         (9223372036854775807 . 3) (9223372036854775807) (1 . 9223372036854775807) (9223372036854775807 . 1)
         #t #\x #\z (a) (a b) 2.25))

(check 'computed-one-and-two-errors
       (lambda ()
         (let ((l (list 'q 2)) (x 3) (sl '("")) (r '(1)))
           (list (error-message (lambda () (abs (+ (car l) x 1))))
                 (error-message (lambda () (+ (abs (cadr l)) (car l))))
                 (error-message (lambda () (* x (car (reverse (list 1 'z))))))
                 (error-message (lambda () (+ (car (reverse l)) 'w)))
                 (error-message (lambda () (number->string (abs x) (car r))))
                 (error-message (lambda () (string-ref (car (reverse sl)) 0)))
                 (error-message (lambda () (- (abs x) (car (reverse (list 'k 0)))))))))
       '((wrong-type-arg "+ first argument, q, is a symbol but should be a number")
         (wrong-type-arg "+ second argument, q, is a symbol but should be a number")
         (wrong-type-arg "* second argument, z, is a symbol but should be a number")
         (wrong-type-arg "+ second argument, w, is a symbol but should be a number")
         (out-of-range "number->string second argument, 1, is out of range (it should be between 2 and 16)")
         (out-of-range "string-ref second argument, 0, is out of range (it is too large)") no-error))

(check 'computed-three-and-four
       (lambda ()
         (let ((l '(1 2)) (x big) (y 1/2) (w (vector 0 0 0)) (i 1))
           (list (list x y (car l)) (vector-set! w i (car l)) w (list 1 'q 'r) (list x 'q 1 x) (list (car l) 1 2 3)
                 (+ (car l) (cadr l) x) (- x (car l) y) (+ x (car l) (cadr l)) (list 1 x (car l)) (list x 1 (car l))
                 (- (car l) x y) (list 1 (car l) 2) (+ (car l) (cadr l) (car l) x)
                 (error-message (lambda () (+ x (car l) 'q)))
                 (error-message (lambda () (vector-set! w 5 (car l)))))))
       '((9223372036854775807 1/2 1) 1 #(0 1 0) (1 q r) (9223372036854775807 q 1 9223372036854775807)
         (1 1 2 3) 9223372036854776000.0 9223372036854776000.0 9223372036854776000.0
         (1 9223372036854775807 1) (9223372036854775807 1 1) -9223372036854776000.0 (1 1 2)
         9223372036854776000.0 (wrong-type-arg "+ third argument, q, is a symbol but should be a number")
         (out-of-range "vector-set! second argument, 5, is out of range (it is too large)")))

(check 'computed-five-to-nine
       (lambda ()
         (let ((l '(1 2)) (a 1) (b 1/2) (c 0.5) (d big) (e 'e))
           (list (+ (car l) (car l) (car l) (car l) (cadr l)) (vector (car l) (cadr l) a b c) (list a b c d e)
                 (vector a b c d e) (+ a b c d 1) (list a b c d e a b c d) (+ a b c a b c a b c)
                 (+ (car l) (cadr l) (car l) (cadr l) (car l) (cadr l) (car l) (cadr l) d)
                 (vector (car l) 1 2 3 4 5 6 7 (cadr l))
                 (error-message (lambda () (+ a b c d e)))
                 (error-message (lambda () (+ (car l) (car l) (car l) (car l) (car e))))
                 (error-message (lambda () (vector (car l) 1 2 3 (car a)))))))
       '(6 #(1 2 1 1/2 0.5) (1 1/2 0.5 9223372036854775807 e) #(1 1/2 0.5 9223372036854775807 e)
         9223372036854776000.0 (1 1/2 0.5 9223372036854775807 e 1 1/2 0.5 9223372036854775807) 6.0
         9223372036854776000.0 #(1 1 2 3 4 5 6 7 2)
         (wrong-type-arg "+ fifth argument, e, is a symbol but should be a number")
         (wrong-type-arg "car argument, e, is a symbol but should be a pair")
         (wrong-type-arg "car argument, 1, is an integer but should be a pair")))

(check 'inlet-builders
       (lambda ()
         (let ((l '(1 2)))
           (let ((e1 (inlet :a (car l) 'b (cadr l))) (e2 (inlet 'a (car l) 'a (cadr l))) (e3 (inlet b: (car l) :c (cadr l))))
             (list (let-ref e1 'a) (let-ref e1 'b) (let-ref e2 'a) (let-ref e3 'b) (let-ref e3 'c)
                   (error-message (lambda () (inlet 'a (car l) 'pi (cadr l))))
                   (error-message (lambda () (inlet 'a (car l) 'b (car 3))))))))
       '(1 2 2 1 2
         (wrong-type-arg "inlet third argument, pi, is a symbol but should be a non-constant symbol")
         (wrong-type-arg "car argument, 3, is an integer but should be a pair")))

;; ---- built-ins rebound after the calls were made ----

;; each call is an argument of another, computed through a typed
;; implementation while its built-ins are unchanged; rebound, the calls
;; follow the new values, and the old ones again once they are restored
(define (direct-forms l n k)
  (list (abs (car l)) (cons n (car l)) (+ n (* n n)) (abs (+ (car l) n 1)) (cons (car (assq k al)) n)
        (list n n (car l)) (cons (car l) (cdr l)) (cons (car l) n) (- (* n 2) 1)))
(define saved-builtins (list abs cons + list *))
(check 'rebound-builtins
       (lambda ()
         (let ((before (direct-forms '(-1 2) 3 'b)))
           (set! abs (lambda (x) (list 'abs x)))
           (set! cons vector)
           (set! + -)
           (set! list vector)
           (set! * max)
           (let ((after (direct-forms '(-1 2) 3 'b)))
             (set! abs (car saved-builtins))
             (set! cons (cadr saved-builtins))
             (set! + (caddr saved-builtins))
             (set! list (cadddr saved-builtins))
             (set! * (list-ref saved-builtins 4))
             (list before after (direct-forms '(-1 2) 3 'b)))))
       '((1 (3 . -1) 12 3 (b . 3) (3 3 -1) (-1 2) (-1 . 3) 5)
         #(#(abs -1) #(3 -1) 0 #(abs -5) #(b 3) #(3 3 -1) #(-1 (2)) #(-1 3) 2)
         (1 (3 . -1) 12 3 (b . 3) (3 3 -1) (-1 2) (-1 . 3) 5)))

;; (f (g (h s1 s2)) s3) where only the innermost head is rebound between two
;; runs of the same call
(define saved-assq assq)
(check 'rebound-innermost-head
       (lambda ()
         (let ((k 'b) (n 1) (results ()))
           (do ((i 0 (+ i 1))) ((= i 2))
             (set! results (cons (cons (car (assq k al)) n) results))
             (set! assq (lambda (key l) (list 'found key))))
           (set! assq saved-assq)
           (list (reverse results) (cons (car (assq k al)) n))))
       '(((b . 1) (found . 1)) (b . 1)))

(finish)
