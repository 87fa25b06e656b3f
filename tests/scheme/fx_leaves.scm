;; Constants, quoted data and variables in the places where checkers and the
;; evaluator compute a value without the stack once fx evaluators are chosen:
;; arguments of an in-place lambda call, let bindings, tests of if, when,
;; cond and case, clauses of and and or, do steps and ends, set! values. Each
;; must give what the general path gives, errors included.

(load "lib/check.scm")

(define top 'top-value)
(define (top-reader) top)

;; constants: self-evaluating atoms, keywords and else evaluate to themselves
(check 'lambda-constants
       (lambda () (list ((lambda (x) x) 12) ((lambda (x) x) :key) ((lambda (x) x) else)
                        ((lambda (x y) (list y x)) "s" #\c) ((lambda (x) x) #(1 2)) ((lambda (x) x) ())))
       (list 12 :key 'else (list #\c "s") #(1 2) ()))
(check 'let-constants (lambda () (let ((a 1.5) (b :k) (c else)) (list a b c))) (list 1.5 :k 'else))
(check 'tests-constants
       (lambda () (list (if else 'yes 'no) (if :k 'yes 'no) (if #f 'yes 'no) (and 1 :k else) (or #f () 3)))
       '(yes yes no else () ))

;; a quoted datum is the code's own, the same cell at every evaluation
(define (quoted) ((lambda (x) x) '(1 2)))
(check 'quote-identity (lambda () (list (quoted) (eq? (quoted) (quoted)))) '((1 2) #t))
(define (let-quoted) (let ((x '#(a b))) x))
(check 'let-quote-identity (lambda () (eq? (let-quoted) (let-quoted))) #t)
(check 'quote-shapes (lambda () (list ((lambda (x) x) 'sym) (let ((q ''a)) q) (and 'a '()))) '(sym (quote a) ()))

;; a malformed quote where a value would be computed, left unevaluated
(check 'malformed-quote-unevaluated (lambda () (list (and #f (quote)) (or 1 (quote a b)) (if #t 2 (quote)))) '(#f 1 2))
(check 'malformed-quote-evaluated
       (lambda () (list (error-message (lambda () (and 1 (quote)))) (error-message (lambda () (let ((x (quote a b))) x)))))
       '((syntax-error "quote: not enough arguments: (quote)") (syntax-error "quote: too many arguments (quote a b)")))

;; variables: local, from an enclosing let, global, and global names bound locally
(define (locals a b)
  (let ((c 3))
    (list ((lambda (x) x) a) ((lambda (x y) (list x y)) b c) (let ((d a) (e top)) (list d e))
          (if a 'a-true 'a-false) (and a b c) (or #f b) (cond (c 'c) (else 'none)))))
(check 'variables (lambda () (locals 1 2)) '(1 (2 3) (1 top-value) a-true 3 2 c))
(define (shadow top) (list top (top-reader) ((lambda (x) x) top)))
(check 'global-name-bound-locally (lambda () (list (shadow 'inside) (top-reader) ((lambda (x) x) top)))
       '((inside top-value inside) top-value top-value))
(define (step-sum n)
  (do ((i 0 (+ i 1)) (acc () (cons i acc)) (last #f i)) ((= i n) (list acc last))))
(check 'do-steps (lambda () (step-sum 3)) '((2 1 0) 2))
(define (set-leaves a)
  (let ((x 0) (y 0) (z 0))
    (set! x a)
    (set! y top)
    (set! z 'q)
    (list x y z)))
(check 'set-values (lambda () (set-leaves 7)) '(7 top-value q))
(define (case-leaf k) (case k ((1) 'one) ((a) 'a) (else k)))
(check 'case-selector (lambda () (list (case-leaf 1) (case-leaf 'a) (case-leaf "s"))) '(one a "s"))

;; a letrec name read before its value exists gives #<undefined>, as the general path does
(check 'letrec-early (lambda () (error-message (lambda () (letrec ((a (car b)) (b '(1))) a))))
       '(wrong-type-arg "car argument, #<undefined>, is an undefined object but should be a pair"))

;; unbound variables: the same error in every place, and the same message,
;; which names the innermost form that reads the symbol (none for a symbol
;; that is a whole body form)
(define (unbound-in thunk) (error-message thunk))
(check 'unbound-lambda-arg (lambda () (error-type (lambda () ((lambda (x) x) nowhere)))) 'unbound-variable)
(check 'unbound-lambda-args (lambda () (error-type (lambda () ((lambda (x y) y) 1 nowhere)))) 'unbound-variable)
(check 'unbound-let (lambda () (unbound-in (lambda () (let ((x nowhere)) x))))
       '(unbound-variable "unbound variable nowhere in (x nowhere)"))
(check 'unbound-let-star (lambda () (unbound-in (lambda () (let* ((x 1) (y nowhere)) y))))
       '(unbound-variable "unbound variable nowhere in (y nowhere)"))
(check 'unbound-if (lambda () (unbound-in (lambda () (if nowhere 1 2))))
       '(unbound-variable "unbound variable nowhere in (if nowhere 1 2)"))
(check 'unbound-when (lambda () (unbound-in (lambda () (when nowhere 1))))
       '(unbound-variable "unbound variable nowhere in (when nowhere 1)"))
(check 'unbound-and (lambda () (unbound-in (lambda () (and 1 nowhere))))
       '(unbound-variable "unbound variable nowhere in (and 1 nowhere)"))
(check 'unbound-or (lambda () (unbound-in (lambda () (or #f nowhere))))
       '(unbound-variable "unbound variable nowhere in (or #f nowhere)"))
(check 'unbound-cond (lambda () (unbound-in (lambda () (cond (#f 1) (nowhere 2)))))
       '(unbound-variable "unbound variable nowhere in (nowhere 2)"))
(check 'unbound-set (lambda () (unbound-in (lambda () (let ((x 1)) (set! x nowhere) x))))
       '(unbound-variable "unbound variable nowhere in (set! x nowhere)"))
(check 'unbound-call-arg (lambda () (unbound-in (lambda () (list 1 nowhere))))
       '(unbound-variable "unbound variable nowhere in (list 1 nowhere)"))
(check 'unbound-nested-call-arg (lambda () (unbound-in (lambda () (list 1 (car nowhere)))))
       '(unbound-variable "unbound variable nowhere in (car nowhere)"))
;; the first form that reads it, in evaluation order; quoted data is not code
(check 'unbound-first-reader (lambda () (unbound-in (lambda () (list (car nowhere) 'nowhere nowhere))))
       '(unbound-variable "unbound variable nowhere in (car nowhere)"))
(check 'unbound-bare (lambda () (unbound-in (lambda () nowhere)))
       '(unbound-variable "unbound variable nowhere"))
;; the symbol read twice in one form: the message names the form of the read
;; that failed, not the first that holds the symbol
(check 'unbound-later-binding (lambda () (unbound-in (lambda () (if (not 0) nowhere (let ((acc nowhere)) 0)))))
       '(unbound-variable "unbound variable nowhere in (acc nowhere)"))
(check 'unbound-later-binding-of-several
       (lambda () (unbound-in (lambda () (if (< 0 0) nowhere (let ((z 0) (x nowhere) (a 1)) 0)))))
       '(unbound-variable "unbound variable nowhere in (x nowhere)"))
(check 'unbound-branch-after-use (lambda () (unbound-in (lambda () (if (not 0) nowhere (unless nowhere 0)))))
       '(unbound-variable "unbound variable nowhere in (unless nowhere 0)"))
;; an operand read after a sibling operand that holds the symbol but stopped
;; before it (the local car keeps the call on the general path)
(define (operand-after-stopped-sibling c) (define car 0) (0 (and c #f nowhere) ((lambda (a) 0) nowhere 0)))
(define (stopped-sibling-twice)
  (list (error-message (lambda () (operand-after-stopped-sibling 0)))
        (error-message (lambda () (operand-after-stopped-sibling 0)))))
(check 'unbound-operand-after-stopped-sibling stopped-sibling-twice
       '((unbound-variable "unbound variable nowhere in ((lambda (a) 0) nowhere 0)")
         (unbound-variable "unbound variable nowhere in ((lambda (a) 0) nowhere 0)")))
;; a clause whose test is the symbol, after a test that held it but did not
;; read it returned false: the clause names the read on every run
(define lt-moved-too 0)
(define (clause-test-after-unread a d c)
  (cond ((let-temporarily ((lt-moved-too (if #f nowhere c))) (infinite? 0))) (nowhere)))
(define (clause-test-form-after-unread a d c)
  (cond ((let-temporarily ((lt-moved-too (if #f nowhere c))) (infinite? 0))) ((cadr nowhere))))
(define (clause-body-after-unread a d c)
  (cond ((let-temporarily ((lt-moved-too (if #f nowhere))) (infinite? 0))) (0 (cadr nowhere))))
(check 'unbound-clause-test-after-unread-holder
       (lambda () (map unbound-in (list (lambda () (clause-test-after-unread 0 0 0))
                                        (lambda () (clause-test-form-after-unread 0 0 0))
                                        (lambda () (clause-body-after-unread 0 0 0)))))
       '((unbound-variable "unbound variable nowhere in (nowhere)")
         (unbound-variable "unbound variable nowhere in (cadr nowhere)")
         (unbound-variable "unbound variable nowhere in (cadr nowhere)")))
;; the body of a clause whose test, holding the symbol where it is not read,
;; ran under the cond's frame (a loop in it) and gave true
(define (true-by-call c b) #t)
(define (clause-body-after-loop-test a c d b)
  (cond ((if (true-by-call c b) (let loop ((i 0)) (if (>= i 2) a (loop (+ i 1)))) (cond (d nowhere)))
         (hash-table-ref (hash-table 9223372036854775807 a 1 nowhere) 0))))
(define (clause-body-after-let-test a)
  (cond ((if 0 (let () 0) nowhere) (hash-table 9223372036854775807 0 1 nowhere))))
(check 'unbound-clause-body-after-general-test
       (lambda () (map unbound-in (list (lambda () (clause-body-after-loop-test 0 0 0 0))
                                        (lambda () (clause-body-after-let-test 0)))))
       '((unbound-variable "unbound variable nowhere in (hash-table 9223372036854775807 a 1 nowhere)")
         (unbound-variable "unbound variable nowhere in (hash-table 9223372036854775807 0 1 nowhere)")))
;; a clause test whose value is known without running it (a branch or an
;; operand that settles it), holding the symbol where it is not read: the
;; clause's body reads it
(define (clause-after-if-test a) (cond ((if 0 0 nowhere) (hash-table 9223372036854775807 0 1 nowhere))))
(define (clause-after-and-test a) (cond ((and 1 (or #f 2) (if #f nowhere 3)) (list 0 nowhere))))
(define (branch-by-division a)
  (if (< 0 (remainder 0 7)) nowhere
      (if (and (= (modulo -7 2) 1) (= (quotient -7 2) -3) (= (remainder -7 2) -1) (= (modulo 7 -2) -1))
          (car nowhere) (cdr nowhere))))
(define (branch-by-bits a)
  (if (< (lognot -9223372036854775808) 0) nowhere
      (if (and (= (logxor 5) (logand 7 5) (logior 5) (lognot -6)) (= (ash 5 0) (ash 20 -2) (+ 6 (ash -5 -70)) (+ 6 (ash -1 -1))))
          (if (= 0 (ash 3 1)) nowhere (remainder nowhere -3))
          (cdr nowhere))))
(check 'unbound-clause-after-known-test
       (lambda () (map unbound-in (list (lambda () (clause-after-if-test 0)) (lambda () (clause-after-and-test 0))
                                        (lambda () (branch-by-division 0)) (lambda () (branch-by-bits 0)))))
       '((unbound-variable "unbound variable nowhere in (hash-table 9223372036854775807 0 1 nowhere)")
         (unbound-variable "unbound variable nowhere in (list 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (car nowhere)")
         (unbound-variable "unbound variable nowhere in (remainder nowhere -3)")))
;; tests of built-ins on constants and variables, whose values the search
;; knows without running them: (if test nowhere (cdr nowhere)) names the if
;; when test holds and (cdr nowhere) when it does not, on every run
(define known-fv (float-vector 1.0))
(define known-ht (hash-table))
(define known-cycle (let ((l (list 1 2))) (set-cdr! (cdr l) l) l))
(define known-builtin-tests
  '((vector? known-fv) (vector? "a") (list? '(1 . 2)) (list? 5) (proper-list? '(1 . 2)) (procedure? car)
    (procedure? 'car) (boolean? #f) (boolean? ()) (keyword? :a) (char? #\a) (char? "a") (hash-table? known-ht)
    (real? 1.5) (real? (+ 1 2)) (rational? 1.5) (rational? 1/2) (float? (* 1.5 2)) (nan? 1) (infinite? 1e300)
    (complex? 'a) (null? (cddr '(1 2))) (pair? (cadr '(1 (2)))) (eq? (car '(a b)) 'a) (eq? (caar '((a))) 'b)
    (caddr '(1 2 #f)) (= (length '(1 2 3)) 3) (= (length '(1 . 2)) -1) (= (length "abc") 3)
    (= (length known-fv) 1) (length 5) (length 'a) (< (length known-cycle) 0) (= (floor 2.5) 2) (= (round 2.5) 2)
    (= (round 3.5) 4) (= (round -2.5) -2) (= (truncate -2.7) -2) (= (ceiling 2.1) 3) (exact? (floor 2.5))
    (= (floor 7) 7) (exact? 1) (exact? 1.0) (inexact? (+ 1.5 1)) (exact? 1/2) (= (numerator 7) 7)
    (= (denominator 7) 1) (= (magnitude -3) 3) (= (magnitude -2.5) 2.5) (= (exact->inexact 3) 3.0)
    (inexact? (exact->inexact 3)) (= (char->integer #\a) 97) (= (vector-length #(1 2 3)) 3)
    (= (string-length "abc") 3) (eq? (vector-ref #(a b) 1) 'b) (logbit? 5 0) (logbit? 5 1) (logbit? -1 100)
    (logbit? 5 64) (eqv? 1 1) (eqv? 1 1.0) (eqv? 0.0 -0.0) (eqv? (+ 1 1) 2) (eqv? (* 1.5 2) 3.0) (eqv? 'a 'a)
    (eqv? "a" "a") (equal? "a" "a") (equal? 1 1.0) (equal? #\a #\a) (char=? #\a #\a #\a) (char<? #\a #\b)
    (char>? #\a #\b) (char<=? #\b #\a) (char>=? #\b #\a #\a) (string=? "ab" "ab") (string=? "ab" "abc")
    (string<? "ab" "b") (string<? "b" "ab") (char-alphabetic? #\1) (char=? (char-upcase #\a) #\A)
    (memq 'c '(a b)) (memq 'b '(a b)) (memv 1.0 '(1 1.0 2)) (memv 1 '(1.0)) (member "b" '("a" "b")) (member 1 '(1.0))
    (assq 'b '((a 1) (b 2))) (assv 2 '((1 . a))) (assoc "a" '(("a" . 1))) (assoc 1 '((2) 3))
    (null? (memq 'b (cdr '(b a)))) (= (cadr (assq 'b '((a 1) (b 2)))) 2) (eq? (list-ref '(a b c) 2) 'c)
    (null? (list-tail '(1 2) 2)) (char=? (string-ref "abc" 1) #\b) (= (/ 6 -3) -2) (= (/ 7 2.0) 3.5) (= (/ 2.0) 0.5)
    (exact? (/ 6 3)) (= (gcd -12 18) 6) (= (lcm -4 6) 12) (= (gcd) 0) (= (lcm 0 5) 0) (= (inexact->exact 3.0) 3)
    (exact? (inexact->exact -0.0)) (= (sqrt 16) 4) (exact? (sqrt 16)) (exact? (sqrt 15)) (= (sqrt 2.25) 1.5)
    (= (sqrt 4611686018427387904) 2147483648) (inexact? (sqrt 1/3)) (= (numerator 6/4) 3) (= (denominator 6/4) 2)
    (eqv? (inexact->exact 1/2) 1/2) (= (exact->inexact 1/4) 0.25) (> (length known-ht) 4)
    (length car) (equal? 15 '(1 . 2)) (equal? #(1 2) 3.0)))
(define (known-builtin-mismatches)
  (let ((bad ()))
    (for-each (lambda (test)
                (let ((holds (and (eval test) #t)))
                  (for-each (lambda (t yes)
                              (eval `(define (known-probe a) (if ,t nowhere (cdr nowhere))))
                              (do ((run 0 (+ run 1))) ((= run 2))
                                (let ((else? (equal? (unbound-in (lambda () (known-probe 0)))
                                                     '(unbound-variable "unbound variable nowhere in (cdr nowhere)"))))
                                  (if (eq? else? yes) (set! bad (cons (list t run) bad))))))
                            (list test (list 'not test)) (list holds (not holds)))))
              known-builtin-tests)
    (reverse bad)))
(check 'unbound-branch-after-known-builtin-test known-builtin-mismatches ())
;; a later binding's value after an earlier one set a built-in: the values
;; are computed afresh by nested evaluations, and the binding names the read
(define saved-abs abs)
(check 'unbound-binding-after-built-in-set
       (lambda ()
         (let ((r (unbound-in (lambda ()
                                (let ((a (set! abs 0)) (x (do ((i 0 (+ i 1)) (acc #f)) ((>= i 4)) (set! acc 0)))
                                      (z nowhere))
                                  0)))))
           (set! abs saved-abs)
           r))
       '(unbound-variable "unbound variable nowhere in (z nowhere)"))
;; a set!'s value read after a test whose loop called a function often
;; enough to push the function's own forms out of the history
(define (ring-filler . args) (apply + args))
(define (set-value-after-long-test a)
  (cond ((let loop ((i 0)) (if (>= (ring-filler i 0) 3) 0 (loop (+ i 1)))) (set! a nowhere))))
(check 'unbound-set-value-after-long-test (lambda () (unbound-in (lambda () (set-value-after-long-test 0))))
       '(unbound-variable "unbound variable nowhere in (set! a nowhere)"))
;; a do step computed by its fx function, after an init holding the symbol
;; in a lambda ran under the loop's frame
(define (step-after-lambda-init . rest) (do ((acc (lambda () nowhere) (list-ref rest nowhere))) ((>= 0 2))))
(check 'unbound-do-step-after-lambda-init (lambda () (unbound-in step-after-lambda-init))
       '(unbound-variable "unbound variable nowhere in (list-ref rest nowhere)"))
;; an if branch that is the symbol, in a recursion whose caller's argument
;; holds the symbol in a branch not taken
(define (branch-in-recursion n . rest) (if (< n 0) nowhere (0 (branch-in-recursion (- 1) (if #f nowhere)))))
(check 'unbound-if-branch-in-recursion
       (lambda () (map unbound-in (list (lambda () (branch-in-recursion 0)) (lambda () (branch-in-recursion 0)))))
       '((unbound-variable "unbound variable nowhere in (if (< n 0) nowhere (0 (branch-in-recursion (- 1) (if #f nowhere))))")
         (unbound-variable "unbound variable nowhere in (if (< n 0) nowhere (0 (branch-in-recursion (- 1) (if #f nowhere))))")))
;; a step that is the symbol itself, after an init holding it in a lambda
(define (plain-step-after-lambda-init) (do ((acc (lambda () nowhere) nowhere) (i 0 (+ i 1))) ((>= i 2) 0)))
(check 'unbound-do-plain-step-after-lambda-init
       (lambda () (map unbound-in (list plain-step-after-lambda-init plain-step-after-lambda-init)))
       '((unbound-variable "unbound variable nowhere in (acc (lambda () nowhere) nowhere)")
         (unbound-variable "unbound variable nowhere in (acc (lambda () nowhere) nowhere)")))
;; a do loop run whole by fx functions whose body holds the symbol but does
;; not read it: a step read it
(define do-step-after-unread-body
  (lambda a (do ((acc 0 nowhere)) ((>= 0 1)) (if 0 0 (vector? nowhere)))))
(define do-step-form-after-unread-body
  (lambda a (do ((i 0 (+ i 1)) (acc 0 (+ acc nowhere))) ((>= 0 1)) (if 0 0 (vector? nowhere)))))
(check 'unbound-do-step-after-unread-body
       (lambda () (map unbound-in (list do-step-after-unread-body do-step-form-after-unread-body)))
       '((unbound-variable "unbound variable nowhere in (acc 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (+ acc nowhere)")))
;; an argument whose form reads the symbol in its tail, after an error was caught
(define (caught-first) (catch #t (lambda () (car 0)) (lambda a list)))
(check 'unbound-and-argument (lambda () (unbound-in (lambda () ((caught-first) (and nowhere)))))
       '(unbound-variable "unbound variable nowhere in (and nowhere)"))
(check 'unbound-if-argument (lambda () (unbound-in (lambda () ((caught-first) (if nowhere 0)))))
       '(unbound-variable "unbound variable nowhere in (if nowhere 0)"))
;; a clause's body form still names nothing
(check 'unbound-clause-body (lambda () (unbound-in (lambda () (cond (0 nowhere) (0)))))
       '(unbound-variable "unbound variable nowhere"))
;; a do's step, initial value and end test name what reads the symbol; a
;; variable's own name is no read
(check 'unbound-do-step (lambda () (unbound-in (lambda () (do ((x 0 nowhere)) ((>= 0 1)) (set! x (call/cc (lambda (k) 0)))))))
       '(unbound-variable "unbound variable nowhere in (x 0 nowhere)"))
(check 'unbound-do-step-plain (lambda () (unbound-in (lambda () (do ((x 0 nowhere)) ((eq? x 1)) (set! x 2)))))
       '(unbound-variable "unbound variable nowhere in (x 0 nowhere)"))
(check 'unbound-do-init-of-itself (lambda () (unbound-in (lambda () (do ((nowhere (+ nowhere))) (0)))))
       '(unbound-variable "unbound variable nowhere in (+ nowhere)"))
(check 'unbound-let-init-of-itself (lambda () (unbound-in (lambda () (let ((nowhere (car nowhere))) 0))))
       '(unbound-variable "unbound variable nowhere in (car nowhere)"))
(check 'unbound-do-end-test (lambda () (unbound-in (lambda () (do () (nowhere) nowhere))))
       '(unbound-variable "unbound variable nowhere in (nowhere)"))
;; the step after the body took a continuation (no form of the loop recorded)
(define (do-step-after-continuation)
  (catch #t (lambda () (do ((x 0 nowhere)) ((>= 0 1)) (set! x (call/cc (lambda ret (define b 0) 0)))))
    (lambda (type info) (apply format #f info))))
(check 'unbound-do-step-after-continuation (lambda () (do-step-after-continuation))
       "unbound variable nowhere in (x 0 nowhere)")
;; the read after a call whose body was recorded last, and after a
;; continuation was re-entered: the form of the read is named all the same
(define (count-down-4 n d b c) (if (< n 0) 0 (count-down-4 (- n 1) 0 0 #f)))
(define (lambda-argument-after-two-calls b) ((count-down-4 5 0 0 ((lambda b 0))) ((lambda (a) 0) nowhere)))
(define (cond-test-after-a-continuation)
  (let ((z (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))))
        (w (cond (nowhere))))
    0))
(check 'unbound-after-recorded-calls
       (lambda () (list (unbound-in (lambda () (lambda-argument-after-two-calls 0))) (unbound-in (lambda () (lambda-argument-after-two-calls 0)))
                        (unbound-in cond-test-after-a-continuation) (unbound-in cond-test-after-a-continuation)))
       '((unbound-variable "unbound variable nowhere in ((lambda (a) 0) nowhere)")
         (unbound-variable "unbound variable nowhere in ((lambda (a) 0) nowhere)")
         (unbound-variable "unbound variable nowhere in (nowhere)")
         (unbound-variable "unbound variable nowhere in (nowhere)")))
;; a test that is also the clause's body form, and a do's result form, name
;; no call, as a body form does
(check 'unbound-clause-test-and-body (lambda () (unbound-in (lambda () (cond (nowhere nowhere)))))
       '(unbound-variable "unbound variable nowhere"))
(define (do-result-after-let) (do ((x (let ((n 0)) 0 (set! n (+)) (if (< 0 0) 0)))) (0 nowhere)))
(check 'unbound-do-result (lambda () (list (unbound-in do-result-after-let) (unbound-in do-result-after-let)))
       '((unbound-variable "unbound variable nowhere") (unbound-variable "unbound variable nowhere")))
;; a let's body form read alone in the argument of a lambda written at the
;; head of its call, after a function call gave its variable's value: no form
;; is named, not the lambda's body, which never ran
(define head-lambda-after-let-body
  (lambda b ((lambda b (nowhere)) (let ((v (let* ((a (top-reader))) nowhere))) 0))))
(check 'unbound-let-body-in-argument-of-head-lambda
       (lambda () (map (lambda (i) (unbound-in head-lambda-after-let-body)) '(1 2 3 4)))
       (make-list 4 '(unbound-variable "unbound variable nowhere")))
;; a closure call's later operand, after an earlier one gave several values
;; through a branch that did not read the symbol
(define (four-values-taken d b c a) 0)
(define values-again values)
(check 'unbound-operand-after-several-values
       (lambda ()
         (list (unbound-in (lambda () (four-values-taken (values (if 0 0 nowhere) 0) 0 0 nowhere)))
               (unbound-in (lambda () (four-values-taken (values-again (if 0 0 nowhere) 0) 0 0 nowhere)))))
       '((unbound-variable "unbound variable nowhere in (four-values-taken (values (if 0 0 nowhere) 0) 0 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (four-values-taken (values-again (if 0 0 nowhere) 0) 0 0 nowhere)")))
;; an if's branch after a test that the evaluator computed, a cond holding the
;; symbol in a clause that did not run: the if is named, not the clause
(define (cond-test-value x) x)
(define (branch-after-cond-test) (if (cond (0) (nowhere)) nowhere))
(define (branch-after-called-cond-test) (if (cond ((cond-test-value 0)) (nowhere)) nowhere))
(define (else-branch-after-not-test) (if (not (cond ((cond-test-value 0)) (nowhere))) 0 nowhere))
(check 'unbound-branch-after-cond-test
       (lambda () (map unbound-in (list branch-after-cond-test branch-after-cond-test branch-after-called-cond-test
                                        branch-after-called-cond-test else-branch-after-not-test else-branch-after-not-test)))
       '((unbound-variable "unbound variable nowhere in (if (cond (0) (nowhere)) nowhere)")
         (unbound-variable "unbound variable nowhere in (if (cond (0) (nowhere)) nowhere)")
         (unbound-variable "unbound variable nowhere in (if (cond ((cond-test-value 0)) (nowhere)) nowhere)")
         (unbound-variable "unbound variable nowhere in (if (cond ((cond-test-value 0)) (nowhere)) nowhere)")
         (unbound-variable "unbound variable nowhere in (if (not (cond ((cond-test-value 0)) (nowhere))) 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (if (not (cond ((cond-test-value 0)) (nowhere))) 0 nowhere)")))
;; a do step after a body that the evaluator ran, in the argument of a call
;; whose head, an if, holds the symbol in a branch not taken
(define step-after-evaluated-body (lambda b ((if 0 0 nowhere) (let ((v (do ((y 0 nowhere)) ((>= 0 1)) 0))) 0))))
(check 'unbound-step-after-evaluated-body
       (lambda () (map (lambda (i) (unbound-in step-after-evaluated-body)) '(1 2 3)))
       (make-list 3 '(unbound-variable "unbound variable nowhere in (y 0 nowhere)")))
;; a do's result form after a redefined test, a stepper that a nested
;; evaluation runs, and a result after a continuation: the same in both
(define (do-result-after-redefined-test)
  (let ((>= (lambda args (apply #_>= args)))) (do ((i 0 (+ i 1))) ((>= i 4) nowhere) 0)))
(define (do-step-by-nested-evaluation)
  ((set! max 0) (do ((acc (catch 0 (lambda () 0) (int-vector)) (throw 'out-of-range nowhere))) ((>= 0 3)) (infinite? 0))))
(define (do-result-after-continuation) (do ((x (let () (call/cc (lambda c 0)) 0 (if (< 0 0) (0))))) (0 nowhere)))
(check 'unbound-do-results-and-steps
       (lambda () (map unbound-in (list do-result-after-redefined-test do-step-by-nested-evaluation
                                        do-result-after-continuation)))
       '((unbound-variable "unbound variable nowhere")
         (unbound-variable "unbound variable nowhere in (throw 'out-of-range nowhere)")
         (unbound-variable "unbound variable nowhere")))
;; a cond test that is a form, and bodies after an internal define (run by a
;; nested evaluation): the reading form, or none for a body form
(define (cond-test-begin) (cond ((begin 0 nowhere))))
(define (cond-test-if) (cond ((if 0 nowhere))))
(define (clause-body-after-define) (define abs 0) (cond (0 nowhere)))
(define (and-after-define) (define abs 0) (and nowhere))
(check 'unbound-cond-tests-and-defines
       (lambda () (map unbound-in (list cond-test-begin cond-test-begin cond-test-if cond-test-if
                                        clause-body-after-define and-after-define and-after-define)))
       '((unbound-variable "unbound variable nowhere") (unbound-variable "unbound variable nowhere")
         (unbound-variable "unbound variable nowhere in (if 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (if 0 nowhere)")
         (unbound-variable "unbound variable nowhere")
         (unbound-variable "unbound variable nowhere in (and nowhere)")
         (unbound-variable "unbound variable nowhere in (and nowhere)")))
;; an operand that surely reads the symbol reads it before a later operand;
;; a case's data are no reads; a let-temporarily's new value names its binding
(define (ignore-four a b c d) 0)
(define (earlier-operand) (define y (ignore-four (string-position 0 nowhere) 0 0 nowhere)))
(define (case-with-datum d a) (case 0 ((nowhere))))
(define (after-case-data rest) ((case-with-datum 0 0) (copy (make-string nowhere))))
(define lt-global 0)
(define (let-temporarily-value) (if (not 0) nowhere (let-temporarily ((lt-global nowhere)))))
(check 'unbound-sure-readers
       (lambda () (map unbound-in (list earlier-operand (lambda () (after-case-data 0))
                                        let-temporarily-value let-temporarily-value)))
       '((unbound-variable "unbound variable nowhere in (string-position 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (make-string nowhere)")
         (unbound-variable "unbound variable nowhere in (lt-global nowhere)")
         (unbound-variable "unbound variable nowhere in (lt-global nowhere)")))
;; the argument of a one-argument call, read after a for-each in its test
;; whose closure ran often enough to fill the history
(define fe-text "Hello World, and more")
(check 'unbound-after-for-each-test
       (lambda () (unbound-in (lambda () (#_write (if (for-each (lambda args 0) fe-text) nowhere)))))
       '(unbound-variable "unbound variable nowhere in (if (for-each (lambda args 0) fe-text) nowhere)"))
;; after loops long enough to push the reading form out of the history: a
;; do step run by the loop's fx passes names its variable clause, and an if
;; that is an if's test names that test; so does a step of a do without an
;; end test, or one whose step is a call
(define (+* . args) (#_apply #_+ args))
(define (loop-then-do-step)
  ((let loop ((i 0)) (if (>= i 4) 0 (loop (+* i 1)))) (do ((x 0 nowhere)) ((>= 0 3)))))
(define (loops-then-if-test a b)
  (loops-then-if-test (let outer ((i 0) (acc 0)) (if (< i 3) (outer (+ i 1) (let inner ((j 0)) (if (>= j 2) 0 (inner (+ j 1)))))))
                      (if (if 0 nowhere) 0)))
(define (if-test-after-loops) (loops-then-if-test 0 0))
(define (do-without-end-test) (do ((acc 0 nowhere)) () ()))
(define (do-step-call-in-binding) (letrec* ((y (let ((a 0)) (do ((acc 0 (/ a nowhere))) () ())))) 0))
(check 'unbound-after-long-loops
       (lambda () (map unbound-in (list loop-then-do-step loop-then-do-step if-test-after-loops if-test-after-loops
                                        do-without-end-test do-without-end-test do-step-call-in-binding)))
       '((unbound-variable "unbound variable nowhere in (x 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (x 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (if 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (if 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (acc 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (acc 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (/ a nowhere)")))
;; a set!'s new value after a caught error cleared the history
(define set-value-target 0)
(define (set-value-after-caught n)
  (if (< n 0) (catch #t 0 lambda) ((set-value-after-caught -1) (set! set-value-target (and #t nowhere)))))
(define (set-value-after-caught-0) (set-value-after-caught 0))
(check 'unbound-set-value-after-caught
       (lambda () (map unbound-in (list set-value-after-caught-0 set-value-after-caught-0)))
       '((unbound-variable "unbound variable nowhere in (and #t nowhere)")
         (unbound-variable "unbound variable nowhere in (and #t nowhere)")))
;; a case selector and an if test read after a continuation was re-entered
(define (case-after-continuation . r)
  ((let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))) (case nowhere (else))))
(define if-after-continuation
  (lambda b (when (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))) (if nowhere 1 2))))
(check 'unbound-selector-and-test-after-continuation
       (lambda () (map unbound-in (list case-after-continuation case-after-continuation
                                        if-after-continuation if-after-continuation)))
       '((unbound-variable "unbound variable nowhere in (case nowhere (else))")
         (unbound-variable "unbound variable nowhere in (case nowhere (else))")
         (unbound-variable "unbound variable nowhere in (if nowhere 1 2)")
         (unbound-variable "unbound variable nowhere in (if nowhere 1 2)")))
;; a C call's argument read after a continuation was re-entered, the
;; history holding only what a caught error's handler ran
(define caught-info #f)
(define (note-caught type info) (set! caught-info info))
(define (c-argument-after-continuation n d a r)
  ((let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))) (vector-set! 0 0 (if a nowhere))))
(catch #t 0 (lambda info (note-caught 0 info)))
(define c-argument-after-continuation-0 (lambda a (c-argument-after-continuation 0 0 0 0)))
(catch #t c-argument-after-continuation-0 note-caught)
(define first-caught (apply format #f caught-info))
(check 'unbound-c-argument-after-continuation
       (lambda () (list first-caught (unbound-in c-argument-after-continuation-0)))
       '("unbound variable nowhere in (if a nowhere)"
         (unbound-variable "unbound variable nowhere in (if a nowhere)")))
;; a closure call whose step computes the operands after an evaluated one:
;; a recorded form within that operand has finished, the later read names the call
(define (four-params n a c d) 0)
(define (two-params a b) 0)
(check 'unbound-operand-after-evaluated-operand
       (lambda () (list (unbound-in (lambda () (four-params 0 (if 0 0 nowhere) 0 nowhere)))
                        (unbound-in (lambda () (two-params (if 0 0 nowhere) nowhere)))))
       '((unbound-variable "unbound variable nowhere in (four-params 0 (if 0 0 nowhere) 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (two-params (if 0 0 nowhere) nowhere)")))
;; a read in tail position after a first run recorded more forms than the
;; history holds (a nested evaluation, a closure run per element): the
;; running function's body form names it, as a later run's history does
(define lookup-table (hash-table 0 0 0 0))
(define (or-after-nested-define b d a)
  (or (cond ((let* () 0 (cond (0 (define b 0) 0))) (lookup-table #()))) nowhere))
(define (if-after-for-each n) (if (for-each (lambda x 0) ((lambda () (byte-vector 0 0 0)))) nowhere))
(check 'unbound-tail-read-after-long-first-run
       (lambda () (list (unbound-in (lambda () (or-after-nested-define 0 0 0))) (unbound-in (lambda () (if-after-for-each 0)))))
       '((unbound-variable "unbound variable nowhere in (or (cond ((let* () 0 (cond (0 (define b 0) 0))) (lookup-table #()))) nowhere)")
         (unbound-variable "unbound variable nowhere in (if (for-each (lambda x 0) ((lambda () (byte-vector 0 0 0)))) nowhere)")))
;; a syntax keyword as a cond test is a true value: the clause's body form
;; is read, and names nothing, as with any other true test
(define (keyword-test-in-branch n) (if (not 0) (eqv? nowhere) (cond (do nowhere))))
(define (keyword-test n) (cond (do nowhere)))
(check 'unbound-after-keyword-test
       (lambda () (map unbound-in (list (lambda () (keyword-test-in-branch 0)) (lambda () (keyword-test 0)))))
       '((unbound-variable "unbound variable nowhere") (unbound-variable "unbound variable nowhere")))
;; a do without an end test whose step is a call of three arguments, on a
;; later run, after a body that ran () as a form
(define (two-args a d) 0)
(define do-step-of-three
  (lambda (n) (if (< n 0) (begin 0 () (two-args 0 0)) ((do-step-of-three -1) (do ((acc 0 (hash-table-set! 0 0 nowhere))) () 0)))))
(check 'unbound-do-step-of-three (lambda () (unbound-in (lambda () (do-step-of-three 0))))
       '(unbound-variable "unbound variable nowhere in (hash-table-set! 0 0 nowhere)"))
;; a C call's later operand computed by its step after a lambda operand was
;; evaluated: the lambda reads nothing, the operand read names its call
(define (operand-after-lambda r) (define car 0) (for-each (lambda y (set! car nowhere)) (vector-append nowhere)))
(check 'unbound-operand-after-lambda (lambda () (unbound-in (lambda () (operand-after-lambda 0))))
       '(unbound-variable "unbound variable nowhere in (vector-append nowhere)"))
;; the second operand read by the step resumed after the first, on a later
;; run (the whole call recorded): a clause of the first operand not reached
(define (operand-after-cond b d) (vector-ref (cond ((do () (0))) (nowhere)) (< 0 nowhere)))
(check 'unbound-operand-after-cond (lambda () (unbound-in (lambda () (operand-after-cond 0 0))))
       '(unbound-variable "unbound variable nowhere in (< 0 nowhere)"))
;; a do's end test that reads the symbol, the body reading it too: each
;; pass runs the test first
(define (end-test-and-body r) (do () ((>= nowhere 0)) nowhere))
(define (end-test-with-variable n) (do ((i 0 (+ i 1))) ((>= i nowhere)) (set! n i)))
(check 'unbound-do-end-test-form
       (lambda () (map unbound-in (list (lambda () (end-test-and-body 0)) (lambda () (end-test-with-variable 0)))))
       '((unbound-variable "unbound variable nowhere in (>= nowhere 0)")
         (unbound-variable "unbound variable nowhere in (>= i nowhere)")))
;; a cond clause's body form read by the cond step after a test whose value
;; is not known: the body form names nothing, as the general path reads it
(define clause-body-after-case
  (lambda a (if (cond ((case (let loop ((i 0)) (if (< i 2) (loop (+ i 1)))) ((#f))) nowhere)) (or))))
(check 'unbound-clause-body-after-case (lambda () (unbound-in clause-body-after-case))
       '(unbound-variable "unbound variable nowhere"))
;; two body forms that read the symbol, the first running after a long
;; first run: the body's frame tells which runs
(define (first-of-two-body-forms r)
  (if (do ((i 0 (+ i 1)) (x (do () (0)))) ((>= i 2)) (set! x (case 0 (else)))) nowhere)
  (nowhere))
;; a clause's body form as an argument, read by the general cond step
(define (count-down-4b n c b d) (if (< n 0) 0 (count-down-4b (- n 1) 0 0 0)))
(define (clause-body-argument d) (values (count-down-4b 7 0 0 0) (cond (#t nowhere) (0 => 0))))
(check 'unbound-body-form-running
       (lambda () (map unbound-in (list (lambda () (first-of-two-body-forms 0)) (lambda () (clause-body-argument 0)))))
       '((unbound-variable "unbound variable nowhere in (if (do ((i 0 (+ i 1)) (x (do () (0)))) ((>= i 2)) (set! x (case 0 (else)))) nowhere)")
         (unbound-variable "unbound variable nowhere")))
;; a binding's value read after a call whose body holds the symbol (but never
;; read it) returned: the binding names the read on every run
(define (holds-unread d) (if 0 0 nowhere))
(define (let-after-returned-call) ((holds-unread 0) (let ((acc nowhere)) 0)))
(define (let-star-after-returned-call) ((holds-unread 0) (let* ((a 0) (acc (+ a nowhere))) 0)))
(define (named-let-after-returned-call) ((holds-unread 0) (let loop ((acc nowhere)) 0)))
(check 'unbound-let-binding-after-returned-call
       (lambda () (map unbound-in (list let-after-returned-call let-star-after-returned-call
                                        named-let-after-returned-call)))
       '((unbound-variable "unbound variable nowhere in (acc nowhere)")
         (unbound-variable "unbound variable nowhere in (+ a nowhere)")
         (unbound-variable "unbound variable nowhere in (acc nowhere)")))
;; a form computed whole with the symbol in several places: the place its
;; evaluation reaches first, by the values of its tests, names the read
(define (else-branch-call) (if (> 0 0) nowhere (logand nowhere)))
(define (operand-after-branch) (vector-ref (if 0 0 nowhere) nowhere))
(define (test-of-pure-calls)
  (if (> (integer-length 3) (integer-length 4611686018427387904)) (* (* 0 nowhere) nowhere) (+ 2 (remainder nowhere 2))))
(define (branch-by-local x) (list (if (pair? x) (car nowhere) (cdr nowhere)) nowhere))
(define (and-then-operand) (list (and (< 1 2) (not #f) nowhere) nowhere))
(check 'unbound-first-place-reached
       (lambda () (map unbound-in (list else-branch-call operand-after-branch test-of-pure-calls
                                        (lambda () (branch-by-local 1)) and-then-operand)))
       '((unbound-variable "unbound variable nowhere in (logand nowhere)")
         (unbound-variable "unbound variable nowhere in (vector-ref (if 0 0 nowhere) nowhere)")
         (unbound-variable "unbound variable nowhere in (remainder nowhere 2)")
         (unbound-variable "unbound variable nowhere in (cdr nowhere)")
         (unbound-variable "unbound variable nowhere in (and (< 1 2) (not #f) nowhere)")))
;; tests of arithmetic on constants: comparisons in a chain, a sum with a
;; real, bit operations, an integer sum that overflows to a real, abs
(define (arith-chain) (list (if (< -1 (- 3 1) 9) (car nowhere) 1) nowhere))
(define (arith-real) (list (if (> (+ 1 1.5) (* 2 1)) (car nowhere) 1) nowhere))
(define (arith-bits) (list (if (= (logior 1 2) (+ 1 2)) (cdr nowhere) 1) nowhere))
(define (arith-overflow) (list (if (zero? (- 9223372036854775807 -1)) (cdr nowhere) 1) nowhere))
(define (arith-abs) (list (when (negative? (abs -5)) (cdr nowhere)) nowhere))
(define (arith-negated) (if (<= 1 (- 0)) nowhere (abs (logior nowhere 2))))
(check 'unbound-first-place-by-arithmetic
       (lambda () (map unbound-in (list arith-chain arith-real arith-bits arith-overflow arith-abs arith-negated)))
       '((unbound-variable "unbound variable nowhere in (car nowhere)")
         (unbound-variable "unbound variable nowhere in (car nowhere)")
         (unbound-variable "unbound variable nowhere in (cdr nowhere)")
         (unbound-variable "unbound variable nowhere in (list (if (zero? (- 9223372036854775807 -1)) (cdr nowhere) 1) nowhere)")
         (unbound-variable "unbound variable nowhere in (list (when (negative? (abs -5)) (cdr nowhere)) nowhere)")
         (unbound-variable "unbound variable nowhere in (logior nowhere 2)")))
;; a read in a branch's branch, a begin's last form and a cond clause's body:
;; the same on a first run and on later ones
(define (branch-in-branch) (if (< 0 0) nowhere (if 0 nowhere)))
(define (body-after-branch) (begin (if 0 1 nowhere) nowhere))
(define (clause-body-after-call) (if (not 0) (eqv? nowhere) (cond (0 nowhere))))
(check 'unbound-first-place-every-run
       (lambda () (map unbound-in (list branch-in-branch branch-in-branch body-after-branch body-after-branch
                                        clause-body-after-call clause-body-after-call)))
       '((unbound-variable "unbound variable nowhere in (if 0 nowhere)")
         (unbound-variable "unbound variable nowhere in (if 0 nowhere)")
         (unbound-variable "unbound variable nowhere") (unbound-variable "unbound variable nowhere")
         (unbound-variable "unbound variable nowhere") (unbound-variable "unbound variable nowhere")))
(define (compiled-test-of-pure-calls)
  (let ((r (zv-optimize (#_list '(if (> (integer-length 3) (integer-length 4611686018427387904)) (* (* 0 nowhere) nowhere)
                                    (+ 2 (remainder nowhere 2)))))))
    (if (eq? r #<undefined>)
        (if (> (integer-length 3) (integer-length 4611686018427387904)) (* (* 0 nowhere) nowhere) (+ 2 (remainder nowhere 2)))
        r)))
(check 'unbound-first-place-reached-compiled (lambda () (unbound-in compiled-test-of-pure-calls))
       '(unbound-variable "unbound variable nowhere in (remainder nowhere 2)"))

;; the second operand of a closure call whose first is a form; a
;; let-temporarily's later binding after an earlier one moved a global
(define (closure-call-second-operand)
  (let loop ((i 0) (a 0)) (cond ((>= 0 1) nowhere) ((loop (+ 0) nowhere)))))
(define lt-moved 0)
(define (let-temporarily-after-moved d b) (let-temporarily ((lt-moved b) (d nowhere))))
(define (inline-lambda-argument) ((lambda (y) (set! car nowhere)) nowhere))
(check 'unbound-closure-operand-and-later-binding
       (lambda () (map unbound-in (list closure-call-second-operand (lambda () (let-temporarily-after-moved 0 0))
                                        (lambda () (let-temporarily-after-moved #f make-int-vector))
                                        inline-lambda-argument)))
       '((unbound-variable "unbound variable nowhere in (loop (+ 0) nowhere)")
         (unbound-variable "unbound variable nowhere in (d nowhere)")
         (unbound-variable "unbound variable nowhere in (d nowhere)")
         (unbound-variable "unbound variable nowhere in ((lambda (y) (set! car nowhere)) nowhere)")))

;; *unbound-variable-hook* supplies values, asked for in evaluation order
(define asked ())
(set! (hook-functions *unbound-variable-hook*)
      (list (lambda (h)
              (set! asked (cons (h 'variable) asked))
              (set! (h 'result) (list 'hooked (h 'variable))))))
(define (hooked)
  (set! asked ())
  (let ((r (list ((lambda (x y) (list x y)) u1 u2) (let ((a u3)) a) (if u4 (list u5 (car u6)) 'no))))
    (list r (reverse asked))))
(check 'unbound-hook (lambda () (hooked))
       '((((hooked u1) (hooked u2)) (hooked u3) ((hooked u5) hooked)) (u1 u2 u3 u4 u5 u6)))
(set! (hook-functions *unbound-variable-hook*) ())

(finish)
