;; Specialised conditionals that stand for a built-in or read a variable:
;; rebinding not, pair? or else, and a test variable that is unbound where
;; the form runs later, give what the general path gives. This file binds
;; not, pair?, else and = locally, which turns their shortcuts off for the
;; rest of the run: it is a file of its own.

(load "lib/check.scm")

;; An open object made after a type test was checked: the stored test asks
;; its method, as the predicate would (first in the file: an object with a
;; pair? method binds pair? in a let, which turns that shortcut off).
(define (g x) x) ; a closure: a branch that calls it needs the evaluator
(check 'type-test-method-after-check
       (lambda ()
         (define (h x) (list (if (pair? x) (g 'pair) (g 'other)) (if (not (pair? x)) (g 'other) (g 'pair))))
         (let* ((before (list (h 1) (h '(1))))
                (obj (openlet (inlet 'pair? (lambda (x) 'yes)))))
           (list before (h obj) (h obj))))
       '(((other other) (pair pair)) (pair pair) (pair pair)))

;; the error a thunk raises as (type formatted-message), or its value; an
;; unbound variable's as (type symbol), since what its message names after
;; the symbol depends on the forms a run recorded
(define (outcome thunk)
  (catch #t thunk
    (lambda (type info) (list type (if (eq? type 'unbound-variable) (cadr info) (apply format #f info))))))

;; A function definition evaluated in two lets: in the first, where v is
;; bound, its function's calls check the body and store the operations; in
;; the second, where v is unbound, the function made from the same checked
;; code runs them. Its answer must be the general path's: a fresh copy of
;; the definition, made and called once where v is unbound.
(define (unbound-case body)
  (let ((source (list 'define '(h) body))
        (with-v (inlet 'v '(1)))
        (without-v (inlet)))
    (eval source with-v)
    ((with-v 'h))
    ((with-v 'h))
    (eval source without-v)
    (list (outcome (without-v 'h)) (outcome (without-v 'h)))))
(define (unbound-oracle body)
  (let ((e (inlet)))
    (eval (list 'define '(h) (check-copy-code body)) e)
    (outcome (e 'h))))

(define unbound-bodies
  '((if v 'yes 'no)
    (if v (g 'yes))
    (if v (g 'yes) (g 'no))
    (if (not v) (g 'no) (g 'yes))
    (unless v (g 'no))
    (if (pair? v) 'yes 'no)
    (if (pair? v) (g 'yes) (g 'no))
    (if (pair? v) (g 'yes))
    (if (not (pair? v)) (g 'no) (g 'yes))
    (if (list? v) (g 'yes) (g 'no))
    (if (not (list? v)) (g 'no))
    (when v 'a 'yes)
    (unless v 'a 'no)
    (when (pair? v) 'a 'yes)
    (and (pair? v) (car v))
    (and (pair? v) (g v))
    (or (null? v) (car v))
    (cond ((pair? v) 'yes) (else 'no))
    (case v ((1) 'one) (else 'other))))
(check 'unbound-test-variable
       (lambda () (map unbound-case unbound-bodies))
       (map (lambda (b) (let ((o (unbound-oracle b))) (list o o))) unbound-bodies))
(check 'unbound-is-the-error
       (lambda () (car (car (car (map unbound-case (list '(if (pair? v) 'yes 'no)))))))
       'unbound-variable)

;; else bound locally is an ordinary variable: a cond whose last test reads
;; it does not take that clause as the default
(check 'else-bound-false
       (lambda () (let ((else #f)) (list (cond (#f 1) (else 2)) (cond ((eq? 1 2) 1) ((eq? 1 3) 2) (else 3)))))
       (list (if #f #f) (if #f #f)))
(define (else-cond x)
  (let ((else (> x 5)))
    (list (cond ((= x 0) 'zero) (else 'big))
          (cond ((= x 0) 'zero) ((= x 1) 'one) (else 'big)))))
(check 'else-bound-in-body
       (lambda () (list (else-cond 0) (else-cond 1) (else-cond 9) (else-cond 3)))
       (list '(zero zero) (list (if #f #f) 'one) '(big big) (list (if #f #f) (if #f #f))))
(check 'else-in-case
       (lambda () (let ((else 'else)) (case 3 ((1) 'one) (else 'other))))
       'other)

;; not and pair? bound locally are ordinary procedures
(check 'not-bound-locally
       (lambda ()
         (let ((not (lambda (x) x)))
           (let ((f (lambda (x) (list (if (not x) 'a 'b) (if (not x) 'a) (if (not (not x)) 'a 'b)))))
             (list (f #f) (f 1) (f #f)))))
       (list (list 'b (if #f #f) 'b) '(a a a) (list 'b (if #f #f) 'b)))
(define (not-param not x) (list (if (not x) 'a 'b) (when (not x) 'a 'c)))
(check 'not-as-parameter
       (lambda () (list (not-param not #f) (not-param values #f) (not-param not 1) (not-param values 1)))
       (list '(a c) (list 'b (if #f #f)) (list 'b (if #f #f)) '(a c)))
(define (pair-param pair? x) (list (if (pair? x) 'p 'n) (and (pair? x) 'p) (or (pair? x) 'n)))
(check 'pair?-as-parameter
       (lambda () (list (pair-param pair? '(1)) (pair-param null? '(1)) (pair-param null? '()) (pair-param pair? 5)))
       '((p p #t) (n #f n) (p p #t) (n #f n)))

;; rebinding a built-in after a body that uses it was optimized
(define saved-not not)
(define saved-pair? pair?)
(define (uses-not x) (list (if (not x) 'a 'b) (if (not x) 'a)))
(define (uses-pair x) (list (if (pair? x) 'p 'n) (when (pair? x) 'w 'p)))
(define before (list (uses-not #f) (uses-not 1) (uses-pair '(1)) (uses-pair 5)))
(set! not (lambda (x) x))
(set! pair? (lambda (x) (null? x)))
(define after (list (uses-not #f) (uses-not 1) (uses-pair '(1)) (uses-pair '())))
(set! not saved-not)
(set! pair? saved-pair?)
;; a type predicate rebound to another built-in predicate
(define (two-types x) (list (or (pair? x) (symbol? x)) (if (pair? x) (g 'p) (g 'n))))
(define types-before (list (two-types '(1)) (two-types 5)))
(set! pair? null?)
(define types-after (list (two-types '(1)) (two-types '()) (two-types '())))
(set! pair? saved-pair?)
(check 'rebound-type-predicate
       (lambda () (list types-before types-after))
       '(((#t p) (#f n)) ((#f n) (#t p) (#t p))))
(check 'rebound-builtins
       (lambda () (list before after))
       (list (list '(a a) (list 'b (if #f #f)) '(p p) (list 'n (if #f #f)))
             (list (list 'b (if #f #f)) '(a a) (list 'n (if #f #f)) '(p p))))

;; An open object with an = method, made after a comparison with -0.0 was
;; checked: the stored test gives the method the constant as written, as
;; the general path does (last: the object binds = in a let, which turns
;; the comparison shortcuts off from here on).
(check 'comparison-method-after-check
       (lambda ()
         (define (h x) (if (= x -0.0) (g 'zero) (g 'other)))
         (let* ((before (list (h 0.0) (h 1)))
                (obj (openlet (inlet '= (lambda (a b) (string=? (number->string b) "-0.0"))))))
           (list before (h obj) (h obj))))
       '((zero other) zero zero))

(finish)
