;; Calls whose head is a lambda written in place or a computed form, in
;; bodies walked again after a global binding the optimizer may rely on
;; changed (a procedure, or a variable that held a list): the call is
;; classified afresh, and its arguments' evaluators fit the arguments as the
;; new walk annotated them. Each case calls a function, changes a global,
;; and calls it again.

(load "lib/check.scm")

(define lst '(1 2))
(define (g x) x)
(define hold car)

;; a procedure held globally: swapping it advances the code epoch
(define (toggle!) (set! hold (if (eq? hold car) cdr car)))

;; heads and arguments of the shapes that kept stale evaluators
(define (lam-1) ((lambda (p) 0) (+ (abs 2) 1)))
(define (lam-1-value) ((lambda (p) p) (- (abs 2) 5)))
(define (lam-1-empty-call) ((lambda (p) p) (* (*) 0)))
(define (lam-1-list-arg) ((lambda (p) p) (+ (car lst) 1)))
(define (lam-2) ((lambda (p q) (list p q)) (+ (abs 2) 1) (* (abs 3) 2)))
(define (lam-3) ((lambda (p q r) (list p q r)) (+ (abs 2) 1) (* (*) 0) (- (abs 5) 1)))
(define (if-head) ((if (> (abs -1) 0) abs -) (- (abs 2) 5)))
(define (car-head) ((car (list abs)) (+ (abs -2) 1)))
(define (closure-call) ((lambda (p) (g p)) (+ (car lst) 1)))
(define (all) (list (lam-1) (lam-1-value) (lam-1-empty-call) (lam-1-list-arg) (lam-2) (lam-3)
                    (if-head) (car-head) (closure-call)))

(check 'heads-after-a-procedure-changes
       (lambda ()
         (let ((before (all)))
           (toggle!)
           (list before (all) (begin (toggle!) (all)))))
       (let ((row '(0 -3 0 2 (3 6) (3 0 4) 3 3 2)))
         (list row row row)))

;; a cached callee changes, then a variable that held a list holds a vector
;; (the call errs as the general path does) and a list again
(check 'heads-after-callee-and-data-change
       (lambda ()
         (let ((before (all)))
           (set! g (lambda (x) (* x 10)))
           (let ((changed (all)))
             (set! lst (vector 4 5))
             (let ((err (error-type all)))
               (set! lst '(7))
               (let ((after (all)))
                 (set! g (lambda (x) x))
                 (set! lst '(1 2))
                 (list before changed err after))))))
       '((0 -3 0 2 (3 6) (3 0 4) 3 3 2)
         (0 -3 0 2 (3 6) (3 0 4) 3 3 20)
         wrong-type-arg
         (0 -3 0 8 (3 6) (3 0 4) 3 3 80)))

;; the closure made by a maker shares its body's code with later closures of
;; the same maker; a redefinition in between walks that body again
(define (mk a) (lambda x ((lambda (p) 0) (* (*) 0))))
(define c (mk 0))
(check 'maker-body-after-redefinition
       (lambda ()
         (let ((first (c)))
           (set! c mk)
           (let ((second ((c 0))))
             (set! c (mk 0))
             (list first second (c)))))
       '(0 0 0))

(finish)
