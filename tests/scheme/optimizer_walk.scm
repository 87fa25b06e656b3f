;; The optimizer's walk over function bodies: names that a body binds (local
;; definitions, conditional definitions, named lets, let*, do, lambda
;; parameters, with-let) shadow globals for the code after them; forms the
;; walk gives up on and malformed forms still run the general way; and code
;; made before a global function is rebound sees the new binding.

(load "lib/check.scm")

;; names bound inside a body
(define (g) 'global-g)
(check 'local-define-shadows (lambda () (define (g) 'local-g) (g)) 'local-g)
(check 'conditional-define (lambda () (let ((r (list (g)))) (if #t (define (g) 'cond-g)) (cons (g) r)))
       '(cond-g global-g))
(define (loop-helper i) 'helper)
(check 'named-let-name-not-in-values (lambda () (let loop ((loop 3) (i 0)) (if (> i 2) loop (loop-helper i))))
       'helper)
(check 'named-let-loops (lambda () (let loop ((i 0) (acc '())) (if (= i 3) acc (loop (+ i 1) (cons i acc)))))
       '(2 1 0))
(check 'let*-sees-earlier (lambda () (let* ((a '(1 2)) (b (car a))) b)) 1)
(check 'let-does-not-see-sibling (lambda () (let ((car cdr)) (let ((a '(1 2)) (b (car '(3 4)))) b))) '(4))
(check 'letrec-sees-all (lambda () (letrec ((ev? (lambda (n) (if (= n 0) #t (od? (- n 1)))))
                                             (od? (lambda (n) (if (= n 0) #f (ev? (- n 1))))))
                                      (list (ev? 4) (od? 3))))
       '(#t #t))
(check 'do-variables (lambda () (do ((car 0 (+ car 1)) (acc '() (cons car acc))) ((= car 3) acc))) '(2 1 0))
(check 'lambda-parameter-as-head (lambda () ((lambda (f) (f '(1 2))) cdr)) '(2))
(check 'rest-parameter-as-head (lambda () ((lambda f (length f)) 1 2 3)) 3)
(check 'parameter-shadowing-a-syntax-name (lambda () ((lambda (if) (if 1 2)) +)) 3)
(check 'quote-as-a-parameter (lambda () ((lambda (quote) (quote 5)) -)) -5)
(check 'with-let-body (lambda () (let ((e (inlet 'car cdr))) (with-let e (car '(1 2))))) '(2))
(check 'with-let-curlet (lambda () (let ((x 3)) (with-let (curlet) (+ x 1)))) 4)
(check 'with-baffle-body (lambda () (with-baffle (let ((x 2)) (* x x)))) 4)
(check 'case-keys-are-data (lambda () (case 'car ((car) (car '(1 2))) (else 'no))) 1)
(check 'let-temporarily-value (lambda () (define v 1) (let-temporarily ((v (+ v 1))) (* v 10))) 20)
(check 'cond-with-feed (lambda () (cond ((assq 'b '((a 1) (b 2))) => cadr) (else 'no))) 2)
(check 'set!-of-a-call-target (lambda () (let ((v (vector 1 2))) (set! (v (- 2 1)) 'x) v)) #(1 x))

;; self calls: tail calls, calls as arguments, different argument counts
(define (count-down n) (if (= n 0) 'done (count-down (- n 1))))
(check 'self-tail-call (lambda () (count-down 1000)) 'done)
(define (sum-to n) (if (= n 0) 0 (+ n (sum-to (- n 1)))))
(check 'self-call-as-argument (lambda () (sum-to 100)) 5050)
(define (two-ways n . rest) (if (null? rest) (two-ways n 'x) (list n rest)))
(check 'self-calls-with-two-counts (lambda () (two-ways 1)) '(1 (x)))
(define* (star-rec n (acc 0)) (if (= n 0) acc (star-rec (- n 1) (+ acc n))))
(check 'lambda*-self-call (lambda () (star-rec 10)) 55)

;; heads that are no symbols, and calls without arguments
(check 'pair-head (lambda () ((if #t car cdr) '(1 2))) 1)
(check 'c-function-object-head (lambda () ((eval 'car) '(1 2))) 1)
(define (thunk-a) 42)
(define (thunk-any . args) args)
(define* (thunk-star (a 1)) a)
(check 'thunks (lambda () (list (thunk-a) (thunk-any) (thunk-star) (current-output-port)))
       (list 42 () 1 (current-output-port)))
(check 'c-function-needing-arguments (lambda () (error-type (lambda () (car)))) 'wrong-number-of-args)

;; malformed forms run the general way, with the general errors
(check 'if-too-many-parts (lambda () (error-type (lambda () (if 1 2 3 4)))) 'syntax-error)
(check 'quote-without-datum (lambda () (error-type (lambda () (quote)))) 'syntax-error)
(check 'unbound-head (lambda () (error-type (lambda () (walk-never-defined 1 2)))) 'unbound-variable)

;; a global function rebound after code that calls it was made
(define (walk-callee x) (+ x 1))
(define (walk-caller x) (walk-callee x))
(check 'callee-first (lambda () (walk-caller 1)) 2)
(define (walk-callee x) (* x 10))
(check 'callee-redefined (lambda () (walk-caller 1)) 10)
(set! walk-callee (lambda (x) (call/cc (lambda (k) (k (- x))))))
(check 'callee-set-to-a-continuation-user (lambda () (walk-caller 1)) -1)

(finish)
