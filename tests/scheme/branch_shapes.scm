;; if, when, unless, and, or, cond and case over tests and branches of every
;; shape: a variable, a constant, a type test, a one-variable call, and/or
;; tests computed in place or needing the evaluator, (not t) forms, branches
;; computed in place or evaluated. Each table runs its forms over several
;; values of x, so the first call checks each form and the later calls run
;; the operation it stored; the oracle evaluates a fresh copy of each form
;; once per value, which takes the general path every time.

(load "lib/check.scm")

(define (g v) v) ; a closure: a call of it needs the evaluator
(define inputs (list '(1) '(#f) '() 5 #f (list 'a 2)))

;; the form's value for x, by the general path
(define (oracle form x)
  (catch #t
         (lambda () (eval (check-copy-code form) (inlet 'x x 'g g)))
         (lambda (type info) (list 'error type (apply format #f info)))))

;; (check-forms name form ...): every form over every input, against the
;; oracle. Each form is the body of a defined function, which the optimizer
;; walks when it is made; an error is caught outside it, as (error type message).
(define-macro (check-forms name . forms)
  (let ((names (let loop ((i (length forms)) (l '()))
                 (if (= i 0) l (loop (- i 1) (cons (string->symbol (format #f "form-~D" i)) l))))))
    `(check ',name
            (lambda ()
              ,@(map (lambda (n f) `(define (,n x) ,f)) names forms)
              (map (lambda (x)
                     (map (lambda (f) (catch #t (lambda () (f x)) (lambda (type info) (list 'error type (apply format #f info)))))
                          (list ,@names)))
                   inputs))
            (map (lambda (x) (map (lambda (f) (oracle f x)) ',forms)) inputs))))

;; each branch shape (one branch, two, unless, not-forms, branches computed
;; in place or evaluated, constants) over a test T
(define-macro (check-if-shapes name test)
  `(check-forms ,name
                (if ,test (g 1))
                (if ,test (g 1) (g 2))
                (unless ,test (g 1))
                (if (not ,test) (g 1))
                (if (not ,test) (g 1) (g 2))
                (if ,test 1)
                (if ,test 1 2)
                (if ,test 'yes 'no)
                (if ,test (list 1) (list 2))
                (if ,test 1 (g 2))
                (if ,test (g 1) 2)
                (if (not ,test) 1)
                (if (not ,test) 1 2)
                (if (not ,test) (list 1) (g 2))
                (when ,test (g 1))
                (when ,test (g 1) (g 3))
                (unless ,test (g 1) (g 3))))

(check-if-shapes if-variable x)
(check-if-shapes if-type-test (pair? x))
(check-if-shapes if-other-type-test (symbol? x))
(check-if-shapes if-one-variable-call (list? x))
(check-if-shapes if-and2 (and (pair? x) (car x)))
(check-if-shapes if-and3 (and x (pair? x) (car x)))
(check-if-shapes if-or2 (or (null? x) (not (list? x))))
(check-if-shapes if-evaluated (g x))
(check-if-shapes if-and-evaluated (and (pair? x) (g (car x))))
(check-if-shapes if-or-evaluated (or (null? x) (g x)))
(check-if-shapes if-nested-if (if (pair? x) (car x) x))
(check-if-shapes if-constant-call (list 1))
(check-if-shapes if-comparison (and (pair? x) (eqv? (car x) 1)))
(check-if-shapes if-not-not (not (not x)))

;; the values the oracle gives for the plainest cases, by hand
(define (shapes x)
  (list (if x 1) (if x 1 2) (unless x 1) (if (not x) 1 2) (if '() 1 2) (if #f #f)
        (when x 1 2) (unless x 1 2) (if (pair? x) 'p 'n)))
(check 'if-by-hand
       (lambda () (list (shapes 0) (shapes #f) (shapes '(1)) (shapes 0)))
       (let ((u (if #f #f)))
         (list (list 1 1 u 2 1 u 2 u 'n) (list u 2 1 1 1 u u 2 'n)
               (list 1 1 u 2 1 u 2 u 'p) (list 1 1 u 2 1 u 2 u 'n))))

;; and / or of every shape
(check-forms and-or-shapes
             (and x (pair? x))
             (and (pair? x) (car x))
             (and (pair? x) (g (car x)))
             (and x (pair? x) (car x))
             (and (g x) (pair? x) (car x))
             (and x (g x) (pair? x))
             (and x (list? x) (g x))
             (and x (list? x) (g x) (pair? x))
             (and (pair? x) (list? x) (null? (cdr x)) (car x))
             (or x (pair? x))
             (or (null? x) (g x))
             (or (pair? x) (symbol? x))
             (or (pair? x) (null? x))
             (or (g x) (null? x) 3)
             (or (null? x) (pair? x) (integer? x) 'other)
             (or (null? x) (integer? x) (pair? x))
             (or (list? x) (integer? x))
             (and (list? x) (pair? x))
             (or (not x) (and (pair? x) (car x)))
             (or (not x) (and (pair? x) (list? x) (car x))))

;; cond of every shape
(check-forms cond-shapes
             (cond ((pair? x) (car x)) ((null? x) 'nil) (else 'other))
             (cond ((pair? x) (car x)) (else 'other))
             (cond ((pair? x) (g (car x))) (#t (g 'other)))
             (cond ((pair? x) 1) ((null? x) 2) (else (g 3)))
             (cond ((pair? x) 1) ((null? x) 2))
             (cond ((pair? x) (g 1) (car x)) ((null? x) 2 (g 3)))
             (cond ((g x) => (lambda (v) (list v))) (else 'no))
             (cond ((pair? x) => car) (else 'no))
             (cond ((and (pair? x) (car x)) => (lambda (v) (+ v 1))))
             (cond ((g x)) (else 'no))
             (cond ((pair? x) (list 1) (list 2)) ((g x) 3) (else 4)))

;; case over each key class
(check-forms case-shapes
             (case x ((5) 'five) ((6 7) 'six) (else 'other))
             (case x ((5) 'five) ((6) 'six))
             (case x ((#f) 'false) ((()) 'nil) (else 'other))
             (case (g x) ((5) (g 'five)) (else (g 'other)))
             (case (and (pair? x) (car x)) ((1) 'one) ((#f) 'false) (else 'other))
             (case (and (pair? x) (car x)) ((a) 'a) ((b c) 'bc) (else 'other))
             (case (and (pair? x) (car x)) ((a) 'a 'again) ((b) 'b))
             (case (and (pair? x) (car x)) ((1 a #\a) 'mixed) (else 'other))
             (case x ((5) => (lambda (n) (* n 2))) (else 'other))
             (case x ((5)) (else => list))
             (case (and (pair? x) (car x)) ((1.5 2/3) 'real) ((1) 'one) (else 'other))
             (case (if (integer? x) (* x 1.0) x) ((5) 'int) (else 'other)))

;; case, by hand
(define (case-keys k)
  (list (case k ((1) 'a) ((2 3) 'b) (else 'c))
        (case k ((x y) 1) (else 2))
        (case k ((#\a) => char->integer) (else #f))
        (case k ((1)) (else 'e))
        (case k ((1) 'a))))
(check 'case-by-hand
       (lambda () (map case-keys (list 2 7 'x #\a 1 2.0)))
       (let ((u (if #f #f)))
         (list (list 'b 2 #f 'e u) (list 'c 2 #f 'e u) (list 'c 1 #f 'e u)
               (list 'c 2 97 'e u) (list 'a 2 #f 1 'a) (list 'c 2 #f 'e u))))

;; branches in tail position: iterations through each shape with a stack
;; far smaller than a frame per iteration would need; a million through if,
;; run once (by a thunk that takes any arguments) to keep the stress builds quick
(define default-max-stack-size (*zv* 'max-stack-size))
(set! (*zv* 'max-stack-size) 100000)
(define (count-if n) (if (= n 0) 'done (count-if (- n 1))))
(define (count-not n) (if (not (> n 0)) 'done (count-not (- n 1))))
(define (count-when n) (when (> n 0) (count-when (- n 1))))
(define (count-unless n) (unless (= n 0) (count-unless (- n 1))))
(define (count-and n) (and (> n -1) (or (= n 0) (count-and (- n 1)))))
(define (count-and-pair l) (and (pair? l) (or (null? (cdr l)) (count-and-pair (cdr l)))))
(define (count-cond n) (cond ((= n 0) 'done) ((< n 0) 'below) (else (count-cond (- n 1)))))
(define (count-case n) (case (modulo n 2) ((0) (if (= n 0) 'done (count-case (- n 1)))) (else (count-case (- n 1)))))
(define (count-evaluated n) (if (g (> n 0)) (count-evaluated (- n 1)) 'done))
(check 'tail-position
       (lambda ()
         (list (count-if 30000) (count-not 30000) (count-when 30000) (count-unless 30000)
               (count-and 30000) (count-and-pair (make-list 30000 1)) (count-cond 30000)
               (count-case 30000) (count-evaluated 30000)))
       (list 'done 'done (if #f #f) (if #f #f) #t #t 'done 'done 'done))
(check 'tail-position-million (lambda args (count-if 1000000)) 'done)
(set! (*zv* 'max-stack-size) default-max-stack-size)

;; errors from tests and branches: the general path's type and message
(check-forms errors
             (if (car x) 1 2)
             (if (pair? x) (car (cdr x)) (car x))
             (when (not (car x)) 1 2)
             (and (pair? x) (+ (car x) 1))
             (or (null? x) (vector-ref x 0))
             (cond ((car x) 1) (else 2))
             (case (car x) ((1) 'one) (else (cadr x))))
(check 'error-messages
       (lambda ()
         (list (error-message (lambda () (if (car 5) 1 2)))
               (error-message (lambda () (let ((x 5)) (if (pair? x) 1 (car x)))))
               (error-message (lambda () (let ((x '(a))) (and (pair? x) (+ (car x) 1)))))))
       (list (error-message (lambda () (car 5)))
             (error-message (lambda () (car 5)))
             (error-message (lambda () (+ 'a 1)))))

;; type tests of an open object: its method of the predicate answers, as
;; the predicate itself would ask it (last: binding pair? in a let turns the
;; type-test shortcuts off from here on)
(set! inputs (list (openlet (inlet 'string? (lambda (x) #t))) (openlet (inlet 'pair? (lambda (x) 'yes))) "s" 5))
(check-forms type-tests-with-methods
             (if (string? x) 'str 'other)
             (if (string? x) (g 'str) (g 'other))
             (if (not (string? x)) (g 'other) (g 'str))
             (if (pair? x) (g 'pair))
             (or (pair? x) (string? x))
             (or (string? x) (pair? x))
             (and (pair? x) (string? x))
             (or (symbol? x) (pair? x))
             (or (pair? x) (symbol? x))
             (if (pair? x) (g 'pair) (g 'other))
             (if (not (pair? x)) (g 'other) (g 'pair))
             (when (pair? x) (g 1) (g 2))
             (cond ((string? x) 'str) (else 'other)))
(set! inputs (list '(1) '(#f) '() 5 #f (list 'a 2)))

(finish)
