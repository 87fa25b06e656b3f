;; The context an error message names is the whole call in which the error
;; arose, on every run of the code and whichever path evaluates it: the call
;; whose head cannot be applied or takes another number of arguments.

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

(finish)
