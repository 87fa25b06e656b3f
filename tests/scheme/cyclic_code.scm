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

(load "lib/check.scm")
(check 'cyclic-constant-in-body (lambda () last-type) 'wrong-type-arg)
(finish)
