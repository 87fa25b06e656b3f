;; Calls of C functions whose head is bound only once, at top level: the
;; site's check skips the lookup then, yet a later binding of the head, local
;; or global, and a global set of it are still seen.
(load "lib/check.scm")

(define (plus5 a b c d e) (+ a b c d e))
(define (minus a b) (- a b))
(define (less a b) (< a b))
(define code (list '+ 5 3 1 2 4))

;; a function made in a let that gains a binding of * after its calls
;; (the first binding of * other than the global one)
(check 'gained-binding
       (lambda ()
         (let* ((e (inlet))
                (f (with-let e (lambda (a b) (* a b (* a b))))))
           (let* ((r1 (f 2 3)) (r2 (f 2 3)))
             (varlet e '* +)
             (list r1 r2 (f 2 3) (f 2 3)))))
       '(36 36 10 10))

;; before any other binding of +, - or <
(check 'sole-global (lambda () (list (plus5 1 2 3 4 5) (minus 5 3) (less 1 2) (eval code))) '(15 2 #t 15))

;; the same code run where + is bound to - by a let made afterwards
(check 'inlet-shadow (lambda () (list (eval code (inlet '+ -)) (eval code))) '(-5 15))
(check 'local-shadow
       (lambda () (let ((- +) (< >)) (list (- 5 3) (< 1 2) (minus 5 3) (less 1 2))))
       '(8 #f 2 #t))

;; global set: the cached function is no longer the value
(define old-minus -)
(set! - *)
(check 'global-set (lambda () (minus 5 3)) 15)
(set! - old-minus)
(check 'global-restored (lambda () (minus 5 3)) 2)

;; another C function of the same class
(define (mx a b) (max a b))
(check 'max-first (lambda () (mx 1 2)) 2)
(define max min)
(check 'max-redefined (lambda () (mx 1 2)) 1)

(finish)
