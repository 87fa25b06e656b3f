;; case: eqv? matching of numbers, characters, symbols and lists of datums,
;; else clauses, clauses without results, =>, selectors that need the
;; evaluator, and the checker's syntax errors.

(load "lib/check.scm")

(define (each f xs) (if (null? xs) () (cons (f (car xs)) (each f (cdr xs)))))

;; one key, one result per clause (integers, symbols, characters, mixed)
(define (by-int x) (case x ((1) 'a) ((2) 'b) (else 'c)))
(check 'int-keys (lambda () (each by-int '(1 2 7 2.0 a))) '(a b c c c))
(define (by-int-no-else x) (case x ((1) 'a) ((2) 'b)))
(check 'int-no-else (lambda () (each by-int-no-else '(2 5))) (list 'b (if #f #f)))
(define (by-sym x) (case x ((x) 1) ((y) 2) (else 3)))
(check 'sym-keys (lambda () (each by-sym '(x y z 1 "x"))) '(1 2 3 3 3))
(define (by-char x) (case x ((#\a) 'lower) ((#\A) 'upper) (else 'other)))
(check 'char-keys (lambda () (each by-char (list #\a #\A #\b 97))) '(lower upper other other))
(define (by-mixed x) (case x ((1.5) 'real) ((a) 'sym) ((#\c) 'char) ((3/4) 'ratio) (else 'other)))
(check 'mixed-keys (lambda () (each by-mixed (list 1.5 'a #\c 3/4 6/8 1 "a"))) '(real sym char ratio ratio other other))

;; lists of datums, several results
(define (kind x) (case x ((1 2 3) 'small) ((a b c) 'letter) ((#\x #\y) 'char) (else 'other)))
(check 'key-lists (lambda () (each kind (list 2 'b #\y 10 'z))) '(small letter char other other))
(define (kind-no-else x) (case x ((a b) 'ab) ((c) 'c)))
(check 'key-lists-no-else (lambda () (each kind-no-else '(b c d))) (list 'ab 'c (if #f #f)))
(define (multi x) (case x ((1) (set! x 10) (+ x 1)) ((2 3) 'two-three) (else (set! x 0) x)))
(check 'several-results (lambda () (each multi '(1 3 9))) '(11 two-three 0))
(check 'eqv-numbers (lambda () (list (case 2.0 ((2) 'int) (else 'other)) (case 2 ((2.0) 'real) (else 'other))))
       '(other other))
(check 'eqv-lists (lambda () (case (list 1) (((1)) 'same) (else 'different))) 'different)
(check 'eqv-strings (lambda () (case "a" (("a") 'same) (else 'different))) 'different)
(check 'empty-list-key (lambda () (case () ((()) 'nil) (else 'other))) 'nil)
(check 'boolean-keys (lambda () (list (case #f ((#f) 'no) (else 'yes)) (case #t ((#f) 'no) (else 'yes)))) '(no yes))

;; a chosen clause without results gives the selector
(check 'no-results (lambda () (case 'x ((x)))) 'x)
(check 'else-no-results (lambda () (case 1 (else))) 1)
(check 'else-no-results-2 (lambda () (case 'q ((a b) 1) (else))) 'q)
(check 'no-results-int (lambda () (case 4 ((1 4)) (else 'no))) 4)

;; =>
(check 'feed (lambda () (case 5 ((5) => (lambda (n) (* n 2))))) 10)
(check 'feed-char (lambda () (case #\a ((#\a) => char->integer))) 97)
(check 'feed-else (lambda () (case 'z ((a) 1) (else => symbol->string))) "z")
(check 'feed-eqv (lambda () (case 2.5 ((2.5) => (lambda (x) (* x 2))) (else 0))) 5.0)

;; selectors: constants, variables and forms that need the evaluator
(check 'selector-form (lambda () (case (car '(a)) ((a) 1) ((b) 2))) 1)
(check 'selector-form-2 (lambda () (case (+ 1 1) ((1 2) 'low) ((3 4) 'high))) 'low)
(check 'selector-evaluated-once
       (lambda () (let ((n 0)) (case (begin (set! n (+ n 1)) n) ((2) 'two) ((1) 'one)) n))
       1)
(check 'unbound-selector (lambda () (error-type (lambda () (case no-such-variable ((1) 1))))) 'unbound-variable)
;; a symbol that names else is an else key list
(check 'else-alias (lambda () (let ((otherwise 'else)) (case 3 ((1) 'one) (otherwise 'other)))) 'other)

;; in tail position of a loop a case does not grow the stack
(define (loop n) (case n ((0) 'done) (else (loop (- n 1)))))
(check 'tail (lambda () (loop 100000)) 'done)
(define (loop2 n) (case (if (= n 0) 'stop 'go) ((stop) 'done) ((go wait) (set! n (- n 1)) (loop2 n))))
(check 'tail-body (lambda () (loop2 100000)) 'done)

;; syntax errors
(check 'no-selector (lambda () (error-message (lambda () (case))))
       '(syntax-error "case has no selector:  (case)"))
(check 'no-clauses (lambda () (error-message (lambda () (case 1))))
       '(syntax-error "case has no clauses?:  (case 1)"))
(check 'first-not-list (lambda () (error-message (lambda () (case 1 2))))
       '(syntax-error "case clause is not a list? (case 1 2)"))
(check 'clause-not-pair (lambda () (error-message (lambda () (case 1 ((1) 2) 3))))
       '(syntax-error "case clause (3) messed up in (case 1 ((1) 2) 3)"))
(check 'result-messed-up (lambda () (error-message (lambda () (case 1 ((1) . 2)))))
       '(syntax-error "case clause result ((1) . 2) is messed up in (case 1 ((1) . 2))"))
(check 'bad-key-list (lambda () (error-message (lambda () (case 1 (a 2)))))
       '(syntax-error "case clause key-list a in (a 2) is not a proper list or 'else', in (case 1 (a 2))"))
(check 'else-not-last (lambda () (error-message (lambda () (case 1 (else 1) ((2) 3)))))
       '(syntax-error "case 'else' clause is not the last clause: ((else 1) ((2) 3))"))
(check 'improper-keys (lambda () (error-message (lambda () (case 1 ((1 . 2) 'a)))))
       '(syntax-error "case key list ((1 . 2) 'a) is improper, in (case 1 ((1 . 2) 'a))"))
(check 'stray-dot-results (lambda () (error-message (lambda () (case 1 ((1) 2 . 3)))))
       '(syntax-error "case: stray dot? ((1) 2 . 3) in (case 1 ((1) 2 . 3))"))
(check 'feed-missing (lambda () (error-message (lambda () (case 1 ((1) =>)))))
       '(syntax-error "case: '=>' target missing: ((1) =>) in (case 1 ((1) =>))"))
(check 'feed-too-many (lambda () (error-message (lambda () (case 1 ((1) => f g)))))
       '(syntax-error "case: '=>' has too many targets: ((1) => f g) in (case 1 ((1) => f g))"))
(check 'stray-dot-clauses (lambda () (error-message (lambda () (case 1 ((1) 2) . 3))))
       '(syntax-error "case: stray dot? (case 1 ((1) 2) . 3)"))

(finish)
