;; A function body that ends in a dot is refused, not cut short: a named
;; function's (a define, or a lambda that is a definition's value) with the
;; kind of lambda and the form, any other lambda's, lambda*'s or macro's with
;; the body. Inner functions are refused when their form is first
;; evaluated, also inside a body that was optimized before. A call whose
;; argument list ends in a dot is refused on every run where the argument
;; loop meets the dot: the argument just before it is not run, and the
;; message shows the values taken so far and the arguments from that one on.

(load "lib/check.scm")

(define-macro (refused form)
  `(error-message (lambda () ,form)))

(for-each
 (lambda (c)
   (check (car c) (eval (list 'lambda '() (list 'refused (cadr c)))) (list 'syntax-error (caddr c))))
 '((lambda-call ((lambda () 1 . 2)) "stray dot in function body: (1 . 2)")
   (lambda-call-args ((lambda (x) x . 2) 1) "stray dot in function body: (x . 2)")
   (lambda-bound (let ((f (lambda () 1 . 2))) (f)) "stray dot in function body: (1 . 2)")
   (lambda-argument (map (lambda (x) x . 3) '(1 2)) "stray dot in function body: (x . 3)")
   (lambda-in-letrec (letrec ((f (lambda () 1 . 2))) (f)) "stray dot in function body: (1 . 2)")
   (lambda-star-call ((lambda* ((a 1)) a . 2)) "stray dot in function body: (a . 2)")
   (define-function (let () (define (f) 1 . 2) (f)) "lambda: function body messed up, (define (f) 1 . 2)")
   (define-star-function (let () (define* (f (x 1)) x . 2) (f))
                         "lambda*: function body messed up, (define* (f (x 1)) x . 2)")
   (define-constant-function (let () (define-constant (f) 1 . 2) (f))
                             "lambda: function body messed up, (define-constant (f) 1 . 2)")
   (define-lambda-value (let () (define f (lambda () 1 . 2)) (f))
                        "lambda: function body messed up, (define f (lambda () 1 . 2))")
   (define-lambda-star-value (let () (define f (lambda* (x) 1 . 2)) (f))
                             "lambda*: function body messed up, (define f (lambda* (x) 1 . 2))")
   (define-let-lambda-value (let () (define f (let () (lambda () 1 . 2))) (f))
                            "lambda: function body messed up, (lambda () 1 . 2)")
   (define-macro (let () (define-macro (m) 1 . 2) (m)) "stray dot in function body: (1 . 2)")))

;; nothing of a refused body runs, and a refused definition binds nothing
(check 'nothing-runs
       (lambda ()
         (let ((n 0))
           (list (car (refused ((lambda () (set! n 1) . 2)))) n
                 (car (refused (define (dotted-f) (set! n 2) . 3))) (defined? 'dotted-f) n)))
       '(syntax-error 0 syntax-error #f 0))
;; a function whose body holds a dotted lambda is made; calling it raises
(define (holds-dotted) (lambda () 1 . 2))
(check 'inner-lambda-of-a-defined-function
       (lambda () (list (procedure? holds-dotted) (refused (holds-dotted))))
       '(#t (syntax-error "stray dot in function body: (1 . 2)")))

;; each case: the message, and the arguments that ran (each (run n) that
;; runs adds n to the list ran of the let around the form)
(define-macro (refused-running form)
  `(begin (set! ran ()) (list (refused ,form) (reverse ran))))
(check 'dotted-argument-lists
       (lambda ()
         (let ((ran ()) (x 7))
           (define (run n) (set! ran (cons n ran)) n)
           (list (refused-running (+ 1 2 . 3)) (refused-running (+ . 3)) (refused-running (+ (run 1) . 3))
                 (refused-running (list 1 (run 1) 4 . "t")) (refused-running (list (run 1) (run 2) . 5))
                 (refused-running (list (run 1) x . 5)) (refused-running (list x (run 1) . 5))
                 (refused-running (list (run 1) (run 2) x (run 3) . 5)))))
       '(((syntax-error "attempt to evaluate (+ (1) . (2 . 3))?") ())
         ((syntax-error "attempt to evaluate (+ . 3)?") ())
         ((syntax-error "attempt to evaluate (+ . ((run 1) . 3))?") ())
         ((syntax-error "attempt to evaluate (list (1 1) . (4 . \"t\"))?") (1))
         ((syntax-error "attempt to evaluate (list (1) . ((run 2) . 5))?") (1))
         ((syntax-error "attempt to evaluate (list (1) . (x . 5))?") (1))
         ((syntax-error "attempt to evaluate (list (7) . ((run 1) . 5))?") ())
         ((syntax-error "attempt to evaluate (list (1 2 7) . ((run 3) . 5))?") (1 2))))
;; a lambda written in place does not drop the tail on later runs
(check 'dotted-arguments-of-a-lambda-in-place
       (lambda ()
         (list (refused ((lambda (x) x) 1 . 2)) (refused ((lambda (x y) y) 1 (+ 1 1) . 2)) (refused ((lambda () 1) . 2))))
       '((syntax-error "attempt to evaluate (#<lambda (x)> . (1 . 2))?")
         (syntax-error "attempt to evaluate (#<lambda (x y)> (1) . ((+ 1 1) . 2))?")
         (syntax-error "attempt to evaluate (#<lambda ()> . 2)?")))

(finish)
