;; Call sites of closures* (lambda*, define*) whose arguments are all
;; computed without the evaluator: one, two, three and more arguments,
;; keywords, defaults, :allow-other-keys and rest parameters. Each case runs
;; at top level and as the body of a function called twice, so the shape a
;; call gets when its function is made must give the general path's value
;; and error. A callee rebound between runs must be called as itself.

(load "lib/check.scm")

(define* (s1 a) a)
(define* (s3 a (b 2) (c 'x)) (list a b c))
(define* (sk (a 1) (b (+ a 1))) (list a b))
(define* (sr a :rest r) (list a r))
(define* (sd a . r) (list a r))
(define* (so a :allow-other-keys) a)
(define* (s4 a b c (d 4)) (list a b c d))
(define x1 1)
(define kb :b)

(check 'one-argument
       (lambda () (list (s1 x1) (s1 (+ x1 1)) (s3 x1) (s3 (+ x1 1)) (sk x1) (sr x1) (sd x1) (so x1)))
       '(1 2 (1 2 x) (2 2 x) (1 2) (1 ()) (1 ()) 1))
(check 'two-arguments
       (lambda () (list (s1 :a x1) (s3 x1 5) (s3 :b 3) (s3 :c x1) (sk :b 10) (sk x1 x1) (sr x1 2) (sd x1 2) (so x1 :zz 1)))
       '(1 (1 5 x) (#f 3 x) (#f 2 1) (1 10) (1 1) (1 (2)) (1 (2)) 1))
(check 'three-arguments
       (lambda () (list (s3 x1 2 3) (s3 x1 :c 3) (s3 :c x1 2) (sr x1 2 3) (sd x1 2 3) (so x1 :q 3) (s4 x1 2 3)))
       '((1 2 3) (1 2 3) (#f 2 1) (1 (2 3)) (1 (2 3)) 1 (1 2 3 4)))
(check 'many-arguments
       (lambda () (list (s4 x1 2 3 5) (s4 x1 2 3 :d 9) (sr x1 2 3 4 5) (so x1 :p 1 :q 2) (s3 :c 3 :a x1 :b 2)))
       '((1 2 3 5) (1 2 3 9) (1 (2 3 4 5)) 1 (1 2 3)))
(check 'keyword-values
       (lambda () (list (error-message (lambda () (s1 kb))) (s3 kb x1) (error-message (lambda () (s3 x1 kb)))))
       '((wrong-type-arg "s1: keyword argument's value is missing: (:b) in (:b)") (#f 1 x)
         (wrong-type-arg "s3: keyword argument's value is missing: (:b) in (1 :b)")))

(check 'argument-errors
       (lambda ()
         (list (error-message (lambda () (s1 x1 2)))
               (error-message (lambda () (s3 :zz x1)))
               (error-message (lambda () (s3 x1 :b)))
               (error-message (lambda () (s3 x1 2 3 4)))
               (error-message (lambda () (sr x1 :r 2)))
               (error-message (lambda () (s3 :a x1 :a 2)))
               (error-message (lambda () (so x1 :p)))))
       '((wrong-number-of-args "too many arguments: ((lambda* (a) ...) 1 2)")
         (wrong-type-arg "s3: unknown key: (:zz 1) in (:zz 1)")
         (wrong-type-arg "s3: keyword argument's value is missing: (:b) in (1 :b)")
         (wrong-number-of-args "too many arguments: ((lambda* (a (b 2) (c 'x)) ...) 1 2 3 4)")
         (wrong-type-arg "can't set rest argument r to 2 via keyword")
         (wrong-type-arg "parameter set twice, a in (:a 1 :a 2)")
         (wrong-type-arg "so: not a key/value pair: (:p)")))
(check 'argument-error-types-with-computed-arguments
       (lambda ()
         (list (error-type (lambda () (s1 (+ x1 1) (+ x1 2))))
               (error-type (lambda () (s3 (car (list :zz)) x1)))))
       '(wrong-number-of-args wrong-type-arg))

;; the setting that lets a keyword pass as an ordinary value
(check 'accept-all-keyword-arguments
       (lambda ()
         (let ((old (*zv* 'accept-all-keyword-arguments)))
           (set! (*zv* 'accept-all-keyword-arguments) #t)
           (let ((r (list (s1 :b) (s3 x1 :b) (s3 :zz x1))))
             (set! (*zv* 'accept-all-keyword-arguments) old)
             r)))
       '(:b (1 :b x) (:zz 1 x)))

;; ---- a callee rebound between runs ----
;; Its new parameters take their defaults, never the values of an earlier call;
;; a callee that is no longer a closure* is called as what it is now.
(define* (rb a) (list a))
(check 'callee-gains-parameters
       (lambda ()
         (let* ((one (rb x1))
                (two (begin (set! rb (lambda* (a (b 'dflt) (c 'three)) (list a b c))) (rb x1)))
                (three (rb (+ x1 1))))
           (set! rb (lambda* (a) (list a)))
           (list one two three)))
       '((1) (1 dflt three) (2 dflt three)))
(define* (rk (a 0)) a)
(check 'keyword-callee-changes
       (lambda ()
         (let* ((one (rk :a x1))
                (two (begin (set! rk (lambda* (b (a 5)) (list b a))) (rk :a x1)))
                (three (begin (set! rk (lambda (x y) (list 'plain x y))) (rk :a x1)))
                (four (begin (set! rk (vector 'v0 'v1)) (error-type (lambda () (rk :a x1))))))
           (set! rk (lambda* ((a 0)) a))
           (list one two three four)))
       '(1 (#f 1) (plain :a 1) wrong-type-arg))

(finish)
