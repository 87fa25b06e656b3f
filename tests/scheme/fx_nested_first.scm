;; Nested calls of safe C functions whose inner call is the first argument,
;; (f (g ...) ...), or the second, (f x (g ...)), on variables and constants.
;; Each case runs three ways (check.scm): the values and errors, argument
;; positions included, are those of the general path, over operands at the
;; 64-bit limits, ratios, reals, wrong types and unbound variables. The
;; window of recently made cells is one cell wide throughout, so a value
;; that waits while another is computed must be protected otherwise.

(load "lib/check.scm")

(set! (*zv* 'gc-temps-size) 1)

(define hi 9223372036854775807)
(define lo -9223372036854775808)

;; ---- the inner call first ----
(check 'inner-first-one-argument
       (lambda ()
         (let ((a 3) (b '(1 2)) (r 1/3) (d 1.5))
           (list (abs (- a)) (- (+ 1 2 3)) (car (cdr b)) (- (* a 2)) (- (- 1/2 a)) (- (* r 3))
                 (abs (* d a)) (- (/ a 2.5)) (not (car b)) (not (memq a b)) (pair? (cdr b))
                 (string? (car b)) (integer? (abs r)))))
       '(3 -6 2 -6 5/2 -1 4.5 -1.2 #f #t #t #f #f))
(check 'inner-first-later-arguments
       (lambda ()
         (let ((a 3) (b '(1 2)) (d 1.5))
           (list (cons (car b) a) (+ (- a) d) (+ (* a d) a) (+ (- 1 a) a) (list (cons a b) 'q)
                 (* (+ a 1) 2.0) (string-ref (string-append "ab" "cd") 2) (list (car b) 0 a)
                 (+ (- a) 1/2))))
       '((1 . 3) -1.5 7.5 1 ((3 1 2) q) 8.0 #\c (1 0 3) -5/2))
(check 'inner-first-limits
       (lambda ()
         (let ((a hi) (b lo) (r 1/3))
           (list (- (+ a b)) (abs (* a b)) (- (* a 2)) (+ (* a r) a) (+ (- a) 1) (- (string-length "abc") 1)
                 (error-message (lambda () (abs (- b)))))))
       (list 1 8.507059173023462e+37 -18446744073709552000.0 12297829382473034000.0 -9223372036854775806 2
             '(out-of-range "- argument, -9223372036854775808, is out of range (most-negative-fixnum can't be negated)")))
(check 'inner-first-errors
       (lambda ()
         (let ((a 3) (b '(1 2)) (s "str"))
           (list (error-message (lambda () (abs (car a))))
                 (error-message (lambda () (- (+ a s))))
                 (error-message (lambda () (- (vector-ref b 1))))
                 (error-message (lambda () (+ (- a) s)))
                 (error-message (lambda () (string-ref (string-append "ab" s) 9))))))
       '((wrong-type-arg "car argument, 3, is an integer but should be a pair")
         (wrong-type-arg "+ second argument, \"str\", is a string but should be a number")
         (wrong-type-arg "vector-ref first argument, (1 2), is a pair but should be a vector")
         (wrong-type-arg "+ second argument, \"str\", is a string but should be a number")
         (out-of-range "string-ref second argument, 9, is out of range (it is too large)")))

;; ---- a nested call in the second position ----
(check 'later-position
       (lambda ()
         (let ((a 3) (b '(1 2)) (v #(a b)) (d 1.5))
           (list (cons a (car b)) (string-append "ab" (symbol->string 'cd)) (- a (* a d)) (- 1/2 (* a d))
                 (list a (vector-ref v 1)) (* 2 (+ a 1)) (list d (- 10 a)) (list b (* a 1.5))
                 (cons "k" (car b)) (- a (abs -4)))))
       '((3 . 1) "abcd" -1.5 -4.0 (3 b) 8 (1.5 7) ((1 2) 4.5) ("k" . 1) -1))
(check 'later-position-limits
       (lambda ()
         (let ((a hi) (b lo) (r 1/3))
           (list (- a (* b r)) (* 2 (+ a 1)) (+ a (- b -1)) (* 2 (- a b)) (- a (* b 2)))))
       '(12297829382473034000.0 18446744073709552000.0 0 36893488147419103000.0 27670116110564327000.0))
(check 'later-position-errors
       (lambda ()
         (let ((a 3) (v #(a b)) (s "str"))
           (list (error-message (lambda () (list a (vector-ref v 5))))
                 (error-message (lambda () (+ s (- a))))
                 (error-message (lambda () (- 1/2 (* a s)))))))
       '((out-of-range "vector-ref second argument, 5, is out of range (it is too large)")
         (wrong-type-arg "+ first argument, \"str\", is a string but should be a number")
         (wrong-type-arg "* second argument, \"str\", is a string but should be a number")))

;; c times the product of x and y, as the general path multiplies
(check 'constant-times-a-product
       (lambda ()
         (let ((x 1e10) (y 1e-10) (i 3) (j 4.0))
           (list (* 1e300 (* x y)) (* 2.0 (* i j)) (* 2.0 (* j j)) (* 1/2 (* i i)))))
       '(1e300 24.0 32.0 9/2))

;; ---- values that wait while a later operand is computed ----
(define (waits x y) (+ (* x 1.5) (begin (make-list 100000 0) y)))
(check 'waiting-value (lambda () (waits 2.0 1.0)) 4.0)

;; an unbound operand asked of the hook in argument order; the hook collects
;; and allocates while the values before it wait
(define asked ())
(set! (hook-functions *unbound-variable-hook*)
      (list (lambda (h)
              (set! asked (cons (h 'variable) asked))
              (gc)
              (make-list 1000 0)
              (set! (h 'result) (list (h 'variable) (make-string 2 #\z))))))
(check 'hooked-operands
       (lambda ()
         (set! asked ())
         (let ((a 3))
           (list (list (list a) u1) (list u2 (list a)) (cons (abs (- a)) u3) (list (list u4 u5) u6) (reverse asked))))
       '(((3) (u1 "zz")) ((u2 "zz") (3)) (3 u3 "zz") (((u4 "zz") (u5 "zz")) (u6 "zz")) (u1 u2 u3 u4 u5 u6)))
(set! (hook-functions *unbound-variable-hook*) ())

;; a binding of the inner call's head changed between calls
(define (inner-head a) (list (g a) (cons a (g a))))
(define g abs)
(check 'inner-head (lambda () (inner-head -3)) '(3 (-3 . 3)))
(set! g (lambda (v) (list 'closure v)))
(check 'inner-head-rebound (lambda () (inner-head -3)) '((closure -3) (-3 closure -3)))

(finish)
