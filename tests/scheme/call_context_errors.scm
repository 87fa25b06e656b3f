;; The context an error message names is the whole call in which the error
;; arose, on every run of the code and whichever path evaluates it: the call
;; whose head cannot be applied or takes another number of arguments, and the
;; call an unbound variable is the head or an operand of (none for a variable
;; read alone as a body form).

(load "lib/check.scm")

(define (apply-nested d) (list (d 'sym)))
(define (apply-direct y) (y #t))
(define (apply-among d) (+ 1 (d 2 (car '(3))) 4))
(define (apply-head-form) ((car (list 5)) 1))
;; a form recorded before the call (the lambda) is not the call
(define (apply-after-lambda d) (for-each (lambda (x) (vector x)) (d 1)))
(define (apply-two-after-lambda d) (list (lambda (x) x) (d 1 (car '(2)))))
(define (apply-one-var d x) (list (lambda (x) x) (d x)))

(check 'not-applicable
       (lambda ()
         (map error-message
              (list (lambda () (apply-nested 3)) (lambda () (apply-nested 3))
                    (lambda () (apply-direct 5)) (lambda () (apply-among #\a))
                    (lambda () (apply-head-form)) (lambda () (apply-after-lambda #f))
                    (lambda () (apply-two-after-lambda 1/2)) (lambda () (apply-one-var #\c 3)))))
       '((syntax-error "attempt to apply an integer 3 to (sym) in (d 'sym)?")
         (syntax-error "attempt to apply an integer 3 to (sym) in (d 'sym)?")
         (syntax-error "attempt to apply an integer 5 to (#t) in (y #t)?")
         (syntax-error "attempt to apply a character #\\a to (2 3) in (d 2 (car '(3)))?")
         (syntax-error "attempt to apply an integer 5 to (1) in ((car (list 5)) 1)?")
         (syntax-error "attempt to apply boolean #f to (1) in (d 1)?")
         (syntax-error "attempt to apply a ratio 1/2 to (1 2) in (d 1 (car '(2)))?")
         (syntax-error "attempt to apply a character #\\c to (3) in (d x)?")))

;; a closure applied by apply, call-with-values' consumer among them, is
;; named by the apply call, not by a form run before
(define (apply-arity lst) (let ((f (lambda (a b) a))) (apply f lst)))
(check 'apply-arity
       (lambda ()
         (map error-message
              (list (lambda () (call-with-values (lambda () (values 0 'a 0)) (lambda (a b) 0)))
                    (lambda () (call-with-values (lambda () (vector 1)) (lambda (a b) 0)))
                    (lambda () (apply-arity (list 1 'x 3))))))
       '((wrong-number-of-args "(apply consumer (list (producer))): too many arguments: ((lambda (a b) ...) 0 a 0)")
         (wrong-number-of-args "(apply consumer (list (producer))): not enough arguments: ((lambda (a b) ...) #(1))")
         (wrong-number-of-args "(apply f lst): too many arguments: ((lambda (a b) ...) 1 x 3)")))

;; the first call straight from a top-level catch, before any other run
(define (apply-after-lambda-2 d) (for-each (lambda (x) (vector x)) (d 1)))
(define after-lambda-message
  (catch #t (lambda () (apply-after-lambda-2 #f)) (lambda (type info) (apply format #f info))))
(check 'not-applicable-first-call (lambda () after-lambda-message) "attempt to apply boolean #f to (1) in (d 1)?")

(define out (open-output-string))

;; a fresh form each time: its first run takes the general path
(check 'anonymous-closure-arity
       (lambda ()
         (error-message
          (lambda () (list (eval (list (list 'lambda '(x) 'x) 1 (list 'display "A" 'out)))))))
       '(wrong-number-of-args "((lambda (x) x) 1 (display \"A\" out)): too many arguments: ((lambda (x) ...) 1 \"A\")"))

(define (body-alone) nowhere-k)
(define (in-begin) (begin nowhere-k))
(define (in-let) (let ((a 1)) nowhere-k))
(define (after-form) (list 1 (let () 2) nowhere-k))
(define (after-call) (list (car '(1)) nowhere-k 3))
(define (as-head) (nowhere-k 1 2))
(define (c-after-pair) (list (car '(1)) nowhere-k))
(define (exit-body-alone) (call-with-exit (lambda (k) nowhere-k)))
;; a constant body form run just before (let-temporarily's 0) hides nothing
(define (after-constant-body) ((let-temporarily () 0) (if #t nowhere-k)))
(define (binding-after-constant-body) ((let-temporarily () 0) (let ((y nowhere-k)) 0)))
;; nor does a symbol run as an inner body form (the lambda's ret)
(define (after-symbol-body) (((lambda ret ret)) (if nowhere-k 1)))

(check 'unbound-contexts
       (lambda ()
         (map error-message (list body-alone in-begin in-let after-form after-call as-head c-after-pair exit-body-alone after-constant-body
                               binding-after-constant-body after-symbol-body)))
       '((unbound-variable "unbound variable nowhere-k")
         (unbound-variable "unbound variable nowhere-k")
         (unbound-variable "unbound variable nowhere-k")
         (unbound-variable "unbound variable nowhere-k in (list 1 (let () 2) nowhere-k)")
         (unbound-variable "unbound variable nowhere-k in (list (car '(1)) nowhere-k 3)")
         (unbound-variable "unbound variable nowhere-k in (nowhere-k 1 2)")
         (unbound-variable "unbound variable nowhere-k in (list (car '(1)) nowhere-k)")
         (unbound-variable "unbound variable nowhere-k")
         (unbound-variable "unbound variable nowhere-k in (if #t nowhere-k)")
         (unbound-variable "unbound variable nowhere-k in (y nowhere-k)")
         (unbound-variable "unbound variable nowhere-k in (if nowhere-k 1)")))

(finish)
