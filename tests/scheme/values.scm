;; Multiple values in every place that receives a value, apply with spread
;; arguments, eval in a given let, and implicit indexing of lists, strings
;; and lets (also through list-ref's further indices).

(load "lib/check.scm")

(define (two) (values 1 2))
(define global-x 32)

;; ---- values spliced into argument lists ----
(check 'values-first-arg (lambda () (+ (values 1 2) 3)) 6)
(check 'values-last-arg (lambda () (+ 1 (values 2 3))) 6)
(check 'values-middle-arg (lambda () (list 0 (values 1 2) 3)) '(0 1 2 3))
(check 'values-several (lambda () (list (values 1 2) 3 (values 4 5 6))) '(1 2 3 4 5 6))
(check 'values-only-arg (lambda () (list (values 'a 'b))) '(a b))
(check 'values-after-atom-then-form (lambda () (list 1 (values 2 3) (+ 2 2))) '(1 2 3 4))
(check 'values-one (lambda () (values 5)) 5)
(check 'values-returned (lambda () (+ (two) 3)) 6)
(check 'values-returned-twice (lambda () (list (two) (two))) '(1 2 1 2))
(check 'values-lambda-args (lambda () ((lambda (a b c) (list a b c)) (values 1 2) 3)) '(1 2 3))
(check 'values-apply (lambda () (list (apply values '(1 2 3)))) '(1 2 3))
(check 'values-nested (lambda () (list (values (values 1 2) 3))) '(1 2 3))

;; ---- at top level: a bare values form is dropped, the file goes on ----
(values 1 2)
(values)
(define top-level-sum (+ (values 1 2) 3))
(check 'values-top-level (lambda () top-level-sum) 6)

;; ---- (values): a value of its own that prints as #<unspecified> ----
(check 'no-values-flow
       (lambda ()
         (list (object->string (values)) (object->string (list (values))) (if (values) 1 2)
               (unspecified? (values)) (with-output-to-string (lambda () (display (values))))
               (object->string (begin (values))) (object->string (let ((x (values))) x))
               (map (lambda (x) (values)) '(1 2)) (length (map (lambda (x) (if #f #f)) '(1 2)))))
       '("#<unspecified>" "(#<unspecified>)" 1 #t "#<unspecified>" "#<unspecified>" "#<unspecified>" () 2))

;; ---- conditionals keep or test them ----
(check 'values-if (lambda () (list (if (values #f 1) 'a 'b) (if (values 1 #f) 'a 'b))) '(b a))
(check 'values-and (lambda () (list (and (values 1 #f 2) 'x) (and (values 1 2) 'x))) '(#f x))
(check 'values-or (lambda () (list (or (values #f 3 4) 'x) (or (values #f #f) 'x))) '(3 x))

;; ---- dropped by bodies ----
(check 'values-begin (lambda () (begin (values 1 2) 3)) 3)
(check 'values-body (lambda () (let () (values 1 2) (two) 5)) 5)

;; ---- bindings and assignments refuse them ----
(check 'values-let (lambda () (error-text (lambda () (let ((x (values 1 2))) x))))
       "let: can't bind x to (values 1 2)")
(check 'values-let-second (lambda () (error-text (lambda () (let ((a 1) (b 2) (x (values 1 2))) x))))
       "let: can't bind x to (values 1 2)")
(check 'values-named-let (lambda () (error-text (lambda () (let loop ((i 0) (j (two))) j))))
       "let: can't bind j to (values 1 2)")
(check 'values-let-type (lambda () (error-type (lambda () (let ((x (two))) x)))) 'syntax-error)
(check 'values-set (lambda () (error-text (lambda () (let ((y 0)) (set! y (values 1 2)) y))))
       "set!: can't set y to (values 1 2)")
(check 'values-define (lambda () (error-type (lambda () (let () (define z (values 1 2)) z)))) 'syntax-error)

;; a list handed to values is never kept or marked itself
(check 'values-list-untouched
       (lambda ()
         (let ((l (list 1 2)))
           (error-type (lambda () (let () (define z (apply values l)) z)))
           (list (apply + (apply values l) '()) (object->string l))))
       '(3 "(1 2)"))

;; ---- the other forms' tests keep the first value ----
(check 'values-case-key (lambda () (list (case (values 1 2) ((1) 'a) (else 'b)) (case (two) ((2) 'a) (else 'b)))) '(a b))
(check 'values-cond-test (lambda () (list (cond ((values #f 1) 'y) (else 'n)) (cond ((two) => list)))) '(n (1 2)))
(check 'values-when-unless (lambda () (list (when (values #f 1) 'y) (unless (values #f 1) 'y))) (list (if #f #f) 'y))

;; ---- the same in the frames of the forms' specialised steps ----
(check 'values-if-not-test
       (lambda ()
         (list (error-text (lambda () (if (not (two)) 'a))) (error-text (lambda () (if (not (two)) 'a 'b)))
               (if (not (values #f)) 'a) (unless (values #f 2) 'u) (if (values #f 2) 'a 'b)))
       '("not: too many arguments: (not 1 2)" "not: too many arguments: (not 1 2)" a u b))
(check 'values-and-later-clause
       (lambda () (let ((x 1)) (list (and x (values 1 #f) x) (and x (values #f 2) x) (and x (two) x))))
       '(#f #f 1))
(check 'values-do-body
       (lambda ()
         (list (do ((i 0 (+ i 1)) (acc '() (cons i acc))) ((= i 3) acc) (two) (values 3 4))
               (do ((i 0 (+ i 1))) ((= i 3) i) (two))))
       '((2 1 0) 3))
;; a continuation taken in such a frame resumes it as it was
(check 'values-frames-resumed
       (lambda ()
         (list (let ((r '()) (k #f) (n 0))
                 (do ((i 0 (+ i 1))) ((>= i 3) (set! n (+ n 1)) (if (< n 3) (k 0)) (list n (reverse r)))
                   (call/cc (lambda (c) (if (and (= i 1) (not k)) (set! k c))))
                   (set! r (cons i r))))
               (let ((n 0) (k #f))
                 (let ((v (if (not (call/cc (lambda (c) (set! k c) #f))) 'a 'b)))
                   (set! n (+ n 1))
                   (if (< n 3) (k (= n 2)))
                   (list v n)))))
       '((3 (0 1 2 3 4)) (b 3)))

;; ---- bodies and results of the other forms deliver them all ----
(check 'values-through-forms
       (lambda ()
         (list (when #t (two)) (cond (#t (two))) (case 1 ((1) (two))) (let* ((a 1)) (values a 2))
               (letrec ((a 1)) (values a 2)) (and 1 (two)) (or #f (two)) (with-let (curlet) (two))
               (with-baffle (two)) ((lambda* ((a 1)) (values a 2)))
               (catch #t (lambda () (two)) (lambda a 0)) (catch #t (lambda () (error 'x)) (lambda a (two)))))
       '(1 2 1 2 1 2 1 2 1 2 1 2 1 2 1 2 1 2 1 2 1 2 1 2))
(check 'values-named-loops
       (lambda () (list (let loop ((i 0)) (if (< i 2) (loop (+ i 1)) (values i 'a)))
                        (let* loop ((i 0)) (if (< i 2) (loop (+ i 1)) (values i 'b)))))
       '(2 a 2 b))
(check 'values-apply-eval
       (lambda () (list (+ (apply values '(1 2)) 10) (apply values 1 '(2 3)) (apply (lambda () (two)) ())
                        (+ 1 (eval '(values 2 3))) (eval (list 'values 4 5) (curlet))
                        (apply + (list (two))) (+ 100 (apply (lambda* ((a 1) (b 2)) (values a b)) '(:b 5)))))
       '(13 1 2 3 1 2 6 4 5 3 106))

;; ---- more bindings that refuse them ----
(check 'values-bindings
       (lambda ()
         (map error-text
              (list (lambda () (let* ((a 1) (x (values a 2))) x)) (lambda () (letrec ((x (values 1 2))) x))
                    (lambda () (letrec* ((x (values 1 2))) x)) (lambda () (let ((a (call/cc (lambda (k) (k 1 2))))) a)))))
       '("let*: can't bind x to (values 1 2)" "letrec: can't bind x to (values 1 2)"
         "letrec*: can't bind x to (values 1 2)" "let: can't bind a to (values 1 2)"))
;; a one-binding let* runs as a one-binding let once specialised, and is named so
(check 'values-let*-one-binding (lambda () (error-type (lambda () (let* ((x (two))) x)))) 'syntax-error)
(define (f1 a) a)
(define (f2 a b) (list a b))
(check 'values-closure-arguments
       (lambda () (list (f2 (two)) (error-text (lambda () (f1 (two)))) (error-type (lambda () (f2 1 (two))))))
       '((1 2) "f1: too many arguments: ((lambda (a) ...) 1 2)" wrong-number-of-args))

;; ---- C-level evaluations hand their values to the waiting frame ----
(check 'values-eval (lambda () (list (eval '(values 1 2)))) '(1 2))
(check 'values-eval-string (lambda () (+ 1 (eval-string "(values 2 3)"))) 6)
(check 'values-eval-string-list (lambda () (list 0 (eval-string "(values 1 2)") 3)) '(0 1 2 3))

;; ---- apply ----
(check 'apply-spread (lambda () (apply + 1 2 '(3 4))) 10)
(check 'apply-empty (lambda () (list (apply + '()) (apply +))) '(0 0))
(check 'apply-list (lambda () (apply list 1 '(2 3))) '(1 2 3))
(check 'apply-closure (lambda () (apply (lambda (a b) (list b a)) '(1 2))) '(2 1))
(check 'apply-closure-spread (lambda () (apply (lambda args args) 1 2 '(3))) '(1 2 3))
(check 'apply-last-list-unchanged
       (lambda () (let ((l (list 3 4))) (apply + 1 l) (apply (lambda args (set-car! args 0) args) 1 l) l))
       '(3 4))
(check 'apply-apply (lambda () (apply apply + '((1 2)))) 3)
;; apply never changes the argument list it is given, whoever holds it
(check 'apply-list-kept-apply (lambda () (let ((l (list + 1 '(2)))) (list (apply apply l) l))) (list 3 (list + 1 '(2))))
(check 'apply-list-kept-for-each
       (lambda () (let ((a (list 1 2)) (r '())) (for-each apply (list + -) (list a (list 3 4))) a))
       '(1 2))
(check 'apply-list-kept-member
       (lambda () (let ((l (list 5 6))) (list (member (lambda args #f) (list '(1 2) l) apply) l)))
       '(#f (5 6)))
(check 'apply-string (lambda () (apply "abc" '(1))) #\b)
(check 'apply-not-list-text (lambda () (error-text (lambda () (apply + 1 2))))
       "apply's last argument should be a proper list: (+ 1 2)")
(check 'apply-errors
       (lambda ()
         (map error-type
              (list (lambda () (apply car '(1 2)))
                    (lambda () (apply car '()))
                    (lambda () (apply cons 1 '()))
                    (lambda () (apply 1 '()))
                    (lambda () (apply (lambda (x) x) 1 '(2 . 3)))
                    (lambda () (apply (lambda (x) x) '(1 2))))))
       '(wrong-number-of-args wrong-number-of-args wrong-number-of-args syntax-error wrong-type-arg
         wrong-number-of-args))

;; ---- eval ----
(check 'eval (lambda () (eval '(+ 1 2))) 3)
(check 'eval-rootlet (lambda () (let ((global-x 3)) (eval 'global-x (rootlet)))) 32)
(check 'eval-curlet (lambda () (let ((global-x 3)) (eval 'global-x (curlet)))) 3)
(check 'eval-let (lambda () (eval '(* a 2) (let ((a 21)) (curlet)))) 42)
(check 'eval-same-form-twice (lambda () (let ((form (list '+ 1 2))) (list (eval form) (eval form)))) '(3 3))
(check 'eval-body-value (lambda () (+ 1 (eval '(begin 1 2)))) 3)
(check 'eval-not-let (lambda () (error-text (lambda () (eval 'x 32))))
       "eval second argument, 32, is an integer but should be a let (environment)")

;; ---- implicit indexing ----
(check 'index-list (lambda () ((list 1 2 3) 1)) 2)
(check 'index-string (lambda () ("abc" 1)) #\b)
(check 'index-nested-list (lambda () ((list (list 1 2)) 0 1)) 2)
(check 'index-nested-3 (lambda () ('(1 (2 (3 4))) 1 1 0)) 3)
(check 'index-list-string (lambda () ((list "abc") 0 2)) #\c)
(check 'index-let (lambda () ((let ((a 1)) (curlet)) 'a)) 1)
(check 'index-let-list (lambda () ((let ((a (list 1 2))) (curlet)) 'a 1)) 2)
(check 'index-list-let (lambda () ((list (let ((a 5)) (curlet))) 0 'a)) 5)
(check 'index-list-c-function (lambda () ((list car) 0 '(1 2))) 1)
(check 'index-list-closure (lambda () ((list (lambda (x) (* x 2))) 0 5)) 10)
(check 'index-list-closure-values (lambda () (list 0 ((list (lambda (x) (values x x))) 0 5) 6)) '(0 5 5 6))
;; the last of several indices applies a closure that gives several values,
;; after the first ran Scheme code (a table's equality, a let's fallback)
(define values-twice (lambda (x) (values x x)))
(define values-table
  (let ((t (make-hash-table 8 (cons (lambda (a b) (car (list (= a b) a b))) (lambda (x) 0)))))
    (hash-table-set! t 1 values-twice)
    t))
(define values-let (openlet (inlet 'let-ref-fallback (lambda (l s) (car (list values-twice l s))))))
(check 'further-indices-closure-values
       (lambda ()
         (list (list 0 (list-ref (list values-twice) 0 5) 6)
               (list 0 (hash-table-ref values-table 1 5) 6)
               (list 0 (vector-ref (vector values-let) 0 'zz 5) 6)
               (list 0 (values-let 'zz 5) 6)
               (list 0 (values-table 1 5) 6)))
       '((0 5 5 6) (0 5 5 6) (0 5 5 6) (0 5 5 6) (0 5 5 6)))
;; the last index applies a C function whose argument's method gives them
(define values-car-obj (openlet (inlet 'car (lambda (x) (values 1 2)))))
(check 'further-indices-c-function-method-values
       (lambda ()
         (list (list (vector-ref (vector car) 0 values-car-obj) 3)
               (list ((vector car) 0 values-car-obj) 3)
               (list (list-ref (list car) 0 values-car-obj) 3)
               (+ (vector-ref (vector car) 0 values-car-obj) 10)))
       '((1 2 3) (1 2 3) (1 2 3) 13))
(check 'index-list-ref-further (lambda () (list-ref (list (list 1 (list 2 3))) 0 1 1)) 3)
(check 'index-cant-take-text (lambda () (error-text (lambda () ((list 1 2) 0 1))))
       "((1 2) 0 1) becomes (1 1), but 1 can't take arguments")
(check 'index-errors
       (lambda ()
         (map error-type
              (list (lambda () ("abc" 1 2))
                    (lambda () ((list "abc") 0 1 2))
                    (lambda () ("abc" 'a))
                    (lambda () ((list "abc") 0 'a))
                    (lambda () ("abc" 5))
                    (lambda () ((list 1 2) 5))
                    (lambda () ((list 1) 'a))
                    (lambda () ((list 1 2) 0 1)))))
       '(wrong-number-of-args wrong-number-of-args wrong-type-arg wrong-type-arg out-of-range out-of-range
         wrong-type-arg syntax-error))

(finish)
