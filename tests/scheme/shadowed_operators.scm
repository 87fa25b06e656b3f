;; A name that code read as global while it was walked can become bound in
;; the lets that code runs under: a new outlet of an enclosing let, a form
;; evaluated again under a let that binds the name, or a binding varlet adds
;; to a running let. Each call then uses the binding it finds, as the general
;; path's lookup does.

(load "lib/check.scm")

;; a new outlet for the let a closure was made in
(define take-first (let ((y 1)) (lambda (x) (car x))))
(define inc-first (let ((y 1)) (lambda (x) (+ (car x) 1))))
(define outlet-results (list (take-first '(1 2)) (inc-first '(1 2))))
(set! (outlet (outlet (funclet take-first))) (inlet 'car cdr))
(set! (outlet (outlet (funclet inc-first))) (inlet 'car cadr))
(set! outlet-results
      (append outlet-results (list (take-first '(1 2)) (take-first '(1 2)) (inc-first '(1 2)) (inc-first '(1 2)))))

(check 'new-outlet (lambda () outlet-results) '(1 2 (2) (2) 3 3))

;; one lambda form made at top level, then under a let that binds its operator
(define shared-lambda '(lambda (x) (car x)))
(define plain (eval shared-lambda))
(define lambda-results (list (plain '(1 2))))
(define shadowed (let ((car cdr)) (eval shared-lambda (curlet))))
(set! lambda-results (append lambda-results (list (shadowed '(1 2)) (shadowed '(1 2)) (plain '(1 2)))))

(check 'same-lambda-under-let (lambda () lambda-results) '(1 (2) (2) 1))

;; varlet binds the operator in the running let, before the lambda is made
(define (maybe-shadowed n)
  (let () (if (> n 0) (varlet (curlet) 'car cdr)) (lambda (x) (car x))))
(define (call-in-body n)
  (if (> n 0) (varlet (curlet) 'car cdr))
  (car '(1 2)))

(check 'varlet-shadows
       (lambda ()
         (list ((maybe-shadowed 0) '(1 2)) ((maybe-shadowed 1) '(1 2)) ((maybe-shadowed 1) '(1 2))
               ((maybe-shadowed 0) '(1 2)) (call-in-body 0) (call-in-body 1) (call-in-body 1) (call-in-body 0)))
       '(1 (2) (2) 1 1 (2) (2) 1))

(finish)
