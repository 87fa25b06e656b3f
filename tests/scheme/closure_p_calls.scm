;; Calls of closures with arguments that only the evaluator computes (calls
;; of other closures and the like): one or two arguments by their shape,
;; three or four of any kind; a lambda written as the first argument; and
;; safe closures whose body is one C call. Each case runs three ways
;; (check.scm), so the classified sites give the general path's values,
;; errors and argument order.

(load "lib/check.scm")

(define trail '())
(define (note! x) (set! trail (cons x trail)) x)
;; p: a closure call, never computed without the evaluator
(define (p x) (note! x))
(define (bad x) (error 'bad-argument "bad ~A" x))
;; a wrong count as (type parameters arguments): the name in the message
;; of a closure bound to no name of its own is whatever form ran last
(define (arity-of thunk)
  (catch #t (lambda () (thunk) 'no-error)
    (lambda (type info)
      (list type (caddr info) (map (lambda (a) (if (procedure? a) 'procedure a)) (cadddr info))))))

(define (s1 a) (list a))
(define (s1f a) (+ a 100))
(define (u1 a) (call/cc (lambda (k) (list 'u a))))
(define (s2 a b) (list a b))
(define (s2m a b) (car (list a)) (list b a))
(define (u2 a b) (call/cc (lambda (k) (list 'u a b))))
(define (s3 a b c) (list a b c))
(define (u3 a b c) (call/cc (lambda (k) (list 'u a b c))))
(define (s4 a b c d) (list a b c d))
(define (u4 a b c d) (call/cc (lambda (k) (list 'u a b c d))))

;; ---- the shapes, and the order their arguments are computed in ----
(check 'shapes
       (lambda ()
         (set! trail '())
         (let ((x 5) (l '(1 2)))
           (list (s1 (p x)) (s1f (p 1)) (u1 (p x))
                 (s2 (car l) (p x)) (s2 (p x) (cadr l)) (s2 (p 1) (p 2)) (s2m (p 1) x)
                 (u2 x (p 2)) (u2 (p 1) 9) (u2 (p 3) (p 4))
                 (s3 (p 1) 2 3) (s3 1 (p 2) x) (s3 x (car l) (p 3)) (s3 (p 1) (p 2) (p 3))
                 (u3 (p 1) x (p 3)) (u3 x (p 2) (car l))
                 (s4 (p 1) 2 3 4) (s4 1 (p 2) (p 3) x) (s4 1 2 3 (p 4))
                 (u4 (p 1) (p 2) x (car l)) (u4 x x x (p 4))
                 (reverse trail))))
       '((5) 101 (u 5)
         (1 5) (5 2) (1 2) (5 1)
         (u 5 2) (u 1 9) (u 3 4)
         (1 2 3) (1 2 5) (5 1 3) (1 2 3)
         (u 1 5 3) (u 5 2 1)
         (1 2 3 4) (1 2 3 5) (1 2 3 4)
         (u 1 2 5 1) (u 5 5 5 4)
         (5 1 5 5 5 1 2 1 2 1 3 4 1 2 3 1 2 3 1 3 2 1 2 3 4 1 2 4)))

;; ---- several values from an argument are spliced into the call ----
(define (two x) (values x (+ x 1)))
(define (none) (values))
(check 'values-spliced
       (lambda ()
         (list (s2 (two 1)) (u2 (two 1)) (s2 (values 7) (p 8))
               (s3 (two 1) 3) (s3 1 (two 2)) (u3 (two 1) (p 3)) (s3 (p 1) (two 2))
               (s4 (two 1) (two 3)) (u4 (p 1) 2 (two 3)) (s4 1 (two 2) (p 4)) (u4 (values 1 2 3 4))
               (s4 1 2 (values 3 4)) (s4 (values 1 2) 3 4) (s3 (values 1 2 3))))
       '((1 2) (u 1 2) (7 8)
         (1 2 3) (1 2 3) (u 1 2 3) (1 2 3)
         (1 2 3 4) (u 1 2 3 4) (1 2 3 4) (u 1 2 3 4)
         (1 2 3 4) (1 2 3 4) (1 2 3)))

(check 'values-spliced-counts-wrong
       (lambda ()
         (map error-message
              (list (lambda () (s1 (two 1))) (lambda () (s2 (two 1) (p 3))) (lambda () (u2 (p 0) (two 1)))
                    (lambda () (s2 (two 1) 3)) (lambda () (s3 (two 1) (p 3) 4)) (lambda () (u4 1 (two 2) 4 (p 5)))
                    (lambda () (s3 1 2 (two 3))) (lambda () (s2 (none) (p 1) 2)))))
       '((wrong-number-of-args "s1: too many arguments: ((lambda (a) ...) 1 2)")
         (wrong-number-of-args "s2: too many arguments: ((lambda (a b) ...) 1 2 3)")
         (wrong-number-of-args "u2: too many arguments: ((lambda (a b) ...) 0 1 2)")
         (wrong-number-of-args "s2: too many arguments: ((lambda (a b) ...) 1 2 3)")
         (wrong-number-of-args "s3: too many arguments: ((lambda (a b c) ...) 1 2 3 4)")
         (wrong-number-of-args "u4: too many arguments: ((lambda (a b c d) ...) 1 2 3 4 5)")
         (wrong-number-of-args "s3: too many arguments: ((lambda (a b c) ...) 1 2 3 4)")
         (wrong-number-of-args "s2: too many arguments: ((lambda (a b) ...) #<unspecified> 1 2)")))

;; ---- errors: the first argument that fails, left to right ----
(check 'argument-errors
       (lambda ()
         (set! trail '())
         (let ((x 5))
           (list (map error-message
                      (list (lambda () (s2 (bad 1) (car x))) (lambda () (s2 (car x) (bad 2)))
                            (lambda () (u2 (bad 1) (bad 2))) (lambda () (s2 (p 'ran) (car x)))
                            (lambda () (s3 (car x) (bad 2) 3)) (lambda () (u3 (bad 1) (car x) 3))
                            (lambda () (s4 1 (p 'ran) (bad 3) (car x))) (lambda () (u1 (bad 1)))))
                 (reverse trail))))
       '(((bad-argument "bad 1")
          (wrong-type-arg "car argument, 5, is an integer but should be a pair")
          (bad-argument "bad 1")
          (wrong-type-arg "car argument, 5, is an integer but should be a pair")
          (wrong-type-arg "car argument, 5, is an integer but should be a pair")
          (bad-argument "bad 1")
          (bad-argument "bad 3")
          (bad-argument "bad 1"))
         (ran ran)))

;; ---- a callee rebound to a closure of another count, or to no closure ----
(define (re2 a b) (list a b))
(define (call-re2 x) (re2 (p x) x))
(define (re3 a b c) (list a b c))
(define (call-re3 x) (re3 (p x) x x))
(check 'rebound-callee
       (lambda ()
         (let ((a (list (call-re2 1) (call-re3 1))))
           (set! re2 (lambda (a b c) (list c b a)))
           (set! re3 (lambda (a b) (list b a)))
           (let ((b (list (arity-of (lambda () (call-re2 2))) (arity-of (lambda () (call-re3 2))))))
             (set! re2 (lambda (a b) (+ a b)))
             (set! re3 vector)
             (let ((c (list (call-re2 3) (call-re3 3))))
               (set! re2 (lambda (a b) (list a b)))
               (set! re3 (lambda (a b c) (list a b c)))
               (list a b c)))))
       '(((1 1) (1 1 1))
         ((wrong-number-of-args (a b c) (2 2)) (wrong-number-of-args (a b) (2 2 2)))
         (6 #(3 3 3))))

;; ---- deep non-tail recursion through an evaluated argument ----
(define (deep-p n) (if (= n 0) 0 (s1f (deep-p (- n 1)))))
(define (deep-ap n) (if (= n 0) '() (cons n (cadr (s2 n (deep-ap (- n 1)))))))
(define (deep-3p n) (if (= n 0) 0 (+ 1 (car (s3 (deep-3p (- n 1)) n n)))))
(check 'deep-recursion
       (lambda () (list (deep-p 100000) (length (deep-ap 100000)) (deep-3p 100000)))
       '(10000000 100000 100000))

;; each call of a closure that keeps its let gets a let of its own
(define (keep3 a b c) (lambda () (list a b c)))
(define (keep4 a b c d) (lambda () (list a b c d)))
(check 'kept-lets
       (lambda ()
         (let loop ((i 0) (kept '()))
           (if (= i 3)
               (map (lambda (f) (f)) kept)
               (loop (+ i 1) (cons (keep3 (p i) (list i (make-string 1 #\k)) (p (* i 10)))
                                   (cons (keep4 (p i) 1 (p 2) (list i)) kept))))))
       '((2 (2 "k") 20) (2 1 2 (2)) (1 (1 "k") 10) (1 1 2 (1)) (0 (0 "k") 0) (0 1 2 (0))))

;; ---- continuations out of and back into an argument ----
(check 'escape-from-an-argument
       (lambda ()
         (list (call/cc (lambda (k) (s2 1 (k 'out))))
               (call/cc (lambda (k) (u3 (p 1) (k 'out3) (bad 3))))
               (call-with-exit (lambda (k) (s4 1 2 (k 'exit) (bad 4))))))
       '(out out3 exit))

(check 're-entered-argument
       (lambda ()
         (let ((k #f) (n 0) (r '()))
           (set! r (cons (s2 n (call/cc (lambda (c) (set! k c) 0))) r))
           (set! n (+ n 1))
           (if (< n 3) (k n))
           (let ((k2 #f) (m 0) (r2 '()))
             (set! r2 (cons (u3 (p 'a) (call/cc (lambda (c) (set! k2 c) 0)) (p 'c)) r2))
             (set! m (+ m 1))
             (if (< m 3) (k2 m))
             (list r r2))))
       '(((0 2) (0 1) (0 0)) ((u a 2 c) (u a 1 c) (u a 0 c))))

;; a safe closure called again inside its own argument
(check 'own-argument-calls-again
       (lambda () (list (s1f (s1f (s1f 1))) (s2 (car (s2 1 (p 2))) (s2 3 (p 4))) (s3 (s3 1 2 (p 3)) (p 4) 5)))
       '(301 (1 (3 4)) ((1 2 3) 4 5)))

;; ---- a lambda written as the first argument ----
(define (ap2 f y) (f y))
(define (ap2-rest f y) (f y y))
(check 'lambda-at-the-call
       (lambda ()
         (let ((z 10))
           (list (ap2 (lambda (w) (+ w z)) 3) (ap2 (lambda w w) z) (ap2-rest (lambda (a . b) (list a b)) z)
                 (ap2 (lambda (w) (set! z w) (* w 2)) 4) z
                 (let ((fs (map (lambda (i) (ap2 (lambda (w) (lambda () (+ w i))) i)) '(1 2 3))))
                   (map (lambda (f) (f)) fs))
                 (arity-of (lambda () (ap2 (lambda (a b) a) z))))))
       '(13 (10) (10 (10)) 8 4 (2 4 6)
         (wrong-number-of-args (a b) (4))))

(define (ap2b f y) (f y))
(define (call-ap2b x) (ap2b (lambda (w) (* w x)) x))
(check 'lambda-at-the-call-rebound
       (lambda ()
         (let ((a (call-ap2b 3)))
           (set! ap2b (lambda (f y) (note! 'first) (f (+ y 1))))
           (let ((b (call-ap2b 3)))
             (set! ap2b (lambda (f) (f 1)))
             (let ((c (arity-of (lambda () (call-ap2b 3)))))
               (set! ap2b map)
               (let ((d (error-message (lambda () (call-ap2b 3)))))
                 (set! ap2b (lambda (f y) (f y)))
                 (list a b c d))))))
       '(9 12 (wrong-number-of-args (f) (procedure 3))
         (wrong-type-arg "map second argument, 3, is an integer but should be a sequence")))

;; ---- safe closures whose body is one C call ----
(define (inc x) (+ x 1))
(define (dec x) (- x 1))
(define (neg x) (abs x))
(define (vref x) (vector-ref #(a b c) x))
(define (call-one-c y) (list (inc y) (dec y) (neg (- y)) (vref y) (inc (car (list y))) (vref (- y 1))))
(check 'one-c-call-bodies (lambda () (call-one-c 1)) '(2 0 1 b 2 a))

(check 'one-c-call-bodies-rebound
       (lambda ()
         (let ((a (call-one-c 1)))
           (set! inc (lambda (x) (* x 10)))
           (set! dec (lambda (x y) x))
           (let ((b (list (inc 2) (arity-of (lambda () (call-one-c 2))))))
             (set! dec 5)
             (let ((c (error-type (lambda () (call-one-c 1)))))
               (set! inc (lambda (x) (+ x 1)))
               (set! dec (lambda (x) (- x 1)))
               (list a b c (call-one-c 1))))))
       '((2 0 1 b 2 a)
         (20 (wrong-number-of-args (x y) (2)))
         syntax-error
         (2 0 1 b 2 a)))

(finish)
