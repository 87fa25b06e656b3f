;; The definitions that start-up evaluates from Scheme source, as far as the
;; forms they use exist: each is evaluated here with the text start-up uses
;; (make-polar, call-with-values, make-hook), and the ones whose calls can run
;; are exercised. multiple-value-bind, cond-expand, reader-cond and
;; hook-functions need define-macro, define-expansion and dilambda.

(load "lib/check.scm")

(define make-polar (let ((+signature+ '(number? real? real?))) (lambda (mag ang) (if (and (real? mag) (real? ang)) (complex (* mag (cos ang)) (* mag (sin ang))) (error 'wrong-type-arg "make-polar arguments should be real")))))
(define (call-with-values producer consumer) (apply consumer (list (producer))))
(define make-hook (let ((+documentation+ "(make-hook . pars) returns a new hook (a function) that passes the parameters to its function list.")) (lambda hook-args (let ((body ())) (apply lambda* hook-args (copy '(let ((result #<unspecified>)) (let ((hook (curlet))) (for-each (lambda (hook-function) (hook-function hook)) body) result)) :readable) ())))))

(check 'make-polar-zero-angle (lambda () (make-polar 2.0 0.0)) 2.0)
(check 'make-polar-right-angle
       (lambda () (let ((z (make-polar 1.0 (/ pi 2)))) (list (< (abs (real-part z)) 1e-15) (imag-part z))))
       '(#t 1.0))
(check 'make-polar-wrong-type (lambda () (error-type (lambda () (make-polar 1.0 'a)))) 'wrong-type-arg)
(check 'make-polar-message
       (lambda () (catch #t (lambda () (make-polar 'a 1.0)) (lambda (type info) (car info))))
       "make-polar arguments should be real")
(check 'make-rectangular-is-complex (lambda () (eq? make-rectangular complex)) #t)
(check 'definitions-are-procedures (lambda () (list (procedure? call-with-values) (procedure? make-hook))) '(#t #t))

(finish)
