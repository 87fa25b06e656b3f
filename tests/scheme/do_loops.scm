;; do loops on the general path: inits, parallel steps, end tests and result
;; forms, bodies with side effects and definitions, closures over the loop's
;; variables, nested loops, and the syntax errors of malformed forms.

(load "lib/check.scm")

;; steps are computed from the old values, then stored together
(check 'two-steppers (lambda () (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((= i 3) (list i j)))) '(3 7))
(check 'accumulate (lambda () (do ((i 0 (+ i 1)) (acc '() (cons i acc))) ((= i 3) acc))) '(2 1 0))
(check 'parallel-swap (lambda () (do ((i 0 j) (j 1 i) (k 0 (+ k 1))) ((= k 3) (list i j)))) '(1 0))
(check 'step-sees-old (lambda () (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j))) 2)
(check 'many-passes (lambda () (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 100000) s))) 4999950000)

;; variables without a step keep their value unless the body assigns them
(check 'no-step-assigned (lambda () (do ((i 0 (+ i 1)) (k 5)) ((= i 2) k) (set! k (+ k 1)))) 7)
(check 'no-step-only (lambda () (do ((i 0)) ((> i 2) i) (set! i (+ i 1)))) 3)
(check 'no-step-constant (lambda () (do ((i 0 (+ i 1)) (k 'same)) ((= i 4) k))) 'same)

;; inits are evaluated in the surrounding let, in order
(check 'init-outer-let (lambda () (let ((i 10)) (do ((i (+ i 1) (+ i 1))) ((> i 12) i)))) 13)
(check 'init-kinds
       (lambda () (let ((x 'sym)) (do ((a x) (b "str") (c (list 1 2)) (d #\z)) (#t (list a b c d)))))
       '(sym "str" (1 2) #\z))
(check 'init-order
       (lambda () (let ((log '())) (do ((a (begin (set! log (cons 'a log)) 1)) (b (begin (set! log (cons 'b log)) 2))) (#t log))))
       '(b a))
(check 'init-unbound (lambda () (error-type (lambda () (do ((i no-such-variable-here)) (#t i))))) 'unbound-variable)

;; result forms: none (the test's value), one, several
(check 'no-result (lambda () (do ((i 0 (+ i 1))) ((= i 3)))) #t)
(check 'no-result-value (lambda () (do ((l '(1 2 #f 3) (cdr l))) ((memv 2 l)))) '(2 #f 3))
(check 'several-results (lambda () (do () (#t 1 2 3))) 3)
(check 'no-vars-true (lambda () (do () (#t))) #t)
(check 'results-in-order
       (lambda () (let ((log '())) (do ((i 0 (+ i 1))) ((= i 2) (set! log (cons i log)) (set! log (cons 'end log)) log))))
       '(end 2))
(check 'result-sees-loop-vars (lambda () (do ((i 0 (+ i 1)) (j 1 (* j 2))) ((= i 5) (+ i j)))) 37)

;; bodies: side effects, several forms, not run when the test is true at once
(check 'body-effects
       (lambda () (let ((out '())) (do ((i 0 (+ i 1))) ((= i 4) out) (set! out (cons (* i i) out)))))
       '(9 4 1 0))
(check 'body-several-forms
       (lambda () (let ((a 0) (b 0)) (do ((i 0 (+ i 1))) ((= i 3) (list a b)) (set! a (+ a 1)) (set! b (+ b i)))))
       '(3 3))
(check 'body-skipped (lambda () (let ((n 0)) (do () (#t n) (set! n 99)))) 0)
(check 'no-vars-loop (lambda () (let ((n 0)) (do () ((= n 5) n) (set! n (+ n 1))))) 5)

;; an empty end clause never ends the loop: only an exit from the body does
(define stopped-at #f)
(check 'empty-end-clause
       (lambda ()
         (set! stopped-at #f)
         (catch 'stop
           (lambda () (do ((i 0 (+ i 1))) () (when (= i 5) (set! stopped-at i) (error 'stop "done"))))
           (lambda (type info) stopped-at)))
       5)
(check 'empty-end-no-body
       (lambda () (catch 'stop (lambda () (do ((i 0 (if (= i 3) (error 'stop "at ~A" i) (+ i 1)))) ())) (lambda (type info) (cadr info))))
       3)

;; errors inside a pass unwind the loop; the form runs normally afterwards
(define (fragile n) (do ((i 0 (+ i 1))) ((= i 3) 'ok) (if (= i n) (car i))))
(check 'error-in-body (lambda () (list (error-type (lambda () (fragile 1))) (fragile 7))) '(wrong-type-arg ok))
(check 'error-in-step (lambda () (error-type (lambda () (do ((i 0 (car i))) ((= i 3)))))) 'wrong-type-arg)

;; the loop's let: one per run of the loop, its slots updated in place, so a
;; closure made in the body sees the variable's latest value
(check 'closures-share-binding
       (lambda () (let ((fs '())) (do ((i 0 (+ i 1))) ((= i 3) (list ((car fs)) ((cadr fs)) ((caddr fs)))) (set! fs (cons (lambda () i) fs)))))
       '(3 3 3))
(define (loop-closure n) (do ((i 0 (+ i 1)) (f #f (lambda () i))) ((= i n) f)))
(check 'fresh-let-per-run (lambda () (let ((a (loop-closure 2)) (b (loop-closure 5))) (list (a) (b)))) '(2 5))
(check 'closure-set-reaches-loop
       (lambda () (do ((i 0 (+ i 1)) (bump #f (lambda () (set! i (+ i 10))))) ((> i 5) i) (if bump (bump))))
       12)

;; definitions in the body stay in the loop's let, which a loop without
;; variables has too; redefining in every pass keeps one binding
(check 'define-in-body (lambda () (do ((i 0 (+ i 1))) ((= i 2) do-local-x) (define do-local-x i))) 1)
(check 'define-stays-local
       (lambda () (let () (do ((i 0 (+ i 1))) ((= i 2)) (define do-local-y i)) (defined? 'do-local-y)))
       #f)
(check 'define-no-vars-local
       (lambda () (let ((n 0)) (do () ((= n 1)) (define do-local-z n) (set! n 1)) (defined? 'do-local-z)))
       #f)
(check 'redefine-function-one-slot
       (lambda () (do ((i 0 (+ i 1))) ((= i 1000) (list (length (curlet)) (f))) (define (f) i)))
       '(2 1000))
(check 'redefine-variable-one-slot
       (lambda () (do ((i 0 (+ i 1))) ((= i 1000) (list (length (curlet)) v)) (define v (* 2 i))))
       '(2 1998))
(check 'redefine-function-in-let
       (lambda () (let () (define (f) 1) (define (f) 2) (list (length (curlet)) (f))))
       '(1 2))
(check 'redefine-many-passes
       (lambda () (let () (do ((i 0 (+ i 1))) ((= i 100000) (length (curlet))) (define (f) i))))
       2)
(define (definer-in-loop n) (let ((acc 0)) (do ((i 0 (+ i 1))) ((= i n) (list acc (length (curlet)))) (define (h) i) (set! acc (+ acc (h))))))
(check 'redefine-in-function (lambda () (definer-in-loop 10)) '(45 2))

;; nested loops
(check 'nested
       (lambda () (do ((i 0 (+ i 1)) (acc '() (cons (do ((j 0 (+ j 1)) (s 0 (+ s j))) ((= j i) s)) acc))) ((= i 5) acc)))
       '(6 3 1 0 0))
(check 'nested-body
       (lambda () (let ((pairs '())) (do ((i 0 (+ i 1))) ((= i 3) (length pairs)) (do ((j i (+ j 1))) ((= j 3)) (set! pairs (cons (cons i j) pairs))))))
       6)
(check 'nested-shadow (lambda () (do ((i 0 (+ i 1)) (r '() (cons (do ((i 10 (+ i 1))) ((= i 12) i)) r))) ((= i 2) r))) '(12 12))

;; malformed forms raise syntax-error with these texts, every time they run
(define (do-error thunk)
  (catch #t thunk (lambda (type info) (list type (format #f (car info) (cadr info))))))
(check 'duplicate (lambda () (do-error (lambda () (do ((i 0) (i 1)) (#t))))) '(syntax-error "duplicate identifier in do: ((i 1))"))
(check 'extra-after-step (lambda () (do-error (lambda () (do ((i 0 1 2)) (#t)))))
       '(syntax-error "do: step variable info has extra stuff after the increment: ((i 0 1 2))"))
(check 'improper-entry (lambda () (do-error (lambda () (do ((i 0 . 1)) (#t)))))
       '(syntax-error "do: step variable info is an improper list?: ((i 0 . 1))"))
(check 'no-init (lambda () (do-error (lambda () (do ((i)) (#t))))) '(syntax-error "do: step variable has no initial value: ((i))"))
(check 'name-missing (lambda () (do-error (lambda () (do (i) (#t))))) '(syntax-error "do: variable name missing? (do (i) (#t))"))
(check 'not-a-symbol (lambda () (do-error (lambda () (do ((1 2)) (#t))))) '(syntax-error "do step variable: (1 2) is not a symbol?"))
(check 'immutable-name (lambda () (do-error (lambda () (do ((pi 0)) (#t))))) '(syntax-error "do step variable: (pi 0) is immutable"))
(check 'improper-vars (lambda () (do-error (lambda () (do ((i 0) . 3) (#t)))))
       '(syntax-error "do: list of variables is improper: (do ((i 0) . 3) (#t))"))
(check 'stray-dot-end (lambda () (do-error (lambda () (do () (#t . 1))))) '(syntax-error "stray dot in do end section? (do () (#t . 1))"))
(check 'stray-dot-body (lambda () (do-error (lambda () (do () (#t) . 1)))) '(syntax-error "stray dot in do body? (do () (#t) . 1)"))
(check 'body-messed-up (lambda () (do-error (lambda () (do ((i 0)) . 1)))) '(syntax-error "do body is messed up: (do ((i 0)) . 1)"))
(check 'no-end-clause (lambda () (do-error (lambda () (do ((i 0)))))) '(syntax-error "do body is messed up: (do ((i 0)))"))
(check 'vars-not-list (lambda () (do-error (lambda () (do 1 (#t))))) '(syntax-error "do: variable list is not a list: (do 1 (#t))"))
(check 'end-not-list (lambda () (do-error (lambda () (do ((i 0)) 3))))
       '(syntax-error "do: end-test and end-value list is not a list: (do ((i 0)) 3)"))

;; several values: a result clause delivers them all, a body drops them, an
;; init or step refuses them
(check 'result-values
       (lambda ()
         (let ((x 0))
           (list (do ((i 0 (+ i 1))) ((= i 3) (values i 'done)))
                 (+ 1 (do ((i 0 (+ i 1))) ((= i 3) (values i 10))))
                 (do ((i 0 (+ i 1)) (acc '() (cons i acc))) ((= i 3) (values acc i)))
                 (do ((i 0 (+ i 1))) ((= i 3) (values x i)) (set! x (+ x i)))
                 (+ (do ((i 0 (+ i 1))) ((= i 3) (call/cc (lambda (k) (k i i))))))
                 (do ((i 0 (+ i 1))) ((= i 2) i) (values 1 2))
                 (call-with-exit (lambda (ret) (do ((i 0 (+ i 1))) ((= i 10) 'no) (if (= i 3) (ret i 'early))))))))
       '(3 done 14 (2 1 0) 3 3 3 6 2 3 early))
(check 'init-step-values
       (lambda ()
         (list (do-error (lambda () (do ((i (values 1 2) (+ i 1))) ((> i 3) i))))
               (do-error (lambda () (do ((i 0 (values 1 2))) ((> i 0) i))))))
       '((wrong-type-arg "do: variable initial value can't be (values 1 2)")
         (syntax-error "do: variable step value can't be (values 1 2)")))

(finish)
