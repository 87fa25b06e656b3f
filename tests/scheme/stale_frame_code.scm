;; A frame that runs no code leaves its code word empty: a walk that looks
;; for the forms frames are running (to keep their annotations when a
;; global binding changes) took a code word left by an earlier frame for
;; one, and a body then kept a call of the old binding. Here f1's call of
;; cadr, rebound to car, must call car.

(load "lib/check.scm")

(define got #f)
(define g1 '(1))
(define (f1 d) (vector-set! (map vector? (list (list 1 2) (list 3))) (if d d) (cadr d)))
(define (f2) (fill! (list-ref (f1 g1) (call-with-exit (lambda (ret) (define x g0) x)))) (string-upcase (and (cons (let ((v (values ))) v) (+ 1 2)) (modulo (lognot -2147483649) (f1 (make-vector 3 0))) (error 'wrong-type-arg "no ~A" (string-append)))))
(catch #t (lambda () (#_write (f1 (vector 9223372036854775807 -0.0))) (#_newline)) (lambda (type info) (set! got (#_apply #_format #f info))))
(define first-message got)
(define cadr car)
(catch #t (lambda () (#_write (f2)) (#_newline)) (lambda (type info) (set! got (#_apply #_format #f info))))

(check 'rebound-cadr-after-an-error
       (lambda _ (list first-message got))
       '("cadr argument, #(9223372036854775807 -0.0), is a vector but should be a pair"
         "vector-set! first argument, (#f #f), is a pair but should be a vector"))

(finish)
