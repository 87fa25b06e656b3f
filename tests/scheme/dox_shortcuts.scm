;; fx-computed do loops with a one-form compiled body on their shortcuts: a
;; body whose head is a function object compiled under the function's name,
;; a counter ended by (= v e) or (>= v e) compared natively, and two steppers
;; one of which counts to a constant; each against the shapes just outside
;; it, starts past the end, bodies that assign the counter or the bound, and
;; errors mid-loop. Every loop must run as the general loop runs.

(load "lib/check.scm")

;; ---- a body whose head is a function object ----
;; (copy loops, whose body is compiled rather than run through fx calls;
;; the checks call them as they stand, twice)
(define copy-by-head
  (eval `(lambda (v w n) (do ((i 0 (+ i 1)) (k 0)) ((= i n) (list i v)) (,vector-set! v i (vector-ref w i))))))
(define copy-by-head-rebound ; the name means something else where the loop runs
  (eval `(lambda (v w n) (do ((i 0 (+ i 1)) (k 0)) ((= i n) (list i v)) (,vector-set! v i (vector-ref w i))))
        (sublet (curlet) 'vector-set! (lambda (v i x) (set! calls (+ calls 1))))))
(define copy-by-head-list
  (eval `(lambda (l w n) (do ((i 0 (+ i 1)) (k 0)) ((= i n) l) (,list-set! l i (vector-ref w i))))))
(define calls 0)
;; a first run outside the checks, as a program's own first call would be
(copy-by-head (make-vector 1 0) (vector 1) 1)
(copy-by-head-rebound (make-vector 1 0) (vector 1) 1)
(copy-by-head-list (list 0) (vector 1) 1)

(check 'by-head-copy
       (lambda _ (list (copy-by-head (make-vector 4 0) (vector 1 2 3 4 5) 4)
                       (copy-by-head (make-vector 3 0) (vector 1 2 3) 0)))
       '((4 #(1 2 3 4)) (0 #(0 0 0))))
(check 'by-head-copy-past-source
       (lambda _ (let ((v (make-vector 5 0)))
                   (list (error-message (lambda () (copy-by-head v (vector 1 2 3) 5))) v)))
       '((out-of-range "vector-ref second argument, 3, is out of range (it is too large)") #(1 2 3 0 0)))
(check 'by-head-rebound-name
       (lambda _ (set! calls 0) (list (copy-by-head-rebound (make-vector 3 0) (vector 7 8 9) 3) calls))
       '((3 #(7 8 9)) 0))
(check 'by-head-list (lambda _ (copy-by-head-list (list 0 0 0) (vector 4 5 6) 3)) '(4 5 6))
(check 'by-head-wrong-type
       (lambda _ (error-type (lambda () (copy-by-head 'v (vector 1 2) 2))))
       'wrong-type-arg)

;; ---- a counter ended by (= v e) or (>= v e) ----
(define trace '())
(define (noted thunk) (set! trace '()) (let ((r (thunk))) (list r (reverse trace))))
(define (note! x) (set! trace (cons x trace)) x)

(check 'end-eq-constant
       (lambda () (let ((v (make-vector 6 0)))
                    (list (do ((i 0 (+ i 1)) (k 1)) ((= i 6) (list i v)) (when (> i 2) (vector-set! v i (+ i k)))))))
       '((6 #(0 0 0 4 5 6))))
(check 'end-eq-variable
       (lambda () (let ((v (make-vector 5 0)) (n 4))
                    (do ((i 1 (+ i 1)) (k 2)) ((= i n) (list i v)) (when (odd? i) (vector-set! v i k)))))
       '(4 #(0 2 0 2 0)))
(check 'end-geq-variable
       (lambda () (let ((v (make-vector 5 0)) (n 3))
                    (do ((i 0 (+ i 1)) (k 2)) ((>= i n) (list i v)) (when (> i 0) (vector-set! v i k)))))
       '(3 #(0 2 2 0 0)))
(check 'end-geq-start-above
       (lambda () (let ((s 0)) (do ((i 9 (+ i 1)) (k 2)) ((>= i 3) (list i s)) (when (> i 0) (set! s (+ s k))))))
       '(9 0))
(check 'end-eq-start-above ; never ends by =: the body's error ends it
       (lambda () (let ((v (make-vector 8 0)) (last #f))
                    (list (error-type (lambda () (do ((i 5 (+ i 1)) (k 1)) ((= i 3) 'no) (when (>= i 0) (set! last i) (vector-set! v i k)))))
                          last v)))
       '(out-of-range 8 #(0 0 0 0 0 1 1 1)))
(check 'end-eq-body-sets-counter
       (lambda () (let ((s '()))
                    (do ((i 0 (+ i 1)) (k 0)) ((= i 6) (list i (reverse s))) (when (>= i 0) (set! s (cons i s)) (if (= i 1) (set! i 3))))))
       '(6 (0 1 4 5)))
(check 'end-eq-body-sets-counter-past ; jumps over the end: runs until the error
       (lambda () (let ((v (make-vector 9 0)))
                    (list (error-type (lambda () (do ((i 0 (+ i 1)) (k 1)) ((= i 4) 'no) (when (>= i 0) (vector-set! v i k) (if (= i 2) (set! i 6))))))
                          v)))
       '(out-of-range #(1 1 1 0 0 0 0 1 1)))
(check 'end-geq-body-sets-counter-float
       (lambda () (let ((s '()))
                    (do ((i 0 (+ i 1)) (k 0)) ((>= i 4) (list i (reverse s))) (when (>= i 0) (set! s (cons i s)) (if (= i 1) (set! i 1.5))))))
       '(4.5 (0 1 2.5 3.5)))
(check 'end-eq-body-sets-bound
       (lambda () (let ((n 10) (s '()))
                    (do ((i 0 (+ i 1)) (k 0)) ((= i n) (list i n (reverse s))) (when (>= i 0) (set! s (cons i s)) (if (= i 2) (set! n 4))))))
       '(4 4 (0 1 2 3)))
(check 'end-geq-body-sets-loop-bound
       (lambda () (let ((s '()))
                    (do ((i 0 (+ i 1)) (n 10)) ((>= i n) (list i n (reverse s))) (when (>= i 0) (set! s (cons i s)) (if (= i 2) (set! n 1))))))
       '(3 1 (0 1 2)))
(check 'end-eq-bound-not-integer
       (lambda () (let ((n 3.0) (s 0)) (do ((i 0 (+ i 1)) (k 1)) ((= i n) (list i s)) (when (> i -1) (set! s (+ s k))))))
       '(3 3))
(check 'end-eq-reversed-test
       (lambda () (let ((n 3) (s 0)) (do ((i 0 (+ i 1)) (k 1)) ((= n i) (list i s)) (when (> i -1) (set! s (+ s k))))))
       '(3 3))
(check 'end-eq-bound-through-curlet
       (lambda () (let ((s 0)) (do ((i 0 (+ i 1)) (n 10)) ((= i n) (list i s)) (when (= i 2) (let-set! (curlet) 'n 5) (set! s i)))))
       '(5 2))
(check 'end-eq-error-mid-loop
       (lambda () (let ((v (make-vector 3 0)) (last #f))
                    (list (error-message (lambda () (do ((i 0 (+ i 1)) (k 7)) ((= i 5) 'no) (when (>= i 0) (set! last i) (vector-set! v i k)))))
                          last v)))
       '((out-of-range "vector-set! second argument, 3, is out of range (it is too large)") 3 #(7 7 7)))
(check 'end-eq-near-most-positive
       (lambda () (let ((s 0)) (do ((i 9223372036854775805 (+ i 1)) (k 1)) ((= i 9223372036854775807) (list i s)) (when (> i 0) (set! s (+ s k))))))
       '(9223372036854775807 2))
(check 'end-eq-unbound-bound
       (lambda () (error-type (lambda () (do ((i 0 (+ i 1)) (k 1)) ((= i no-such-bound-here) 'no) (when (> i 0) (set! k i))))))
       'unbound-variable)

;; ---- two steppers, one counting to a constant ----
(check 'two-steppers
       (lambda () (let ((acc '()))
                    (do ((i 0 (+ i 1)) (x 0 (+ x 2))) ((= i 5) (list i x (reverse acc))) (when (> x 2) (set! acc (cons x acc))))))
       '(5 10 (4 6 8)))
(check 'two-steppers-big
       (lambda () (let ((n 0)) (do ((i 0 (+ i 1)) (x 1 (* x 1))) ((= i 10000) (list i x n)) (when (> x 0) (set! n (+ n x))))))
       '(10000 1 10000))
(check 'two-steppers-start-at-end
       (lambda () (let ((n 0)) (do ((i 5 (+ i 1)) (x 0 (+ x 1))) ((= i 5) (list i x n)) (when (> x -1) (set! n (+ n 1))))))
       '(5 0 0))
(check 'two-steppers-start-above ; never ends by =: the body's error ends it
       (lambda () (let ((v (make-vector 3 0)) (last #f))
                    (list (error-type (lambda () (do ((i 7 (+ i 1)) (x 0 (+ x 1))) ((= i 5) 'no) (when (>= x 0) (set! last x) (vector-set! v x 1)))))
                          last v)))
       '(out-of-range 3 #(1 1 1)))
(check 'two-steppers-error-mid-loop
       (lambda () (let ((v (make-vector 2 0)) (last #f))
                    (list (error-message (lambda () (do ((i 0 (+ i 1)) (x 0 (+ x 1))) ((= i 4) 'no) (when (>= x 0) (set! last x) (vector-set! v x x)))))
                          last v)))
       '((out-of-range "vector-set! second argument, 2, is out of range (it is too large)") 2 #(0 1)))
(check 'two-steppers-step-error
       (lambda () (let ((n 0)) (list (error-type (lambda () (do ((i 0 (+ i 1)) (x 3 (- x 'a))) ((= i 4) 'no) (when (> x 0) (set! n (+ n 1))))))
                                     n)))
       '(wrong-type-arg 1))
(check 'two-steppers-body-sets-other
       (lambda () (let ((acc '()))
                    (do ((i 0 (+ i 1)) (x 0 (+ x 1))) ((= i 4) (list i x (reverse acc))) (when (>= x 0) (set! acc (cons x acc)) (set! x (* x 10))))))
       '(4 1111 (0 1 11 111)))
(check 'two-steppers-counter-seen-through-curlet
       (lambda () (let ((seen '()))
                    (do ((i 0 (+ i 1)) (x 0 (+ x 1))) ((= i 3) (list i x (reverse seen))) (when (>= x 0) (set! seen (cons (let-ref (curlet) 'i) seen))))))
       '(3 3 (0 1 2)))
(check 'two-steppers-counter-set-through-curlet
       (lambda () (let ((seen '()))
                    (do ((i 0 (+ i 1)) (x 0 (+ x 1))) ((= i 6) (list i x (reverse seen))) (when (>= x 0) (set! seen (cons x seen)) (if (= x 1) (let-set! (curlet) 'i 4))))))
       '(6 3 (0 1 2)))
;; just outside: the body reads the counter, the bound is a variable, the
;; other variable counts, a third variable
(check 'two-steppers-body-reads-counter
       (lambda () (let ((acc '())) (do ((i 0 (+ i 1)) (x 0 (+ x 2))) ((= i 3) (list x (reverse acc))) (when (> x -1) (set! acc (cons (+ i x) acc))))))
       '(6 (0 3 6)))
(check 'two-steppers-variable-bound
       (lambda () (let ((n 3) (acc '())) (do ((i 0 (+ i 1)) (x 0 (+ x 2))) ((= i n) (list x (reverse acc))) (when (> x -1) (set! acc (cons x acc))))))
       '(6 (0 2 4)))
(check 'two-steppers-second-counts
       (lambda () (let ((acc '())) (do ((x 0 (+ x 2)) (i 0 (+ i 1))) ((= i 3) (list x (reverse acc))) (when (> x -1) (set! acc (cons x acc))))))
       '(6 (0 2 4)))
(check 'two-steppers-third-variable
       (lambda () (let ((acc '())) (do ((i 0 (+ i 1)) (x 0 (+ x 2)) (k 5)) ((= i 3) (list x k (reverse acc))) (when (> x -1) (set! acc (cons (+ x k) acc))))))
       '(6 5 (5 7 9)))

;; ---- loops without a body ----
;; a cdr walk, a counter stepped by 1 to a comparison, and two variables one
;; of which counts down to a constant; the value without result forms is the
;; end test's
(check 'bodiless-cdr-walk
       (lambda () (list (do ((x '(b c a d) (cdr x))) ((memq 'a x)))
                        (do ((x '(1 2 3) (cdr x)) (k 0)) ((null? x) k))
                        (error-message (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)))))))
       '((a d) 0 (wrong-type-arg "cdr argument, 3, is an integer but should be a pair")))
(check 'bodiless-count-to-test
       (lambda () (let ((n 5))
                    (list (do ((i 0 (+ i 1))) ((= i n)))
                          (do ((i 0 (+ i 1))) ((>= i n) i))
                          (do ((i 7 (+ i 1))) ((> i n) i))
                          (do ((i 0 (+ i 1))) ((= i 3) (eq? i 3)))
                          (do ((i 0.5 (+ i 1))) ((> i n) i))
                          (do ((i 9223372036854775806 (+ i 1))) ((> i 9223372036854775806) i))
                          (do ((i 0 (+ i 1))) ((memv i '(5 6)))))))
       '(#t 5 7 #t 5.5 9223372036854775807 (5 6)))
(check 'bodiless-count-to-bad-bound
       (lambda () (list (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 'n)))))
                        (error-type (lambda () (do ((i 0 (+ i 1))) ((= i no-such-bound-either)))))))
       '(wrong-type-arg unbound-variable))
(check 'bodiless-count-down
       (lambda () (list (do ((j 4 (- j 1)) (acc '() (cons 1 acc))) ((= j 0) (list j acc)))
                        (do ((acc 0 (+ acc 2)) (j 10 (- j 1))) ((= j 2) (list acc j)))
                        (do ((acc 0 (+ acc 2)) (j 2 (- j 1))) ((= j 2) (list acc j)))
                        (do ((acc 0 (+ acc 2)) (j 10000 (- j 1))) ((= j 0) acc))))
       '((0 (1 1 1 1)) (16 2) (0 2) 20000))
(check 'bodiless-count-down-step-error
       (lambda () (error-message (lambda () (do ((j 4 (- j 1)) (acc 3 (- acc 'a))) ((= j 0) acc)))))
       '(wrong-type-arg "- second argument, a, is a symbol but should be a number"))

;; ---- a body of several forms run as fx calls ----
;; (a stepper whose step does not compile keeps the body from compiling)
(define fx-table (make-hash-table))
(hash-table-set! fx-table 'a 2)
(check 'several-forms-as-fx-calls
       (lambda () (let ((h (make-vector 3 0)) (seen '()))
                    (list (do ((x '(p q r) (cdr x)) (k 0 (+ k (hash-table-ref fx-table 'a)))) ((null? x) k)
                            (vector-set! h 0 k) (vector-set! h 1 (car x)) (set! seen (cons k seen)))
                          h seen)))
       '(6 #(4 r 0) (4 2 0)))
(check 'several-forms-as-fx-calls-error
       (lambda () (let ((h (make-vector 2 0)))
                    (list (error-message (lambda () (do ((x '(1 2 3) (cdr x)) (k 0 (+ k (hash-table-ref fx-table 'a)))) ((null? x) k)
                                                      (vector-set! h 0 k) (vector-set! h k (car x)))))
                          h)))
       '((out-of-range "vector-set! second argument, 2, is out of range (it is too large)") #(2 0)))

;; ---- simple loops that cannot be counted natively ----
;; (a real counter, a step past the bound): the body compiled under the
;; general loop's steps and test
(check 'simple-real-counter
       (lambda () (let ((v (make-vector 2 0.0)))
                    (list (do ((x 3.5 (- x 1))) ((< x 0) x) (vector-set! v 0 (+ x (vector-ref v 0))) (vector-set! v 1 x))
                          v)))
       '(-0.5 #(8.0 0.5)))
(check 'simple-real-counter-error
       (lambda () (let ((v (make-vector 3 0)))
                    (list (error-message (lambda () (do ((x 5.5 (- x 1))) ((< x 0) x) (vector-set! v (floor x) x))))
                          v)))
       '((out-of-range "vector-set! second argument, 5, is out of range (it is too large)") #(0 0 0)))
(check 'simple-counter-sets-bound
       (lambda () (let ((n 7) (s '()))
                    (list (do ((i n (- i 2))) ((< i 0) i) (set! n (+ n 1)) (set! s (cons i s))) n s)))
       '(-1 11 (1 3 5 7)))

(finish)
