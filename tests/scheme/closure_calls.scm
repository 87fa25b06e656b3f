;; Calls of closures by argument shape, callees that change after their
;; sites were classified, sites whose callee is first known when they run,
;; lists given to rest parameters, and safe closures reached again while a
;; call of them runs. Each case runs three ways (check.scm), so classified
;; call sites give the values and errors of the general path.

(load "lib/check.scm")

;; ---- a callee redefined, or replaced by what is not a closure ----
(define (sq x) (* x x))
(define (use y) (sq y))
(check 'use-first (lambda () (use 3)) 9)
(define (sq x) (+ x 100))
(check 'use-redefined (lambda () (use 3)) 103)
(set! sq abs)
(check 'use-c-function (lambda () (use -3)) 3)
(set! sq (vector 10 20 30))
(check 'use-vector (lambda () (use 1)) 20)
(set! sq 5)
(check 'use-integer (lambda () (error-message (lambda () (use 1))))
       '(syntax-error "attempt to apply an integer 5 to (1) in (sq y)?"))

;; a callee defined after the function that calls it
(define (fwd) (later))
(define (later) 42)
(check 'defined-later (lambda () (list (fwd) (fwd))) '(42 42))
(define (fwd-a x) (later-a (+ x 1)))
(define (fwd-n x) (later-n x x (car (list x)) x))
(define (later-a y) (* y 2))
(define (later-n a b c d) (list a b c d))
(check 'defined-later-with-arguments (lambda () (list (fwd-a 1) (fwd-n 5) (fwd-a 2) (fwd-n 6)))
       '(4 (5 5 5 5) 6 (6 6 6 6)))

;; ---- one table of shapes: safe and not, one form and several ----
(define hits 0)
(define (note!) (set! hits (+ hits 1)))
(define (t0) 'zero)
(define (t0m) (+ 1 2) 'zero-m)
(define (t0u) (note!) 'zero-u)
(define (s1 a) (+ a 1))
(define (s1m a) (+ a 0) (* a 2))
(define (u1 a) (note!) (- a 1))
(define (s2 a b) (list a b))
(define (s2m a b) (car (list a)) (cons a b))
(define (u2 a b) (note!) (list b a))
(define (s3 a b c) (list a b c))
(define (u3 a b c) (note!) (list c b a))
(define (s4 a b c d) (list a b c d))
(define (u4 a b c d) (note!) (list d c b a))
(define (s5 a b c d e) (list a b c d e))
(define (u5 a b c d e) (note!) (list e d c b a))
(define (r0 . xs) xs)
(define (r1 a . xs) (cons a xs))
(define (ru . xs) (note!) xs)

(check 'shapes
       (lambda ()
         (let ((x 5) (y 7) (l '(1 2)))
           (list (t0) (t0m) (t0u)
                 (s1 x) (s1 3) (s1 (car l)) (s1 (u1 x)) (s1m x) (s1m (car l)) (s1m (u1 y))
                 (u1 x) (u1 3) (u1 (car l)) (u1 (s1 x))
                 (s2 x y) (s2 x 10) (s2 10 x) (s2 (car l) (cadr l)) (s2 (u1 x) y) (s2 x (u1 y)) (s2 (u1 x) (u1 y))
                 (s2m x y) (s2m x 'q) (s2m (car l) y)
                 (u2 x y) (u2 x 10) (u2 (car l) y) (u2 (u1 x) y) (u2 x (u1 y)) (u2 (u1 x) (u1 y))
                 (s3 x y x) (s3 x (car l) y) (s3 (car l) x y) (s3 (car l) (cadr l) 9) (s3 x y (u1 x)) (s3 (u1 x) y x)
                 (u3 x y x) (u3 x (car l) y) (u3 (car l) x y) (u3 x y (car l)) (u3 (car l) y (cadr l)) (u3 x (u1 y) x)
                 (s4 x y x y) (s4 1 (car l) x 2) (s4 (u1 x) y x y)
                 (u4 x y x y) (u4 1 (car l) x 2) (u4 x y (u1 x) y)
                 (s5 x y x y x) (s5 1 2 3 (car l) x) (s5 1 2 3 4 (u1 x))
                 (u5 x y x y x) (u5 1 2 3 (car l) x) (u5 (u1 x) 2 3 4 5)
                 (r0) (r0 x) (r0 x y) (r0 1 (car l) 3) (r0 (u1 x) y)
                 (r1 x) (r1 x y (car l)) (r1 (u1 x) y)
                 (ru) (ru x y) (ru (car l)))))
       '(zero zero-m zero-u
         6 4 2 5 10 2 12
         4 2 0 5
         (5 7) (5 10) (10 5) (1 2) (4 7) (5 6) (4 6)
         (5 . 7) (5 . q) (1 . 7)
         (7 5) (10 5) (7 1) (7 4) (6 5) (6 4)
         (5 7 5) (5 1 7) (1 5 7) (1 2 9) (5 7 4) (4 7 5)
         (5 7 5) (7 1 5) (7 5 1) (1 7 5) (2 7 1) (5 6 5)
         (5 7 5 7) (1 1 5 2) (4 7 5 7)
         (7 5 7 5) (2 5 1 1) (7 4 7 5)
         (5 7 5 7 5) (1 2 3 1 5) (1 2 3 4 4)
         (5 7 5 7 5) (5 1 3 2 1) (5 4 3 2 4)
         () (5) (5 7) (1 1 3) (4 7)
         (5) (5 7 1) (4 7)
         () (5 7) (1)))

(check 'shape-arity-errors
       (lambda ()
         (let ((x 5))
           (map error-message
                (list (lambda () (t0 x)) (lambda () (s1)) (lambda () (s1 x x)) (lambda () (u1 x (car (list x))))
                      (lambda () (s2 x)) (lambda () (u2 x x x)) (lambda () (s3 x x)) (lambda () (u3 x x x x))
                      (lambda () (s4 x x x (u1 x) x)) (lambda () (u5 x x x x)) (lambda () (r1))))))
       '((wrong-number-of-args "t0: too many arguments: ((lambda () ...) 5)")
         (wrong-number-of-args "s1: not enough arguments: ((lambda (a) ...))")
         (wrong-number-of-args "s1: too many arguments: ((lambda (a) ...) 5 5)")
         (wrong-number-of-args "u1: too many arguments: ((lambda (a) ...) 5 5)")
         (wrong-number-of-args "s2: not enough arguments: ((lambda (a b) ...) 5)")
         (wrong-number-of-args "u2: too many arguments: ((lambda (a b) ...) 5 5 5)")
         (wrong-number-of-args "s3: not enough arguments: ((lambda (a b c) ...) 5 5)")
         (wrong-number-of-args "u3: too many arguments: ((lambda (a b c) ...) 5 5 5 5)")
         (wrong-number-of-args "s4: too many arguments: ((lambda (a b c d) ...) 5 5 5 4 5)")
         (wrong-number-of-args "u5: not enough arguments: ((lambda (a b c d e) ...) 5 5 5 5)")
         (wrong-number-of-args "r1: not enough arguments: ((lambda (a . xs) ...))")))

;; arguments in order, an error in a later one after an earlier one ran
(check 'argument-errors
       (lambda ()
         (let ((x 5))
           (map error-message
                (list (lambda () (s2 (car x) (cdr x))) (lambda () (u3 x (vector-ref x 0) nowhere))
                      (lambda () (u2 (u1 x) (car x)))))))
       '((wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "vector-ref first argument, 5, is an integer but should be a vector")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")))

;; several values at an argument add arguments, as on the general path
(check 'values-at-arguments
       (lambda ()
         (list (s4 1 2 (values 3 4)) (s4 (values 1 2) 3 4) (u4 1 (values 2 3) (car (list 4)))
               (error-message (lambda () (s3 1 2 (values 3 4))))
               (error-message (lambda () (u3 (values 1 2) 3 4)))
               (r0 (values 1 2) 3) (s1 (values 9))))
       '((1 2 3 4) (1 2 3 4) (4 3 2 1)
         (wrong-number-of-args "s3: too many arguments: ((lambda (a b c) ...) 1 2 3 4)")
         (wrong-number-of-args "u3: too many arguments: ((lambda (a b c) ...) 1 2 3 4)")
         (1 2 3) 10))

;; a classified call whose code gains an argument afterwards
(define (k-one a) (+ a 1))
(define (call-k-one) (k-one 1))
(check 'call-gains-an-argument
       (lambda ()
         (let ((form (caddr (procedure-source call-k-one))))
           (set-cdr! (cdr form) ())
           (let ((a (call-k-one)))
             (set-cdr! (cdr form) (list 2))
             (list a (error-message call-k-one)))))
       '(2 (wrong-number-of-args "k-one: too many arguments: ((lambda (a) ...) 1 2)")))

;; deep recursion through calls of closures
(define (deep n) (if (= n 0) 0 (+ 1 (deep (- n 1)))))
(check 'deep-recursion (lambda () (deep 100000)) 100000)
;; and calls in tail position run in constant space
(define (ev? n) (if (= n 0) #t (od? (- n 1))))
(define (od? n) (if (= n 0) #f (ev? (- n 1))))
(check 'tail-calls (lambda () (list (ev? 300000) (od? 7))) '(#t #t))

;; ---- rest parameters get lists of their own ----
(define (lst . xs) xs)
(define (two) (list (lst 1) (lst 2)))
(define (two-2) (list (lst 1 2) (lst 3 4)))
(check 'rest-lists-are-fresh
       (lambda ()
         (let* ((a (two)) (b (two-2)))
           (set-car! (car a) 'changed)
           (set-car! (car b) 'changed)
           (list a b (two) (two-2))))
       '(((changed) (2)) ((changed 2) (3 4)) ((1) (2)) ((1 2) (3 4))))

;; ---- a callee that changes under a site that keeps its operation ----
(check 'thunk-site-callee-takes-a-parameter
       (lambda ()
         (let ((th-c1 (lambda () 1)))
           (define (call-th) (th-c1))
           (let ((a (call-th)))
             (set! th-c1 (lambda (x) x))
             (list a (error-message call-th)))))
       '(1 (wrong-number-of-args "th-c1: not enough arguments: ((lambda (x) ...))")))

(check 'one-form-site-callee-gains-forms
       (lambda ()
         (let ((seen #f) (of-c1 (lambda (x) (+ x 1))))
           (define (call-of y) (of-c1 y))
           (let ((a (call-of 1)))
             (set! of-c1 (lambda (x) (set! seen x) (+ x 2)))
             (let ((b (call-of 5)))
               (set! of-c1 (lambda (x) (+ x 3)))
               (list a b seen (call-of 1))))))
       '(2 7 5 4))

;; an immutable closure in a binding that is not: a site sees its replacement
(check 'immutable-closure-replaced
       (lambda ()
         (let ((f (immutable! (lambda () 1))) (f2 (immutable! (lambda (x) 1))))
           (define (g) (f))
           (define (g2) (f2 0))
           (let ((a (list (g) (g2))))
             (set! f (lambda () 2))
             (set! f2 (lambda (x) 2))
             (list a (g) (g2)))))
       '((1 1) 2 2))

;; each way of giving a name another value or binding is seen by a site
;; whose head had one binding when it was classified
(check 'rebinding-is-seen
       (lambda ()
         (let ((hd-c1 (lambda (x) (+ x 1))))
           (define (call-hd y) (hd-c1 y))
           (define here (curlet))
           (list (call-hd 1)
                 (let-temporarily ((hd-c1 (lambda (x) (* x 10)))) (call-hd 1))
                 (call-hd 1)
                 (begin (let-set! here 'hd-c1 (lambda (x) (* x 100))) (call-hd 1))
                 (begin (varlet here 'hd-c1 (lambda (x) (* x 1000))) (call-hd 1))
                 (begin (set! hd-c1 (lambda (x) (- x))) (call-hd 1)))))
       '(2 10 2 100 1000 -1))

(define (g1 x) (+ x 1))
(define (call-g1 y) (g1 y))
(check 'a-local-definition-does-not-capture-the-site
       (lambda () (list (call-g1 1) (let () (define (g1 x) (- x 1)) (list (g1 1) (call-g1 1))) (call-g1 1)))
       '(2 (0 2) 2))

;; ---- a safe closure reached again while a call of it runs ----
(define reentered #f)
(define (sf x o) (list x (car o) x))
(define reent-o
  (openlet (inlet 'car (lambda (self)
                         (if reentered
                             'inner
                             (begin (set! reentered #t) (car (cdr (sf 100 self)))))))))
(check 'reached-again-through-a-method
       (lambda () (set! reentered #f) (let ((x 5)) (sf x reent-o)))
       '(5 inner 5))

(define (sg x y) (+ x (apply + (map (lambda (i) (sg-helper i)) y)) x))
(define (sg-helper i) (if (> i 0) (sg 0 (list (- i 1))) 0))
(check 'reached-again-through-map
       (lambda () (list (sg 1 '(2)) (sg 10 '(1 1))))
       '(2 20))

(finish)
