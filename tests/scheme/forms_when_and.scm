;; when and unless whose test is a variable or a form, with bodies of one or
;; more forms, and and or clause loops: the first run checks the form, later
;; runs dispatch on the operation it stored.

(load "lib/check.scm")

;; a variable test (bound where the form is checked)
(define (w x) (when x 'a 'b))
(define (u x) (unless x 'a 'b))
(check 'when-var (lambda () (list (w #t) (w 0) (w #f))) (list 'b 'b (if #f #f)))
(check 'unless-var (lambda () (list (u #f) (u 1))) (list 'b (if #f #f)))
(define (w-body x) (let ((n 0)) (when x (set! n (+ n 1)) (set! n (+ n 10))) n))
(check 'when-var-body (lambda () (list (w-body #t) (w-body #f))) '(11 0))
(define (u-body x) (let ((n 0)) (unless x (set! n (+ n 1)) (set! n (+ n 10))) n))
(check 'unless-var-body (lambda () (list (u-body #f) (u-body #t))) '(11 0))
(define global-flag #f)
(define (w-global) (when global-flag 1 2))
(check 'when-global (lambda () (set! global-flag #f) (w-global)) (if #f #f))
(check 'when-global-true (lambda () (set! global-flag 'yes) (w-global)) 2)

;; form tests
(check 'when-form (lambda () (list (when (> 1 0) 1 2) (when (< 1 0) 1 2))) (list 2 (if #f #f)))
(check 'unless-form (lambda () (list (unless (< 1 0) 1 2) (unless (> 1 0) 1 2))) (list 2 (if #f #f)))
(check 'when-one (lambda () (list (when #t 1) (when #f 1))) (list 1 (if #f #f)))
(check 'unless-one (lambda () (list (unless #f 1) (unless #t 1))) (list 1 (if #f #f)))
(define (w-and x) (when (and (pair? x) (car x)) 'first 'yes))
(check 'when-and (lambda () (list (w-and '(1)) (w-and '(#f)) (w-and 5))) (list 'yes (if #f #f) (if #f #f)))

;; the body's last form is in tail position
(define (w-loop n) (when (> n 0) (set! n (- n 1)) (w-loop n)))
(check 'when-tail (lambda () (w-loop 100000)) (if #f #f))
(define (u-loop n) (unless (= n 0) (set! n (- n 1)) (u-loop n)))
(check 'unless-tail (lambda () (u-loop 100000)) (if #f #f))

;; and / or
(check 'and-empty (lambda () (list (and) (or))) '(#t #f))
(check 'and-short (lambda () (and 1 #f (car '()))) #f)
(check 'or-short (lambda () (or #f 2 (car '()))) 2)
(check 'and-last (lambda () (and 1 2 3)) 3)
(check 'or-all-false (lambda () (or #f #f)) #f)
(define (walk x) (and (pair? x) (or (null? (cdr x)) (walk (cdr x)))))
(check 'and-or-tail (lambda () (walk (make-list 100000 1))) #t)

(finish)
