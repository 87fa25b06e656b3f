;; cond: clause choice, clauses without bodies, else, => with a procedure
;; or a lambda receiver (single and multiple values), a bound =>, and the
;; checker's syntax errors.

(load "lib/check.scm")

;; clause choice; each form runs the general path first, then its stored one
(define (sign x) (cond ((< x 0) 'neg) ((= x 0) 'zero) (else 'pos)))
(check 'choice (lambda () (list (sign -3) (sign 0) (sign 4))) '(neg zero pos))
(define (sign2 x) (cond ((< x 0) 'neg) (#t 'non-neg)))
(check 'true-last (lambda () (list (sign2 -1) (sign2 1))) '(neg non-neg))
(check 'no-match (lambda () (cond (#f 1))) (if #f #f))
(check 'no-match-2 (lambda () (cond ((= 1 2) 1) ((= 1 3) 2))) (if #f #f))
(check 'only-first-true
       (lambda () (let ((n 0)) (cond ((begin (set! n (+ n 1)) #t) n) ((begin (set! n (+ n 10)) #t) n))))
       1)
(check 'else-not-evaluated
       (lambda () (let ((n 0)) (cond ((begin (set! n (+ n 1)) #f) 'a) (else n))))
       1)

;; a clause without a body gives its test's value
(check 'test-value (lambda () (cond (5))) 5)
(check 'test-value-later (lambda () (cond (#f) ((memv 2 '(1 2 3))))) '(2 3))

;; bodies of several forms run in order, the last giving the value
(check 'body (lambda () (let ((x 0)) (cond ((= x 0) (set! x 1) (set! x (+ x 1)) x) (else 'no)))) 2)
(check 'body-else (lambda () (let ((x 0)) (cond ((= x 1) 'no) (else (set! x 5) (* x 2))))) 10)
(check 'mixed-bodies (lambda () (cond ((= 1 2) 1 2) (#f) ((= 1 1) 3))) 3)

;; =>: the test's value goes to the procedure
(check 'feed-symbol (lambda () (cond ((assv 2 '((1 . a) (2 . b))) => cdr))) 'b)
(check 'feed-symbol-else (lambda () (cond ((assv 3 '((1 . a))) => cdr) (else 'none))) 'none)
(check 'feed-lambda (lambda () (cond (2 => (lambda (v) (+ v 1))))) 3)
(check 'feed-lambda-false (lambda () (cond (#f => (lambda (v) (+ v 1))))) (if #f #f))
(check 'feed-expression (lambda () (cond ((+ 1 1) => (car (list (lambda (v) (* v 10))))))) 20)
(check 'feed-lambda-2 (lambda () (cond (#f 0) (7 => (lambda (v) (- v))))) -7)
(check 'feed-list-fresh
       (lambda () (let* ((a (cond (1 => list))) (b (cond (2 => list)))) (list a b)))
       '((1) (2)))
(check 'feed-lambda-scope (lambda () (let ((k 100)) (cond ((+ 1 2) => (lambda (v) (+ v k)))))) 103)
(check 'feed-unbound (lambda () (error-type (lambda () (cond (1 => no-such-procedure))))) 'unbound-variable)
(check 'feed-not-applicable (lambda () (error-type (lambda () (cond (1 => 5))))) 'syntax-error)

;; a bound => is an ordinary expression
(check 'bound-feed (lambda () (let ((=> 3)) (cond (#t => 4)))) 4)
(check 'bound-feed-value (lambda () (let ((=> 3)) (cond (#t =>)))) 3)

;; multiple values from the test: with =>, they are the receiver's
;; arguments (never evaluated as code)
(check 'mv-feed-lambda (lambda () (cond ((values 1 2) => (lambda (a b) (list b a))))) '(2 1))
(check 'mv-feed-symbol (lambda () (cond ((values 1 2) => list))) '(1 2))
(check 'mv-feed-symbols-not-evaluated (lambda () (cond ((values 'x 'y) => (lambda (a b) (list a b))))) '(x y))
(check 'mv-feed-rest (lambda () (cond ((values 1 2 3) => (lambda (a . b) (list a b))))) '(1 (2 3)))
;; one parameter, two values: an argument-count error on every run
(check 'mv-feed-one-parameter
       (lambda () (error-type (lambda () (cond ((values 'x 'y) => (lambda (v) v))))))
       'wrong-number-of-args)
(check 'mv-feed-one-parameter-2
       (lambda () (error-type (lambda () (cond ((values (list 1) 2) => (lambda (v) v))))))
       'wrong-number-of-args)

;; in tail position of a loop a cond does not grow the stack
(define (count-down n) (cond ((= n 0) 'done) (else (count-down (- n 1)))))
(check 'tail (lambda () (count-down 100000)) 'done)
(define (count-down-2 n) (cond ((= n 0) 'done) ((> n 0) (set! n (- n 1)) (count-down-2 n))))
(check 'tail-body (lambda () (count-down-2 100000)) 'done)

;; syntax errors
(check 'no-body (lambda () (error-message (lambda () (cond))))
       '(syntax-error "cond, but no body: (cond)"))
(check 'clause-not-list (lambda () (error-message (lambda () (cond 1))))
       '(syntax-error "every clause in cond must be a list: 1 in (cond 1)"))
(check 'clause-dot (lambda () (error-message (lambda () (cond (a . b)))))
       '(syntax-error "stray dot? (a . b) in (cond (a . b))"))
(check 'list-dot (lambda () (error-message (lambda () (cond (#f 1) . b))))
       '(syntax-error "cond: stray dot? (cond (#f 1) . b)"))
(check 'feed-missing (lambda () (error-message (lambda () (cond (#f 1) (x =>)))))
       '(syntax-error "cond: '=>' target missing?  ((x =>)) in (cond (#f 1) (x =>))"))
(check 'feed-too-many (lambda () (error-message (lambda () (cond (x => f g) (else 1)))))
       '(syntax-error "cond: '=>' has too many targets: ((x => f g) (else 1)) in (cond (x => f g) (else 1))"))
(define (bad-cond) (cond (1 2) 3))
(check 'fails-again (lambda () (list (error-type bad-cond) (error-type bad-cond))) '(syntax-error syntax-error))

(finish)
