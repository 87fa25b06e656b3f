;; Code that a program turns into a cycle: the optimizer's walks over a body
;; end however the body's constants were changed.

(define last-type #f)
(define last-info #f)
(define (report type info) (set! last-type type) (set! last-info info))
(define v (vector 1 2))
;; fill! makes the quoted constant a list whose elements are the list itself:
;; a cycle of cars inside the body, walked again when the body is refreshed
(define (cyclic-constant) (let* ((w (begin '(a b c))) (b (fill! w w))) (v w)))
(catch #t (lambda () (cyclic-constant)) report)
(catch #t (lambda () (cyclic-constant)) report)
;; a do loop's quoted init made a cycle of cars, or of cdrs, by the call
;; around it: the search of the loop's form for definers ends, and the
;; general loop runs it
(define (fill-self! d) (fill! d d))
(define (close-cdrs! d) (set-cdr! (cddr d) d) d)
(define (do-car-cyclic-init) (fill-self! (do ((x '((1 . a) (2 . b)))) (x))))
(define (do-cdr-cyclic-init) (close-cdrs! (do ((x '(1 2 3))) (x))))
(do-car-cyclic-init)
(do-cdr-cyclic-init)
(define cyclic-info #f)
(catch #t 0 (lambda info (set! cyclic-info info))) ; an error that sets a global: the loops are chosen afresh
(define do-results (list (let ((d (do-car-cyclic-init))) (eq? d (car d))) (car (do-cdr-cyclic-init))))

(load "lib/check.scm")
(check 'cyclic-constant-in-body (lambda () last-type) 'wrong-type-arg)
(check 'cyclic-do-init (lambda () do-results) '(#t 1))
(finish)
