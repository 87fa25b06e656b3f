;; let*: sequential scope, shadowing, one let shared while nothing captures
;; it, named let*, and the checker's syntax errors.

(load "lib/check.scm")

;; values see the bindings before them
(check 'sequential (lambda () (let* ((x 1) (y (+ x 1)) (z (* y 10))) (list x y z))) '(1 2 20))
(check 'one-binding (lambda () (let* ((x 5)) (+ x 1))) 6)
(check 'no-bindings (lambda () (let* () 1 2)) 2)
(check 'body-sequence (lambda () (let* ((x 1)) (set! x (+ x 1)) x)) 2)
(check 'outer-scope (lambda () (let ((x 10)) (let* ((y x) (x 1)) (list x y)))) '(1 10))
(check 'empty-body-value (lambda () (let* ((x 1) (y 2)) (if #f #f))) (if #f #f))

;; a name bound twice: each value sees the earlier binding, on every run
(check 'shadowed (lambda () (let* ((x 1) (x (+ x 1))) x)) 2)
(check 'shadowed-3 (lambda () (let* ((x 1) (y x) (x (+ x y)) (x (* x 10))) (list x y))) '(20 1))

;; closures made by a value capture the bindings made so far
(check 'closure-captures
       (lambda () (let* ((a 1) (f (lambda () a)) (a 2)) (list (f) a)))
       '(1 2))
(define (counter-list)
  (let* ((n 0) (inc (lambda () (set! n (+ n 1)) n)) (a (inc)) (b (inc)))
    (list a b n)))
(check 'closure-mutates (lambda () (counter-list)) '(1 2 2))

;; a let handed out by curlet does not gain the bindings made after it
(check 'captured-let
       (lambda ()
         (let* ((a 1) (e (curlet)) (b 2))
           (list (object->string e) (e 'b) b)))
       (list "(inlet 'a 1)" #<undefined> 2))

;; consecutive bindings share one let while nothing captured it, whether
;; their values are constants, fx-computable calls or need the evaluator; a
;; closure made by a value (even one whose body runs at once, as a lambda
;; call's) starts a new let for it and the bindings after it
(define (seven) 7)
;; the names bound in e and in the lets around it, as many lets as want lists
(define (let-star-lets e want)
  (if (null? want) '() (cons (map car e) (let-star-lets (outlet e) (cdr want)))))
(for-each
 (lambda (c)
   (check (car c) (eval (list 'lambda '() (list 'let-star-lets (cadr c) (list 'quote (caddr c))))) (caddr c)))
 '((constants (let* ((a 1) (b 2)) (curlet)) ((a b)))
   (closure-splits (let* ((a 1) (f (lambda () a)) (b 2)) (curlet)) ((f b) (a)))
   (fx-call (let* ((a 1) (b (+ a 1)) (c (list a b))) (curlet)) ((a b c)))
   (closure-calls (let* ((a (seven)) (b (seven)) (c 3)) (curlet)) ((a b c)))
   (evaluated-forms (let* ((a 1) (b (let ((x 2)) x)) (c (do ((i 0 (+ i 1))) ((= i 2) i))) (d 4)) (curlet))
                    ((a b c d)))
   (lambda-call (let* ((a 1) (b ((lambda (x) (* x 2)) a)) (c 3)) (curlet)) ((b c) (a)))
   (map-lambda (let* ((a 1) (b (map (lambda (x) x) '(1))) (c 3)) (curlet)) ((b c) (a)))
   (curlet-value (let* ((a 1) (e (curlet)) (b 2)) (curlet)) ((e b) (a)))
   (named (let* loop ((a 1) (b 2)) (curlet)) ((a b) (loop)))))
(check 'curlet-edge-case
       (lambda () (object->string (let ((e (let* ((a 1) (f (lambda () a)) (b 2)) (curlet)))) (list e (outlet e)))))
       "((inlet 'f #<lambda ()> 'b 2) (inlet 'a 1))")
;; a value that defines a name in the let* let leaves the let to it: the
;; binding of that name gets a let of its own
(check 'define-in-a-value
       (lambda ()
         (let* ((a 1) (b (begin (define c 5) 2)) (c (+ c 1)))
           (list c (let-ref (curlet) 'c) (map car (curlet)))))
       '(6 6 (b c)))
;; a continuation taken by a value and resumed later binds that value anew
(define cc-k #f)
(define (keep-k k) (set! cc-k k) 1)
(check 'continuation-reentry
       (lambda ()
         (let ((n 0))
           (let* ((a 1) (b (call/cc keep-k)) (c (+ b 10)))
             (set! n (+ n 1))
             (if (< n 3) (cc-k (* n 100)))
             (list a b c (map car (curlet))))))
       '(1 200 210 (b c)))

;; named let*: the first run binds the values in order, each seeing the ones before
(check 'named-first-run (lambda () (let* loop ((i 1) (j (+ i 1))) (list i j))) '(1 2))
(check 'named-no-bindings (lambda () (let* loop () 7)) 7)
;; calls of the loop function bind its lambda*-style parameters
(check 'named-no-bindings-loop
       (lambda () (let ((n 0)) (let* loop () (set! n (+ n 1)) (if (< n 3) (loop) n))))
       3)
(check 'named-loop
       (lambda () (let* loop ((i 0) (acc (list i))) (if (< i 3) (loop (+ i 1) (cons i acc)) acc)))
       '(2 1 0 0))
(check 'named-loop-defaults
       (lambda () (let* loop ((i 0) (j (+ i 10))) (if (= i 0) (loop 5) (list i j))))
       '(5 15))
(check 'named-binds-name (lambda () (let* loop ((i 1)) (procedure? loop))) #t)
;; the loop function is a lambda*: keyword calls, several values, and loops
;; inside map, call-with-exit and dynamic-wind
(check 'named-keyword-call
       (lambda () (let* loop ((i 0) (acc '())) (if (< i 3) (loop :acc (cons i acc) :i (+ i 1)) acc)))
       '(2 1 0))
(check 'named-values
       (lambda () (list (let* loop ((i 0) (acc '())) (if (< i 3) (loop (+ i 1) (cons i acc)) (values acc i)))))
       '((2 1 0) 3))
(check 'named-in-map
       (lambda () (map (lambda (n) (let* loop ((i n) (r 1)) (if (= i 0) r (loop (- i 1) (* r i))))) '(3 4 5)))
       '(6 24 120))
(check 'named-exit-values
       (lambda () (list (call-with-exit (lambda (ret) (let* loop ((i 0) (j (* i 2))) (if (= i 4) (ret i j) (loop (+ i 1) (+ j 1))))))))
       '(4 4))
(check 'named-in-dynamic-wind
       (lambda () (dynamic-wind #f (lambda () (let* loop ((i 0) (s (+ i 1))) (if (< i 5) (loop (+ i 1) (+ s i)) s))) #f))
       11)

;; deep nesting of values that need the evaluator
(define (nest n) (if (= n 0) 0 (let* ((a (nest (- n 1))) (b (+ a 1))) b)))
(check 'deep (lambda () (nest 2000)) 2000)

;; syntax errors: type and message
(check 'no-bindings-no-body (lambda () (error-message (lambda () (begin (let*)))))
       '(syntax-error "let* variable list is messed up: (let*)"))
(check 'no-body (lambda () (error-message (lambda () (begin (let* ((x 1)))))))
       '(syntax-error "let* has no body: (let* ((x 1)))"))
(check 'not-a-list (lambda () (error-message (lambda () (begin (let* 3 4)))))
       '(syntax-error "let* variable declaration value is missing: (let* 3 4)"))
(check 'binding-not-pair (lambda () (error-message (lambda () (begin (let* (x) x)))))
       '(syntax-error "let* variable list, x, is messed up in (let* (x) x)"))
(check 'no-value (lambda () (error-message (lambda () (begin (let* ((x)) x)))))
       '(syntax-error "let* variable declaration, but no value?: (x) in (let* ((x)) x)"))
(check 'dotted-binding (lambda () (error-message (lambda () (begin (let* ((x . 1)) x)))))
       '(syntax-error "let* variable declaration is not a proper list: (x . 1) in (let* ((x . 1)) x)"))
(check 'two-values (lambda () (error-message (lambda () (begin (let* ((x 1 2)) x)))))
       '(syntax-error "let* variable declaration has more than one value?: (x 1 2) in (let* ((x 1 2)) x)"))
(check 'name-not-symbol (lambda () (error-message (lambda () (begin (let* ((1 2)) 3)))))
       '(syntax-error "bad variable, 1, in let* (it is not a symbol): (let* ((1 2)) 3)"))
(check 'constant-name (lambda () (error-message (lambda () (begin (let* ((pi 1)) pi)))))
       '(wrong-type-arg "let*: can't bind an immutable object: (pi 1)"))
(check 'improper-bindings (lambda () (error-message (lambda () (begin (let* ((x 1) . 2) x)))))
       '(syntax-error "let* variable list is not a proper list: 2 in (let* ((x 1) . 2) x)"))
(check 'stray-dot-body (lambda () (error-message (lambda () (begin (let* ((x 1)) x . 2)))))
       '(syntax-error "stray dot in let* body: (x . 2)"))
(check 'named-twice (lambda () (error-message (lambda () (begin (let* loop ((i 0) (i 1)) i)))))
       '(syntax-error "named let* parameter, i, is used twice in the parameter list in (let* loop ((i 0) (i 1)) i)"))
(check 'named-no-body (lambda () (error-message (lambda () (begin (let* loop ((i 0)))))))
       '(syntax-error "named let* has no body: (let* loop ((i 0)))"))
(check 'named-stray-dot (lambda () (error-message (lambda () (begin (let* loop ((i 0)) . 1)))))
       '(syntax-error "named let* stray dot? (let* loop ((i 0)) . 1)"))
(check 'named-bad-list (lambda () (error-message (lambda () (begin (let* loop 3 4)))))
       '(syntax-error "let* variable list is messed up: (let* loop 3 4)"))
(check 'named-constant (lambda () (error-type (lambda () (begin (let* pi ((i 0)) i)))))
       'wrong-type-arg)
;; a failed check leaves the form unchecked: it fails again the same way
(define (bad-form) (let* ((x 1 2)) x))
(check 'fails-again (lambda () (list (error-type bad-form) (error-type bad-form))) '(syntax-error syntax-error))

(finish)
