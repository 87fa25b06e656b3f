;; The form an error names (error-code of the owlet) when the head of a call
;; in an argument is unbound: the call itself, on the run that first meets
;; it and on later runs, whatever call holds it as an argument (a closure
;; with a rest parameter or without, a C function) and however many
;; arguments it has.

(load "lib/check.scm")

(define (error-form thunk)
  (catch #t thunk (lambda (type info) ((owlet) 'error-code))))

(define (rest2 a b . c) c)
(define (rest0 . r) r)
(define (fixed2 a b) b)
(define y 1)

(define (in-rest2) (rest2 3 'delay (nosuch 2)))
(define (in-rest0) (rest0 'delay (nosuch)))
(define (in-rest0-x) (rest0 'delay (nosuch y y)))
(define (in-rest0-3) (rest0 'delay (nosuch 1 2 3)))
(define (in-rest0-call) (rest0 'delay (nosuch (car (list y)))))
(define (in-fixed2) (fixed2 'delay (nosuch 2)))
(define (in-list) (list 'delay (nosuch 2) 3))
(define (in-let) (let ((z 2)) (rest2 z 'delay (nosuch z))))

(check 'unbound-head-in-an-argument
       (lambda ()
         (map (lambda (f) (let* ((a (error-form f)) (b (error-form f))) (if (equal? a b) a (list a b))))
              (list in-rest2 in-rest0 in-rest0-x in-rest0-3 in-rest0-call in-fixed2 in-list in-let)))
       '((nosuch 2) (nosuch) (nosuch y y) (nosuch 1 2 3) (nosuch (car (list y))) (nosuch 2) (nosuch 2) (nosuch z)))

(finish)
