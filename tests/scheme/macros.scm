;; Macros: define-macro and its kin with quasiquote, anonymous macros,
;; bacros that see the caller's let, macro* defaults, read-time expansions,
;; macroexpand, and the checkers' error texts.

(load "lib/check.scm")

;; define-macro with quasiquote; the arguments arrive unevaluated
(define-macro (add1 a) `(+ ,a 1))
(check 'macro-call (lambda () (add1 (* 2 3))) 7)
(define-macro (my-unless test . body) (list 'if test #f (cons 'begin body)))
(check 'macro-rest-body (lambda () (list (my-unless #f 1 2) (my-unless #t 1 2))) '(2 #f))
(define-macro (quote-args . args) `',args)
(check 'macro-args-unevaluated (lambda () (quote-args (+ 1 2) x)) '((+ 1 2) x))
(define-macro (swap! a b) (let ((tmp (gensym))) `(let ((,tmp ,a)) (set! ,a ,b) (set! ,b ,tmp))))
(check 'macro-swap (lambda () (let ((p 1) (q 2)) (swap! p q) (list p q))) '(2 1))
(check 'macro-value (lambda () (macro? add1)) #t)

;; a macro's body runs in the let where it was made; a bacro's in the caller's
(define which 'top)
(define-macro (macro-which) `',which)
(define-bacro (bacro-which) `',which)
(check 'macro-sees-its-let (lambda () (let ((which 'inner)) (macro-which))) 'top)
(check 'bacro-sees-caller (lambda () (let ((which 'inner)) (bacro-which))) 'inner)
(check 'expansion-evaluated-in-caller (lambda () (let ((which 'inner)) (let () (define-macro (w) 'which) (w)))) 'inner)

;; macro* and bacro*: keyword arguments, defaults passed unevaluated
(define-macro* (ms a (b 2)) `(list ,a ,b))
(check 'macro*-default (lambda () (list (ms 1) (ms 1 :b 5) (ms :b 3 :a 4))) '((1 2) (1 5) (4 3)))
(check 'macro*-default-unevaluated (lambda () ((macro* ((x (+ 1 2))) `(quote ,x)))) '(+ 1 2))
(define-bacro* (bs (v which)) v)
(check 'bacro*-in-caller (lambda () (let ((which 'here)) (bs))) 'here)
(check 'macro*-bad-key (lambda () (error-control (lambda () (ms 1 :c 2)))) '(wrong-type-arg "~A: unknown key: ~S in ~S"))

;; a call site that took a macro's shape follows the head's new value
(define-macro (rebound) 1)
(define (use-rebound) (rebound))
(check 'macro-site (lambda () (use-rebound)) 1)
(define (rebound) 2)
(check 'macro-site-now-function (lambda () (use-rebound)) 2)
(define-macro* (rebound (a 3)) a)
(check 'macro-site-now-macro* (lambda () (use-rebound)) 3)
(define-macro (rebound) 4)
(check 'macro-site-macro-again (lambda () (use-rebound)) 4)

;; anonymous macros
(check 'anonymous-macro (lambda () ((macro (a b) `(- ,a ,b)) 10 3)) 7)
(check 'anonymous-bacro (lambda () (let ((y 4)) ((bacro () 'y)))) 4)
(define (make-mac) (macro (a) `(* ,a ,a)))
(check 'same-anonymous-form-twice (lambda () (list ((make-mac) 3) ((make-mac) 4))) '(9 16))

;; read-time expansions
(define-expansion (times-ten a) `(* ,a 10))
(check 'expansion-at-read-time (lambda () (times-ten 4)) 40)
(check 'expansion-quoted (lambda () (list '(times-ten 4) (quote (times-ten 5))))
       (list (list 'times-ten 4) (list 'times-ten 5)))
(check 'expansion-inside-quoted-list (lambda () '(1 (times-ten 4))) (list 1 (list '* 4 10)))
(define-expansion* (exp* (a 1) (b 2)) `(list ,a ,b))
(check 'expansion*-at-read-time (lambda () (list (exp*) (exp* :b 5))) '((1 2) (1 5)))
(check 'local-expansion-is-a-macro
       (lambda () (let () (define-expansion (local-e) ''plain) (list (local-e) (macro? local-e))))
       '(plain #t))

;; ---- expansions that are several values ----
(define-macro (two-forms) (values '(+ 1 2) '(+ 3 4)))
(define-macro (two-args a b) (values a b))
(define-macro (values-form) '(values 1 2))
(define-macro (define-and-use a) (values `(define mv-defined ,a) 'mv-defined))
(check 'expansion-values
       (lambda ()
         (list (list (two-forms)) (+ (two-forms)) (list (values-form)) (list (two-args 1 2))
               (let () (list (define-and-use 5)))))
       '((3 7) 10 (1 2) (1 2) (5 5)))
;; an expansion whose own value is several values adds them all
(check 'expansion-values-nested (lambda () (list (two-args (+ 1 1) (values 3 4)))) '(2 3 4))
(check 'expansion-values-through-map (lambda () (map (lambda (x) (two-args x (* x 10))) '(1 2))) '(1 10 2 20))

;; ---- quasiquote and ,@ in and around macros ----
(define-macro (squares . xs) `(list ,@(map (lambda (x) `(* ,x ,x)) xs)))
(define-macro (sum . xs) `(+ ,@xs))
(define-macro (values-of . xs) `(values ,@xs))
(check 'splice-in-macros
       (lambda () (list (squares 1 2 3) (sum 1 2 3) (sum) (list (values-of 1 (+ 1 1) 3)) (apply sum '(1 2))))
       '((1 4 9) 6 0 (1 2 3) 3))
(check 'splice-values
       (lambda ()
         (list `(a ,@(values '(1 2)) b) `(a ,(values 1 2) b) `(a ,@'() b) `(a ,@(call/cc (lambda (k) (k '(1 2)))) b)
               (map (lambda (x) `(,@(list x x))) '(1 2))))
       '((a 1 2 b) (a 1 2 b) (a b) (a 1 2 b) ((1 1) (2 2))))

;; macroexpand
(check 'macroexpand (lambda () (macroexpand (add1 (* 2 3)))) '(+ (* 2 3) 1))
(check 'macroexpand-rest (lambda () (macroexpand (my-unless x 1 2))) '(if x #f (begin 1 2)))
(check 'macroexpand-macro* (lambda () (list (macroexpand (ms 1)) (macroexpand (ms 1 :b 3)))) '((list 1 2) (list 1 3)))
(check 'macroexpand-bacro (lambda () (let ((which 'in)) (macroexpand (bacro-which)))) ''in)
(check 'macroexpand-evaluated-head (lambda () (macroexpand ((if #t add1 ms) 5))) '(+ 5 1))
(check 'macroexpand-not-a-macro (lambda () (error-control (lambda () (macroexpand (car '(1))))))
       '(syntax-error "macroexpand argument is not a macro call: ~A"))
(check 'macroexpand-no-call (lambda () (error-control (lambda () (macroexpand 3))))
       '(syntax-error "macroexpand argument is not a macro call: ~A"))
(check 'macroexpand-too-many (lambda () (error-control (lambda () (macroexpand (add1 1) 2))))
       '(syntax-error "macroexpand: too many arguments: ~A"))
(check 'macroexpand-dotted (lambda () (error-control (lambda () (macroexpand (add1 . 1)))))
       '(syntax-error "can't macroexpand ~S: the macro's argument list is not a list"))

;; the checkers' errors; each form is checked when its thunk runs
(define-constant a-constant 1)
(define checker-cases
  (list (list 'name-not-a-list (lambda () (define-macro m 1)) "~A ~:D argument, ~S, is ~A but should be ~A")
        (list 'name-missing (lambda () (define-macro)) "~A name missing (stray dot?): ~A")
        (list 'name-not-symbol (lambda () (define-macro (1 a) a)) "~A: ~S is not a symbol?")
        (list 'name-constant (lambda () (define-macro (a-constant) 1)) "~A: ~S is constant")
        (list 'no-body (lambda () (define-macro (m a))) "~A ~A, but no body?")
        (list 'parameter-not-symbol (lambda () (define-macro (m 1) 1)) "~A parameter name, ~A, is not a symbol")
        (list 'parameter-list-not-list (lambda () (define-macro (m . 3) 1)) "macro ~A argument list is ~S?")
        (list 'parameter-twice (lambda () (define-macro (m a a) 1))
              "lambda parameter ~S is used twice in the parameter list, (~S ~S ...)")
        (list 'bacro-parameter (lambda () (define-bacro (m (a 1)) 1)) "~A parameter name, ~A, is not a symbol")
        (list 'macro-no-params (lambda () (macro)) "~A name missing (stray dot?): ~A")
        (list 'macro-no-body (lambda () (macro (a))) "(~A ~A) has no body?")
        (list 'macro-bad-list (lambda () (macro 3 1)) "macro argument list is ~S?")
        (list 'macro-pair-parameter (lambda () (macro (a (b 1)) a)) "~A parameter name, ~A, is not a symbol")
        (list 'macro*-bad-default (lambda () (macro* ((a 1 2)) a))
              "lambda* parameter ~S has multiple default values in (~S ~S ...)")))
(let loop ((cases checker-cases))
  (if (pair? cases)
      (let ((c (car cases)))
        (check (car c) (lambda () (cadr (error-control (cadr c)))) (caddr c))
        (loop (cdr cases)))))
(check 'checker-error-types
       (lambda () (list (error-control (lambda () (define-macro m 1))) (car (error-control (lambda () (macro (a)))))))
       '((wrong-type-arg "~A ~:D argument, ~S, is ~A but should be ~A") syntax-error))
(check 'define-macro*-accepts-defaults (lambda () (define-macro* (m (a 1)) a) (m)) 1)
(check 'immutable-let
       (lambda ()
         (let ((q 1))
           (immutable! (curlet))
           (error-control (lambda () (with-let (outlet (curlet)) (define-macro (im) 1))))))
       '(syntax-error "define-macro ~S: let is immutable"))

(finish)
