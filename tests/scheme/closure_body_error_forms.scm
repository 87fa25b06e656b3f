;; The form an error names (error-code of the owlet) when it arises in the
;; body of a one-parameter closure whose body is one call on the parameter:
;; the body's call, as when the closure is applied, also where the call is
;; computed from the argument's value without binding the parameter, and
;; whether the closure is called alone or inside another call.

(load "lib/check.scm")

(define (error-form thunk)
  (catch #t thunk (lambda (type info) ((owlet) 'error-code))))

(define (add1 x) (+ x 1))
(define (sub1 x) (- x 1))
(define (add2 x) (+ x 2))
(define (third x) (vector-ref x 2))
(define (magnitude-of x) (abs x))
(define (square x) (* x x))

(check 'body-errors-alone
       (lambda ()
         (let ((r 'a) (v 5))
           (list (error-form (lambda () (add1 r))) (error-form (lambda () (sub1 r)))
                 (error-form (lambda () (add2 r))) (error-form (lambda () (third v)))
                 (error-form (lambda () (magnitude-of r))) (error-form (lambda () (square r))))))
       '((+ x 1) (- x 1) (+ x 2) (vector-ref x 2) (abs x) (* x x)))

(check 'body-errors-inside-a-call
       (lambda ()
         (let ((r 'a) (v 5))
           (list (error-form (lambda () (list (add1 r)))) (error-form (lambda () (list (sub1 r))))
                 (error-form (lambda () (list (add2 r)))) (error-form (lambda () (list (third v))))
                 (error-form (lambda () (list (magnitude-of r)))) (error-form (lambda () (list (square r)))))))
       '((+ x 1) (- x 1) (+ x 2) (vector-ref x 2) (abs x) (* x x)))

;; the argument computed in the caller
(check 'body-errors-computed-argument
       (lambda ()
         (let ((r 'a) (v 5))
           (list (error-form (lambda () (list (add2 (car (list r))))))
                 (error-form (lambda () (list (third (car (list v))))))
                 (error-form (lambda () (list (square (car (list r)))))))))
       '((+ x 2) (vector-ref x 2) (* x x)))

(finish)
