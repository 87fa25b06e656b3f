;; do loops without variables, run three ways (top level, a body's first and
;; second run) and compared with the general loop: bodies of one form and
;; several, definitions in the body, the test's value as the result, bodies
;; that compile, give up mid-pass or run through the evaluator, and errors.

(load "lib/check.scm")

(define seen '())
(define (note! x) (set! seen (cons x seen)) x) ; a closure: the evaluator runs it
(define (noted thunk) (set! seen '()) (let ((r (thunk))) (list r (reverse seen))))

;; ---- bodies the general loop runs ----
(check 'no-vars-body (lambda () (let ((n 0) (l '())) (do () ((= n 3) (list n l)) (set! l (cons n l)) (set! n (+ n 1)))))
       '(3 (2 1 0)))
(check 'no-vars-one-form (lambda () (let ((n 0)) (do () ((= n 5) n) (set! n (+ n 1))))) 5)
(check 'no-vars-done (lambda () (do () (#t 'done) (error 'oops "never")))  'done)
(check 'no-vars-no-result (lambda () (let ((l '(b c a d))) (do () ((memq 'a l)) (set! l (cdr l))))) '(a d))
(check 'no-vars-define (lambda () (let ((n 0)) (do () ((= n 2) n) (define z n) (set! n (+ z 1))))) 2)
(check 'no-vars (lambda () (let ((n 0)) (do () ((= n 3) n) (set! n (+ n 1))))) 3)

;; ---- bodies that compile, give up mid-pass, or the evaluator runs ----
(check 'no-vars-compiled
       (lambda () (let ((v (vector 0 0))) (do () ((= (vector-ref v 0) 5) v) (vector-set! v 1 (+ (vector-ref v 1) 2)) (vector-set! v 0 (+ (vector-ref v 0) 1)))))
       #(5 10))
(check 'no-vars-test-value
       (lambda () (let ((l '(b c a d)) (n 0)) (let ((r (do () ((and (eq? (car l) 'a) l)) (set! l (cdr l)) (set! n (+ n 1))))) (list r n))))
       '((a d) 2))
(check 'no-vars-bails
       (lambda () (let ((a 1) (n 0)) (do () ((= n 70) (list n (= a (expt 2 70)))) (set! n (+ n 1)) (set! a (* a 2)))))
       '(70 #t))
(check 'no-vars-evaluated (lambda () (noted (lambda () (let ((n 0)) (do () ((= n 3) n) (note! n) (set! n (+ n 1)))))))
       '(3 (0 1 2)))
(check 'no-vars-error
       (lambda () (let ((v (vector 0 0)) (n 0)) (list (error-type (lambda () (do () ((= n 5)) (vector-set! v n n) (set! n (+ n 1))))) n v)))
       '(out-of-range 2 #(0 1)))

(finish)
