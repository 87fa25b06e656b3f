;; Self-recursive functions whose name is rebound to a function that calls
;; the original: the recursion goes on through the new binding, as deep as
;; the general path takes it, never nesting runs in C.

(load "lib/check.scm")

;; a function whose name now names a function that calls it: each shape
;; runs 200000 levels deep through the new binding (deeper than C could nest), as the general path does
(define (rb-len l) (if (null? l) 0 (+ 1 (rb-len (cdr l)))))
(define (rb-cnt n) (cond ((= n 0) 0) (else (+ 1 (rb-cnt (- n 1))))))
(define (rb-fib n) (if (< n 2) n (+ (rb-fib (- n 1)) (rb-fib (- n 2)))))
(define (rb-tak x y z) (if (not (< y x)) z (rb-tak (rb-tak (- x 1) y z) (rb-tak (- y 1) z x) (rb-tak (- z 1) x y))))
(define rb-old (list rb-len rb-cnt rb-fib rb-tak))
(set! rb-len (lambda (l) ((list-ref rb-old 0) l)))
(set! rb-cnt (lambda (n) ((list-ref rb-old 1) n)))
(set! rb-fib (lambda (n) ((list-ref rb-old 2) n)))
(set! rb-tak (lambda (x y z) ((list-ref rb-old 3) x y z)))
(define (rb-len-user l) (+ 0 (rb-len l)))
(check 'name-now-calls-the-function
       (lambda () (list (rb-len (make-list 200000 0)) (rb-cnt 200000) (rb-fib 15) (rb-tak 12 8 4)
                        (rb-len-user (make-list 1000 0))))
       '(200000 200000 610 5 1000))

(finish)
