;; procedure-source, funclet and *function*: a closure's definition rebuilt
;; around its own body, the let a function was defined in, and the function
;; that owns a let with its properties; c-object? and c-object-type on values
;; that are not C objects.

(load "lib/check.scm")

(define (f x) (+ x 1))
(define* (g a (b 2)) (list a b))
(define-macro (m a) `(+ ,a 1))
(define-bacro (bm a) `(* ,a 2))
(define-macro* (ms (a 1)) a)
(define-bacro* (bs (a 1)) a)

;; ---- procedure-source ----
(check 'source-closure (lambda () (procedure-source f)) '(lambda (x) (+ x 1)))
(check 'source-shares-body (lambda () (eq? (cddr (procedure-source f)) (cddr (procedure-source 'f)))) #t)
(check 'source-kinds
       (lambda () (map (lambda (p) (car (procedure-source p))) (list f g m bm ms bs (lambda args args))))
       '(lambda lambda* macro bacro macro* bacro* lambda))
(check 'source-closure-star (lambda () (procedure-source g)) '(lambda* (a (b 2)) (list a b)))
(check 'source-by-symbol (lambda () (procedure-source 'f)) '(lambda (x) (+ x 1)))
(check 'source-c-functions (lambda () (list (procedure-source car) (procedure-source 'car) (procedure-source quasiquote)))
       '(() () ()))
(check 'source-other-procedures
       (lambda () (call-with-exit (lambda (k) (procedure-source k))))
       '())
(check 'source-continuation (lambda () (procedure-source (call/cc (lambda (k) k)))) '())
(check 'source-unbound (lambda () (error-message (lambda () (procedure-source 'never-bound-anywhere))))
       '(wrong-type-arg "procedure-source arg, 'never-bound-anywhere, is unbound"))
(check 'source-not-procedure (lambda () (error-message (lambda () (procedure-source 1))))
       '(wrong-type-arg "procedure-source argument, 1, is an integer but should be a procedure or a macro"))

;; ---- funclet ----
(check 'funclet-c-function (lambda () (eq? (funclet car) (rootlet))) #t)
(check 'funclet-closure (lambda () (let ((x 3)) (let ((h (lambda () x))) ((funclet h) 'x)))) 3)
(check 'funclet-unbound (lambda () (error-message (lambda () (funclet 'never-bound-anywhere))))
       '(wrong-type-arg "funclet argument, 'never-bound-anywhere, is unbound"))
(check 'funclet-not-procedure (lambda () (error-type (lambda () (funclet "abc")))) 'wrong-type-arg)

;; ---- *function* ----
(define (who) (*function*))
(define who-line 42)
(check 'function-inside
       (lambda () (let ((r (who))) (list (car r) (string? (cadr r)) (caddr r))))
       (list 'who #t who-line))
(check 'function-top-level (lambda args (*function*)) #f) ; run as it is, in no named function
(check 'function-rootlet (lambda () (list (*function* (rootlet)) (*function* (rootlet) 'name))) '(#f #f))

(define (two a b)
  (let ((e (curlet)))        ; two's own let: its outlet is the funclet
    (let ((inner (curlet)))  ; whose outlet is not a funclet
      (list e inner (let ((z 0)) (*function*))))))

(check 'function-of-let
       (lambda ()
         (let ((e (car (two 1 2))))
           (list (car (*function* e)) (*function* e 'name) (*function* e :arity) (eq? (*function* e :value) two)
                 (*function* e 'arglist) (*function* e 'documentation) (*function* e 'unknown-key)
                 (caddr (*function* e 'source)))))
       '(two two (2 . 2) #t (a b) "" #f (let ((e (curlet))) (let ((inner (curlet))) (list e inner (let ((z 0)) (*function*)))))))
(check 'function-line-and-file
       (lambda ()
         (let ((e (car (two 1 2))))
           (list (*function* e 'line) (string? (*function* e 'file)) (eq? (*function* e 'funclet) (outlet e)))))
       '(50 #t #t))
(check 'function-outlet-once
       (lambda () (let ((r (two 1 2))) (list (*function* (cadr r)) (car (caddr r)))))
       '(#f two))
;; text evaluated from a string records line 0 and no file: the name alone
(check 'function-line-zero
       (lambda ()
         (let ((e (eval-string "(let () (define (nf) (curlet)) (nf))")))
           (list (*function* e) (*function* e 'line) (*function* e 'file))))
       '(nf 0 #f))
(check 'function-errors
       (lambda ()
         (list (error-message (lambda () (*function* 1)))
               (error-message (lambda () (*function* (curlet) "name")))))
       '((wrong-type-arg "*function* argument, 1, is an integer but should be a let")
         (wrong-type-arg "*function* second argument, \"name\", is a string but should be a symbol")))

;; ---- c-object? and c-object-type ----
(check 'c-object-predicate (lambda () (map c-object? (list 1 "a" car (rootlet)))) '(#f #f #f #f))
(check 'c-object-type-error (lambda () (error-message (lambda () (c-object-type 1))))
       '(wrong-type-arg "c-object-type argument, 1, is an integer but should be a c_object"))

(finish)
