;; A define inside an expression (an argument, a test, a call's head) or in
;; a conditional binds its name in the body's let once it runs, as one in
;; the body's own sequence does: the calls of that name that run later call
;; the new binding, even when the name is a built-in's. The functions are
;; made before any of these names is bound locally.

(load "lib/check.scm")

(define (in-arguments)
  (list (cdr (list (define (car c) (list 9 c)) (car 0)))
        (cdr (list (list (define cdr list)) (cdr 1)))))

(define (in-a-test-or-a-head)
  (list (if (define (caar c) (list 8 c)) (caar 0))
        ((begin (define (cadr c) (list 7 c)) list) (cadr 0))
        ((if (define (cddr c) (list 6 c)) list) 1 (cddr 0))))

;; the head lambda's body runs after the argument that defines
(define (in-an-argument-of-a-lambda-call)
  (list ((lambda (x) (length x)) (define (length c) (list 5 (procedure? c))))
        ((lambda* ((x 1)) (reverse x)) (define (reverse c) (list 4 (procedure? c))))))

(define (in-a-conditional)
  (when (pair? '(1)) (define abs list))
  (unless (null? '(1)) (define (min . xs) 'mine))
  (list (abs -1) (min 1 2)))

(define (error-of-the-new-binding)
  ((define (cdar c) (set-car! 0 0)) (cdar 0)))

(check 'define-in-an-argument (lambda () (in-arguments)) '(((9 0)) ((1))))
(check 'define-in-a-test-or-a-head (lambda () (in-a-test-or-a-head)) '((8 0) ((7 0)) (1 (6 0))))
(check 'define-in-an-argument-of-a-lambda-call (lambda () (in-an-argument-of-a-lambda-call)) '((5 #t) (4 #t)))
(check 'define-in-a-conditional (lambda () (in-a-conditional)) '((-1) mine))
(check 'errors-of-the-new-binding
       (lambda () (error-message error-of-the-new-binding))
       '(wrong-type-arg "set-car! first argument, 0, is an integer but should be a pair"))

(finish)
