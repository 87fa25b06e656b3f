;; A function body that ends in a dot is refused, not cut short: a named
;; function's (a define, or a lambda that is a definition's value) with the
;; kind of lambda and the form, any other lambda's, lambda*'s or macro's with
;; the body. Inner functions are refused when their form is first
;; evaluated, also inside a body that was optimized before. A call whose
;; argument list ends in a dot is refused on every run, once the arguments
;; before the dot are evaluated, with their values and the tail.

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

(check 'dotted-argument-lists
       (lambda ()
         (let ((n 0))
           (list (refused (+ 1 2 . 3)) (refused (+ . 3)) (refused (+ (+ 1 1) . 3))
                 (refused (list 1 (car '(2)) 4 . "t")) (refused (list (set! n (+ n 1)) . 5)) n)))
       '((syntax-error "attempt to evaluate (+ (1 2) . 3)?") (syntax-error "attempt to evaluate (+ . 3)?")
         (syntax-error "attempt to evaluate (+ (2) . 3)?") (syntax-error "attempt to evaluate (list (1 2 4) . \"t\")?")
         (syntax-error "attempt to evaluate (list (1) . 5)?") 1))
;; a lambda written in place does not drop the tail on later runs
(check 'dotted-arguments-of-a-lambda-in-place
       (lambda ()
         (list (refused ((lambda (x) x) 1 . 2)) (refused ((lambda (x y) y) (+ 1 1) . 2)) (refused ((lambda () 1) . 2))))
       '((syntax-error "attempt to evaluate (#<lambda (x)> (1) . 2)?")
         (syntax-error "attempt to evaluate (#<lambda (x y)> (2) . 2)?")
         (syntax-error "attempt to evaluate (#<lambda ()> . 2)?")))

(finish)
