;; Calls of C functions by argument shape: symbols, constants, quoted data,
;; nested calls, calls that need the evaluator, multiple values at an
;; argument, unsafe and keyword-argument functions, and what happens when a
;; binding changes or goes away. Each case runs three ways (check.scm), so a
;; body whose call sites are classified when its function is made gives the
;; values and errors of the general path.

(load "lib/check.scm")

(define x '(1 2))
(define y 3)
(define z 4)
(define v #(a b c d e))
(define s "hello")
(define (id a) a)
(define (two a) (values a a))
(define (none) (values))

;; ---- arguments that are symbols, constants and quoted data ----
(check 'no-arguments (lambda () (list)) ())
(check 'constants (lambda () (+ 1 2 3)) 6)
(check 'one-symbol (lambda () (car x)) 1)
(check 'two-symbols (lambda () (cons y z)) '(3 . 4))
(check 'symbol-constant (lambda () (vector-ref v 1)) 'b)
(check 'constant-symbol (lambda () (- 10 y)) 7)
(check 'constant-quote (lambda () (cons 1 'q)) '(1 . q))
(check 'three-leaves (lambda () (list (list y z x) (list y 0 z) (list 0 y 1) (list 0 1 z) (substring s 1 3)))
       '((3 4 (1 2)) (3 0 4) (0 3 1) (0 1 4) "el"))
(check 'many-symbols (lambda () (list y z y z x)) '(3 4 3 4 (1 2)))
(check 'leaf-errors
       (lambda () (list (error-message (lambda () (car y)))
                        (error-message (lambda () (vector-ref v 9)))
                        (error-message (lambda () (substring s 3 1)))))
       (list (error-message (lambda () (apply car (list y))))
             (error-message (lambda () (apply vector-ref (list v 9))))
             (error-message (lambda () (apply substring (list s 3 1))))))

;; ---- nested and evaluated arguments ----
(check 'nested (lambda () (list (car x) (+ y 1) (cdr x) (- z) (* y z))) '(1 4 (2) -4 12))
(check 'mixed (lambda () (list y (car x) z (cons 0 (id y)) (vector-ref v (id z)))) '(3 1 4 (0 . 3) e))
(check 'evaluated (lambda () (list (id y) (id z) (id x))) '(3 4 (1 2)))
(check 'add-overflow (lambda () (let ((big 9223372036854775807)) (+ big (id 1)))) 9.223372036854775808e18)
(check 'real-product (lambda () (let ((r 1.5)) (* r (id 2.0)))) 3.0)
(check 'evaluated-error (lambda () (error-type (lambda () (+ y (id 'a))))) 'wrong-type-arg)

;; ---- multiple values at an argument are spliced ----
(define (mv a) (+ a (values 1 2)))
(check 'values-added (lambda () (mv 10)) 13)
(check 'no-values (lambda () (let ((w 5)) (list (values) w))) (list (values) 5))
(check 'values-first (lambda () (list (two 1) y)) '(1 1 3))
(check 'values-last (lambda () (list y z (two 1))) '(3 4 1 1))
(check 'values-twice (lambda () (list (two 1) (two 2))) '(1 1 2 2))
(check 'values-three (lambda () (list (values 1 2) (car x) (two 3))) '(1 2 1 3 3))
(check 'list-not-spliced (lambda () (list (car x) x (two 3))) '(1 (1 2) 3 3))
(check 'values-many (lambda () (list y (two 1) 0 (two 2))) '(3 1 1 0 2 2))
(check 'too-many-values (lambda () (error-message (lambda () (abs (values 1 2)))))
       '(wrong-number-of-args "abs: too many arguments: (abs 1 2)"))
(check 'too-many-values-cons (lambda () (error-type (lambda () (cons y (two 2))))) 'wrong-number-of-args)

;; ---- argument lists are not kept past the call ----
(define (pair-of a b) (list a b))
(check 'fresh-lists (lambda () (let* ((p (pair-of 1 2)) (q (pair-of 3 4))) (list p q))) '((1 2) (3 4)))
(define (rest-of . args) args)
(check 'rest-lists (lambda () (let* ((p (rest-of y z)) (q (rest-of z y))) (list p q))) '((3 4) (4 3)))

;; ---- keyword arguments ----
(check 'keywords (lambda () (list (substring s 1) (substring s (car x) (+ 2 (car x))))) '("ello" "el"))

;; ---- a binding that changes or goes away ----
(define (rebound-call) (g y z))
(define g list)
(check 'before-rebinding (lambda () (rebound-call)) '(3 4))
(set! g vector)
(check 'after-rebinding (lambda () (rebound-call)) #(3 4))
(set! g (lambda (a b) (- a b)))
(check 'rebound-to-closure (lambda () (rebound-call)) -1)

(finish)
