;; Defaults of closures* (define*, lambda*) that name parameters: an earlier
;; parameter, a later one, the parameter itself (whose default then comes
;; from outside the function), keywords and rest parameters, and defaults
;; that call the function itself while it binds. A closure* whose body is
;; safe binds in a let of its own, reused from call to call: every value and
;; error must be those of a new let per call.

(load "lib/check.scm")

(define x 10)
(define y 20)
(define* (d-self (x x)) x)
(define* (d-two (x x) (y (+ x 1))) (list x y))
(define* (d-later (a b) (b 5)) (list a b))
(define* (d-later-form (a b) (b (+ 1 1))) (list a b))
(define* (d-rest a (b a) :rest r) (list a b r))
(define* (d-dotted (a 1) . r) (list a r))
(define* (d-quote (a 'x) (b a)) (list a b))
(define* (d-rec (a 0) (b (if (> a 0) (d-rec (- a 1)) 0))) (+ a b))
(define* (d-loop n (acc 0)) (if (= n 0) acc (d-loop (- n 1) (+ acc n))))
(define* (d-unbound (zz zz)) zz)
(define (d-inner v) (define* (g (v v) (w (* v 2))) (list v w)) (list (g) (g 1) (g :w 0)))

(check 'defaults-naming-parameters
       (lambda ()
         (list (d-self) (d-self 3) (d-self :x 4)
               (d-two) (d-two 1) (d-two :y 0) (d-two 1 2)
               (d-later) (d-later :b 3) (d-later 1)
               (d-later-form :b 7) (d-quote) (d-quote 'q)))
       '(10 3 4 (10 11) (1 2) (10 0) (1 2) (5 5) (3 3) (1 5) (7 7) (x x) (q q)))

(check 'defaults-with-rest
       (lambda ()
         (list (d-rest 1) (d-rest 1 2) (d-rest 1 2 3 4) (d-rest :a 5)
               (d-dotted) (d-dotted 2) (d-dotted 2 3 4)))
       '((1 1 ()) (1 2 ()) (1 2 (3 4)) (5 5 ()) (1 ()) (2 ()) (2 (3 4))))

;; a default that calls the function while its parameters are being bound
(check 'defaults-that-call-the-function
       (lambda () (list (d-rec) (d-rec 1) (d-rec 3) (d-loop 10) (d-loop 100 1)))
       '(0 1 6 55 5051))

(check 'outer-variables
       (lambda ()
         (list (d-inner 3)
               (let ((x 99)) (d-self))
               (let ((x 5)) ((lambda* ((x x)) x)))
               ((lambda* ((y y)) y))))
       '(((3 6) (1 2) (3 0)) 10 5 20))

(check 'unbound-defaults
       (lambda ()
         (list (error-message (lambda () (d-unbound)))
               (d-unbound 1)
               (error-message (lambda () (d-later-form)))))
       '((syntax-error "lambda* defaults: zz is unbound") 1 (syntax-error "lambda* defaults: a is unbound")))

;; made at top level, outside any let: the default is the global binding
(define top-level-default ((lambda* ((y y)) y)))
(define top-level-default-error (error-message (lambda () ((lambda* ((y2 y2)) y2)))))
(check 'top-level-lambda*
       (lambda () (list top-level-default top-level-default-error))
       '(20 (syntax-error "lambda* defaults: y2 is unbound")))

;; each call binds afresh: no value of an earlier call is left behind
(check 'no-value-left-behind
       (lambda ()
         (list (d-two 1 2) (d-two) (d-rest 1 2 3) (d-rest 4) (d-later :b 8) (d-later)))
       '((1 2) (10 11) (1 2 (3)) (4 4 ()) (8 8) (5 5)))

(finish)
