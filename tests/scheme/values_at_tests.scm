;; Several values arriving where one is bound or tested: a let binding,
;; and the x of an if test (not x), whose values go to not. The general path
;; raises the binding form's error and not's argument-count error; the
;; specialised let and if steps, which keep other frames, raise the same
;; errors on every run. The values come from a call-with-exit escape, a
;; called function and values itself.

(load "lib/check.scm")

(define (two) (values 1 2))
(define (id x) x)

;; the outcome of calling each thunk twice, as (type message) or the value
(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list type (apply format #f info)))))
(define (outcomes . thunks)
  (map (lambda (t) (let* ((a (outcome t)) (b (outcome t))) (list a b))) thunks))

(define (bind-escape) (let ((v (call-with-exit (lambda (ret) (ret 0 0))))) v))
(define (bind-escape-body) (let ((v (call-with-exit (lambda (ret) (ret 0 0))))) (id v) v))
(define (bind-call) (let ((v (two))) v))
(define (bind-call-body) (let ((v (two))) (id v) v))
(define (bind-values) (let ((v (values 1 2))) v))
(define (bind-second) (let ((a 1) (v (two))) v))

(check 'let-binding-of-several-values
       (lambda ()
         (outcomes bind-escape bind-escape-body bind-call bind-call-body bind-values bind-second))
       (let ((e00 '(syntax-error "let: can't bind v to (values 0 0)"))
             (e12 '(syntax-error "let: can't bind v to (values 1 2)")))
         (list (list e00 e00) (list e00 e00) (list e12 e12) (list e12 e12) (list e12 e12) (list e12 e12))))

(define (not-escape) (if (not (call-with-exit (lambda (ret) (ret 0 0)))) 'a 'b))
(define (not-call) (if (not (two)) 'a 'b))
(define (not-one-branch) (if (not (two)) 'a))
(define (not-when) (when (not (two)) 'a))
(define (not-and) (if (not (and #t (two))) 'a 'b))
(define (not-or) (if (not (or #f (two))) 'a))
(define (not-let) (when (not (let ((x 1)) (two))) 'a))
(define (not-unless) (unless (not (two)) 'a))

(check 'not-test-of-several-values
       (lambda ()
         (outcomes not-escape not-call not-one-branch not-when not-and not-or not-let not-unless))
       (let ((e00 '(wrong-number-of-args "not: too many arguments: (not 0 0)"))
             (e12 '(wrong-number-of-args "not: too many arguments: (not 1 2)")))
         (cons (list e00 e00) (map (lambda (i) (list e12 e12)) '(1 2 3 4 5 6 7)))))

;; tests that are not (not x): the first value decides, every run
(define (plain-if) (if (two) 'a 'b))
(define (plain-unless) (unless (two) 'a))
(define (plain-when) (when (two) 'a))
(define (not-of-nothing) (if (not (call-with-exit (lambda (ret) (ret)))) 'a 'b))

(check 'other-tests-of-several-values
       (lambda ()
         (outcomes plain-if plain-unless plain-when not-of-nothing))
       (list '(a a) (list #<unspecified> #<unspecified>) '(a a) '(b b)))

;; the forms written in the checked body itself
(check 'forms-in-place
       (lambda ()
         (list (error-message (lambda () (let ((v (call-with-exit (lambda (ret) (ret 0 0))))) v)))
               (error-message (lambda () (let ((v (two))) (id v) v)))
               (error-message (lambda () (if (not (call-with-exit (lambda (ret) (ret 0 0)))) 'a 'b)))
               (error-message (lambda () (when (not (two)) 'a)))
               (catch #t (lambda () (unless (two) 'a)) (lambda (type info) type))))
       (list '(syntax-error "let: can't bind v to (values 0 0)")
             '(syntax-error "let: can't bind v to (values 1 2)")
             '(wrong-number-of-args "not: too many arguments: (not 0 0)")
             '(wrong-number-of-args "not: too many arguments: (not 1 2)")
             #<unspecified>))

(finish)
