;; The definitions that start-up evaluates from Scheme source (make-polar,
;; call-with-values, multiple-value-bind, cond-expand, reader-cond, make-hook,
;; hook-functions) and the hooks it makes: each hook variable is a constant
;; hook with an empty function list, and the interpreter calls the hooks it
;; owns (load, unbound variables, redefinition, reading, autoload, a missing
;; close paren, errors).

(load "lib/check.scm")

;; reversed copy of a list
(define (rev lst) (let loop ((l lst) (r ())) (if (pair? l) (loop (cdr l) (cons (car l) r)) r)))

(check 'make-rectangular-is-complex (lambda () (eq? make-rectangular complex)) #t)

;; make-polar
(check 'make-polar-zero-angle (lambda () (make-polar 2.0 0.0)) 2.0)
(check 'make-polar-right-angle
       (lambda () (let ((z (make-polar 1.0 (/ pi 2)))) (list (< (abs (real-part z)) 1e-15) (imag-part z))))
       '(#t 1.0))
(check 'make-polar-errors
       (lambda () (list (error-control (lambda () (make-polar 1.0 'a))) (error-control (lambda () (make-polar 1+i 1.0)))))
       '((wrong-type-arg "make-polar arguments should be real") (wrong-type-arg "make-polar arguments should be real")))

;; call-with-values and multiple-value-bind
(check 'call-with-values
       (lambda () (list (call-with-values (lambda () (values 1 2)) +) (call-with-values (lambda () 5) list)
                        (length (call-with-values (lambda () (values)) list))))
       '(3 (5) 1))
(check 'multiple-value-bind
       (lambda () (list (multiple-value-bind (a b) (values 1 2) (list a b))
                        (multiple-value-bind (a . rest) (values 1 2 3) (list a rest))
                        (multiple-value-bind (x) 7 (+ x 1))))
       '((1 2) (1 (2 3)) 8))
(check 'multiple-value-bind-arity (lambda () (error-type (lambda () (multiple-value-bind (a b) (values 1 2 3) a))))
       'wrong-number-of-args)

;; cond-expand over *features*
(check 'cond-expand-features
       (lambda () (list (cond-expand (no-such-feature 1) (else 2))
                        (cond-expand (zv 'a) (else 'b))
                        (cond-expand ((and zv (not no-such-feature)) 1) (else 2))
                        (cond-expand ((and zv no-such-feature) 1) (else 2))
                        (cond-expand ((or no-such-feature autoload) 'or) (else 'none))
                        (cond-expand ((not zv) 1) (ratio 2) (else 3))
                        (cond-expand (zv))))
       '(2 a 1 2 or 2 #f))
(check 'cond-expand-no-match (lambda () (cond-expand (no-such-feature 1))) #<unspecified>)
(define features-before *features*)
(provide 'test-feature)
(check 'cond-expand-provided (lambda () (cond-expand (test-feature 'yes) (else 'no))) 'yes)
(check 'cond-expand-bad-clause (lambda () (error-control (lambda () (eval '(cond-expand 1 (else 2))))))
       '(read-error "cond-expand: bad clause"))

;; reader-cond: the clauses are chosen when the form is read
(check 'reader-cond
       (lambda () (list (reader-cond ((provided? 'zv) 1 2 3))
                        (reader-cond ((provided? 'no-such-feature) 'no) (#t 'yes))
                        (reader-cond ((+ 1 2) => (lambda (x) (* x 10))))
                        (reader-cond ((provided? 'zv)))
                        (reader-cond (#f 1))))
       '(1 2 3 yes 30 #t))

;; make-hook and hook-functions
(define h (make-hook 'x))
(check 'hook-starts-empty (lambda () (list (procedure? h) (hook-functions h) (h 1))) (list #t () #<unspecified>))
(set! (hook-functions h) (list (lambda (hook) (set! (hook 'result) (* 2 (hook 'x))))))
(check 'hook-sets-result (lambda () (list (length (hook-functions h)) (h 3))) '(1 6))
(define calls ())
(define h2 (make-hook 'a 'b))
(set! (hook-functions h2)
      (list (lambda (hook) (set! calls (cons (list 'first (hook 'a) (hook 'b)) calls)))
            (lambda (hook) (set! calls (cons 'second calls)) (set! (hook 'result) (+ (hook 'a) (hook 'b))))))
(check 'hook-runs-functions-in-order
       (lambda () (set! calls ()) (let ((r (h2 1 2))) (list r (rev calls))))
       '(3 ((first 1 2) second)))
(check 'hook-star-parameters (lambda () (h2 :b 5 :a 1)) 6)
(check 'hook-functions-setter-accepts
       (lambda () (let ((g (make-hook))) (set! (hook-functions g) (list car cdr)) (length (hook-functions g))))
       2)
(check 'hook-functions-errors
       (lambda () (list (error-control (lambda () (set! (hook-functions h) (list cons))))
                        (error-control (lambda () (set! (hook-functions h) (cons car cdr))))
                        (error-control (lambda () (set! (hook-functions h) 3)))
                        (error-control (lambda () (hook-functions 3)))
                        (error-control (lambda () (set! (hook-functions 'a) ())))))
       '((wrong-type-arg "hook-functions must be a list of functions, each accepting one argument: ~S")
         (wrong-type-arg "hook-functions must be a list of functions, each accepting one argument: ~S")
         (wrong-type-arg "hook-functions must be a list of functions, each accepting one argument: ~S")
         (wrong-type-arg "hook-functions hook must be a procedure created by make-hook: ~S")
         (wrong-type-arg "hook-functions hook must be a procedure created by make-hook: ~S")))
(check 'hook-functions-unchanged-after-errors (lambda () (length (hook-functions h))) 1)

;; the hook variables: constant hooks with empty function lists
(define hook-names '(*unbound-variable-hook* *missing-close-paren-hook* *load-hook* *autoload-hook* *error-hook*
                     *read-error-hook* *rootlet-redefinition-hook*))
(check 'hooks-exist-empty
       (lambda () (map (lambda (name) (let ((hook (symbol->value name)))
                                        (list (procedure? hook) (hook-functions hook) (constant? name))))
                       hook-names))
       (map (lambda (name) (list #t () #t)) hook-names))
(check 'hook-variables-are-constant
       (lambda () (map (lambda (name) (error-type (lambda () (eval (list 'set! name 1))))) hook-names))
       (map (lambda (name) 'syntax-error) hook-names))
(check 'hook-documentation
       (lambda () (documentation '*load-hook*))
       "*load-hook* functions are invoked by load, passing the to-be-loaded filename as (hook 'name)")

(define seen ())
(define (note x) (set! seen (cons x seen)))
(define (seen-by thunk) (set! seen ()) (let ((r (thunk))) (list r (rev seen))))

;; *load-hook* sees the file name before the file is read
(set! (hook-functions *load-hook*) (list (lambda (hook) (note (list (hook 'name) (defined? 'startup-loaded))))))
(define load-result (seen-by (lambda () (load "aux/startup_loaded.scm") startup-loaded)))
(set! (hook-functions *load-hook*) ())
(check 'load-hook (lambda () load-result) '(loaded (("aux/startup_loaded.scm" #f))))

;; *unbound-variable-hook* may supply a value
(set! (hook-functions *unbound-variable-hook*)
      (list (lambda (hook) (note (hook 'variable)) (if (eq? (hook 'variable) 'hooked-var) (set! (hook 'result) 99)))))
(check 'unbound-variable-hook
       (lambda () (seen-by (lambda () (list (+ 1 hooked-var) (error-type (lambda () other-unbound-var))))))
       '((100 unbound-variable) (hooked-var other-unbound-var)))
(set! (hook-functions *unbound-variable-hook*) ())

;; *rootlet-redefinition-hook* sees a top-level definition that changes a value
(define redefined 1)
(set! (hook-functions *rootlet-redefinition-hook*) (list (lambda (hook) (note (list (hook 'name) (hook 'value))))))
(set! seen ())
(define redefined 2)
(define redefined 2)
(define redefined-new 5)
(set! (hook-functions *rootlet-redefinition-hook*) ())
(check 'rootlet-redefinition-hook (lambda () (rev seen)) '((redefined 2)))

;; a redefinition that the hook sees still evaluates to the value bound, as
;; every definition does (not to the hook's result)
(set! (hook-functions *rootlet-redefinition-hook*) (list (lambda (hook) (note (hook 'value)))))
(set! seen ())
(define top-level-definitions (list (list (define redefined 3) (list (define redefined 4) 5)) (rev seen)))
(check 'definition-value-under-the-redefinition-hook
       (lambda ()
         (list top-level-definitions
               (seen-by (lambda ()
                          (list (with-let (rootlet) (list (define redefined 7) 3))
                                (with-output-to-string (lambda () (write (with-let (rootlet) (define redefined 8)))))
                                (eval '(define redefined 9) (rootlet)))))))
       '(((3 (4 5)) (3 4)) (((7 3) "8" 9) (7 8 9))))
(set! (hook-functions *rootlet-redefinition-hook*) ())

;; *read-error-hook*: unknown # constants (type #t) and string escapes (type #f)
(set! (hook-functions *read-error-hook*)
      (list (lambda (hook) (note (list (hook 'type) (hook 'data)))
              (cond ((equal? (hook 'data) "answer") (set! (hook 'result) 42))
                    ((eqv? (hook 'data) #\q) (set! (hook 'result) #\Q))))))
(check 'read-error-hook
       (lambda () (seen-by (lambda () (list (eval-string "#answer") (eval-string "\"a\\qb\"")
                                            (object->string (eval-string "#<unknown-thing>"))))))
       '((42 "aQb" "#<unknown-thing>") ((#t "answer") (#f #\q) (#t "<unknown-thing>"))))
(set! (hook-functions *read-error-hook*) ())
(check 'read-error-without-hook (lambda () (object->string (eval-string "#answer"))) "#answer")

;; *missing-close-paren-hook* runs before the read error
(set! (hook-functions *missing-close-paren-hook*) (list (lambda (hook) (note 'missing-paren))))
(check 'missing-close-paren-hook
       (lambda () (seen-by (lambda () (error-type (lambda () (eval-string "(+ 1 2"))))))
       '(read-error (missing-paren)))
(set! (hook-functions *missing-close-paren-hook*) ())

;; *autoload-hook* sees the name and the file of an autoload
(autoload 'startup-autoloaded "aux/startup_autoloaded.scm")
(set! (hook-functions *autoload-hook*) (list (lambda (hook) (note (list (hook 'name) (hook 'file))))))
(define autoload-result (seen-by (lambda () startup-autoloaded)))
(set! (hook-functions *autoload-hook*) ())
(check 'autoload-hook (lambda () autoload-result)
       '(autoloaded ((startup-autoloaded "aux/startup_autoloaded.scm"))))

;; *error-hook* runs only when nothing catches the error: a caught error leaves it alone
(set! (hook-functions *error-hook*) (list (lambda (hook) (note 'error-hook))))
(check 'error-hook-not-run-when-caught (lambda () (seen-by (lambda () (error-type (lambda () (car 1))))))
       '(wrong-type-arg ()))
(set! (hook-functions *error-hook*) ())

;; The last test: an uncaught error runs *error-hook*, which finishes the
;; file (the load ends at the error). Without the hook the error ends the
;; run with a failure.
(set! (hook-functions *error-hook*)
      (list (lambda (hook)
              (check 'error-hook-sees-uncaught-error
                     (lambda () (list (hook 'type) (hook 'data) (hook-functions *error-hook*)))
                     '(my-error ("boom ~A" 1) ()))
              (finish))))
(error 'my-error "boom ~A" 1)
(set! failed (+ failed 1))
(finish)
