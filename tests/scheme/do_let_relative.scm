;; do loops whose steps, end test, result and body read the loop's
;; variables from the loop's let, and whose inits and those parts read the
;; surrounding let's first variables from its slots: one- and two-form
;; bodies, bodies of several forms, several steppers, a stepper that shadows
;; an outer name, a body that sets a stepper, nested loops (in the let of a
;; running loop, or in a closure it calls), a name rebound between runs,
;; values whose type changes, errors and output, each run three ways.

(load "lib/check.scm")

;; ---- shapes ----
(check 'one-stepper-no-body (lambda () (let ((n 7)) (do ((i 0 (+ i 1))) ((= i n) (* i 2))))) 14)
(check 'one-form-body
       (lambda () (let ((n 4) (v (make-vector 4 0))) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i (* i i)))))
       #(0 1 4 9))
(check 'two-form-body
       (lambda () (let ((n 3) (acc '())) (do ((i 0 (+ i 1))) ((= i n) (reverse acc)) (set! acc (cons i acc)) (set! acc (cons 'x acc)))))
       '(0 x 1 x 2 x))
(check 'two-steppers
       (lambda () (let ((n 5)) (do ((i 0 (+ i 1)) (k 10 (- k 1))) ((= i n) (list i k)))))
       '(5 5))
(check 'two-steppers-body
       (lambda () (let ((n 3) (out '())) (do ((i 0 (+ i 1)) (k 10 (- k 2))) ((= i n) (list out k)) (set! out (cons (+ i k) out)))))
       '((8 9 10) 4))
(check 'three-steppers-and-a-fixed-one
       (lambda () (let ((n 4) (m 2)) (do ((a 0 (+ a 1)) (b 1 (* b m)) (c '() (cons a c)) (d n)) ((= a d) (list a b c d)))))
       '(4 16 (3 2 1 0) 4))
(check 'four-steppers
       (lambda () (let ((n 3)) (do ((a 0 (+ a 1)) (b 0 (+ b 2)) (c 0 (+ c 3)) (d 0 (+ d 4))) ((= a n) (list a b c d)))))
       '(3 6 9 12))
(check 'stepper-shadows-outer
       (lambda () (let ((i 100) (n 3)) (list (do ((i 0 (+ i 1))) ((= i n) i)) i)))
       '(3 100))
(check 'stepper-shadows-outer-body
       (lambda () (let ((n 3) (i 100) (v (make-vector 3 #f))) (do ((i 0 (+ i 1))) ((= i n) (list i v)) (vector-set! v i i))))
       '(3 #(0 1 2)))
(check 'init-reads-outer
       (lambda () (let ((a 5) (b 2) (c 1)) (do ((i a (- i b)) (acc '() (cons i acc))) ((< i c) acc))))
       '(1 3 5))
(check 'body-sets-stepper
       (lambda () (let ((n 10)) (do ((i 0 (+ i 1)) (acc '() (cons i acc))) ((>= i n) acc) (set! i (+ i 2)))))
       '(11 8 5 2))
(check 'body-sets-stepper-type
       (lambda () (let ((n 3)) (do ((i 0 (+ i 1))) ((>= i n) i) (if (= i 1) (set! i 1.5)))))
       3.5)
(check 'nested-loops
       (lambda () (let ((n 3) (acc '()))
                    (do ((i 0 (+ i 1))) ((= i n) (reverse acc))
                      (do ((j 0 (+ j 1))) ((= j i)) (set! acc (cons (list i j) acc))))))
       '((1 0) (2 0) (2 1)))
(check 'nested-reads-outer-stepper
       (lambda () (let ((n 3) (v (make-vector 9 0)))
                    (do ((i 0 (+ i 1))) ((= i n) v)
                      (do ((j 0 (+ j 1))) ((= j n)) (vector-set! v (+ (* i n) j) (- i j))))))
       #(0 -1 -2 1 0 -1 2 1 0))
(check 'list-walk
       (lambda () (let ((l '(1 2 3 4)) (s 0)) (do ((x l (cdr x))) ((null? x) s) (set! s (+ s (car x))))))
       10)
(check 'no-vars-outer-test
       (lambda () (let ((n 0) (m 4)) (do () ((= n m) n) (set! n (+ n 1)))))
       4)

;; ---- values whose type changes ----
(check 'float-steps
       (lambda () (let ((n 1.0)) (do ((x 0.0 (+ x 0.25))) ((>= x n) x))))
       1.0)
(check 'fixnum-overflow
       (lambda () (let ((top (*zv* 'most-positive-fixnum))) (do ((i (- top 2) (+ i 1)) (k 0 (+ k 1))) ((= k 4) (real? i)))))
       #t)
(check 'limit-of-other-types
       (lambda () (let ((run (lambda (n) (do ((i 0 (+ i 1))) ((= i n) i)))))
                    (list (run 3) (run 3.0) (run 0) (run 2/1))))
       '(3 3 0 2))
(check 'stepper-changes-type
       (lambda () (let ((n 3)) (do ((x 1 (if (integer? x) (* x 1.5) (+ x 1))) (i 0 (+ i 1))) ((= i n) x))))
       3.5)

;; ---- errors and output ----
(check 'step-error
       (lambda () (error-message (lambda () (let ((n 3)) (do ((i 0 (+ i 1)) (k 'a (+ k 1))) ((= i n) k))))))
       '(wrong-type-arg "+ first argument, a, is a symbol but should be a number"))
(check 'test-error
       (lambda () (error-message (lambda () (let ((n 'z)) (do ((i 0 (+ i 1))) ((= i n) i))))))
       '(wrong-type-arg "= second argument, z, is a symbol but should be a number"))
(check 'error-in-second-stepper
       (lambda () (error-message (lambda () (let ((n 3)) (do ((i 0 (+ i 1)) (k '(1) (cdr k))) ((= i n) k))))))
       '(wrong-type-arg "cdr argument, (), is nil but should be a pair"))
(check 'result-error
       (lambda () (error-message (lambda () (let ((n 2)) (do ((i 0 (+ i 1))) ((= i n) (car i)))))))
       '(wrong-type-arg "car argument, 2, is an integer but should be a pair"))
(check 'output
       (lambda () (with-output-to-string
                    (lambda () (let ((n 3)) (do ((i 0 (+ i 1)) (k 5 (- k 1))) ((= i n) (display k)) (display i) (display #\space))))))
       "0 1 2 2")

;; ---- a name rebound between runs ----
(define step-by (lambda (x) (+ x 1)))
(check 'callee-rebound
       (lambda () (let ((run (lambda (n) (do ((i 0 (step-by i)) (c 0 (+ c 1))) ((>= i n) (list i c))))))
                    (let ((a (run 4)))
                      (set! step-by (lambda (x) (+ x 2)))
                      (let ((b (run 4)))
                        (set! step-by (lambda (x) (+ x 1)))
                        (list a b)))))
       '((4 4) (4 2)))
(check 'operator-rebound-locally
       (lambda () (let ((run (lambda (n) (do ((i 0 (+ i 1))) ((= i n) i)))))
                    (list (run 3) (let ((+ -)) (do ((i 0 (+ i 1))) ((= i -3) i))) (run 2))))
       '(3 -3 2))
(check 'let-temporarily-rebinds
       (lambda () (let ((n 3) (k 1))
                    (let ((run (lambda () (do ((i 0 (+ i k))) ((>= i n) i)))))
                      (list (run) (let-temporarily ((k 2)) (run)) (run)))))
       '(3 4 3))

;; ---- bodies of several forms, and loops in the body of a running loop ----
;; A counting or simple loop's whole body reads the loop's variable from its
;; slot; a loop run directly in the let of a running loop reads that loop's
;; variable from the outer slot, also where the function's body is not one
;; the optimizer marks (the call/cc below keeps it unmarked).
(check 'two-form-body-stores
       (lambda () (let ((run (lambda (n v) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i (+ i 1)) (vector-set! v i (+ i 2))))))
                    (list (run 3 (make-vector 3 #f)) (run 0 (vector)) (run 2 (make-vector 2 #f)))))
       '(#(2 3 4) #() #(2 3)))
(check 'several-forms-counting-by-two
       (lambda () (with-output-to-string
                    (lambda () (let ((n 5)) (do ((i 0 (+ i 2))) ((>= i n) (display i)) (display i) (display (+ i 1)) (display #\,))))))
       "01,23,45,6")
(check 'several-forms-counting-down
       (lambda () (let ((m 3) (acc '())) (do ((i m (- i 1))) ((< i 0) acc) (set! acc (cons (+ i 1) acc)) (set! acc (cons (car acc) acc)))))
       '(1 1 2 2 3 3 4 4))
(check 'several-forms-accumulate
       (lambda () (let ((acc '()) (s 0) (n 4))
                    (do ((i 0 (+ i 1))) ((>= i n) (list s (reverse acc))) (set! acc (cons i acc)) (set! s (+ s i)) (set! acc (cons (- i 1) acc)))))
       '(6 (0 -1 1 0 2 1 3 2)))
(check 'several-forms-one-binding-let
       (lambda () (let ((out '()) (a 10) (n 3))
                    (do ((i 0 (+ i 1))) ((>= i n) out) (let ((x (+ i 1))) (set! out (cons (+ x a i) out))) (set! out (cons (- i 1) out)))))
       '(1 15 0 13 -1 11))
(check 'several-forms-set-stepper
       (lambda () (let ((out '()) (n 7)) (do ((i 0 (+ i 1))) ((>= i n) (list i out)) (set! out (cons (+ i 1) out)) (if (> i 1) (set! i (+ i 1))))))
       '(8 (7 5 3 2 1)))
(check 'several-forms-stepper-turns-real
       (lambda () (let ((out '()) (n 3)) (do ((i 0 (+ i 1))) ((>= i n) (list i out)) (set! out (cons (+ i 1) out)) (if (= i 1) (set! i 1.5)))))
       '(3.5 (3.5 2 1)))
(check 'nested-in-running-loop
       (lambda () (let ((v (make-vector 12 0)) (m 3))
                    (do ((i 0 (+ i 1))) ((= i m) v) (vector-set! v i 'a) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- i 1))))))
       #(1 2 3 3 0 0 -1 0 1 0 0 0))
(check 'nested-in-running-loop-unmarked-body
       (lambda () (call/cc (lambda (k) k))
               (let ((v (make-vector 12 0)) (m 3))
                 (do ((i 0 (+ i 1))) ((= i m) v) (vector-set! v i 'a) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- i 1))))))
       #(1 2 3 3 0 0 -1 0 1 0 0 0))
(check 'nested-shadows-running-loop
       (lambda () (let ((out '()) (n 2))
                    (do ((i 0 (+ i 1))) ((>= i n) out) (set! out (cons i out)) (do ((i 5 (+ i 1))) ((>= i 7)) (set! out (cons (+ i 1) out)) (set! out (cons i out))))))
       '(6 7 5 6 1 6 7 5 6 0))
;; a closure called last in a running loop's body runs under that loop's step
;; frame, in a let of its own: its loop reads its own variables
(define (dlr-fill v k i) (call/cc (lambda (c) c)) (do ((j 0 (+ j 1))) ((= j 2)) (vector-set! v (+ i j) (+ i 1)) (vector-set! v (+ i 6) (- k 1))))
(check 'closure-called-last-in-running-loop
       (lambda () (let ((v (make-vector 12 0))) (do ((i 0 (+ i 1))) ((>= i 3) v) (vector-set! v i 'a) (dlr-fill v (* 10 i) i))))
       #(1 2 3 3 0 0 -1 9 19 0 0 0))
(check 'several-forms-define
       (lambda () (let ((n 3) (out '())) (do ((i 0 (+ i 1))) ((= i n) out) (define z (* i 10)) (set! out (cons (+ i z 1) out)))))
       '(23 12 1))
(check 'several-forms-error
       (lambda () (error-message (lambda () (let ((n 3) (out '())) (do ((i 0 (+ i 1))) ((= i n) out) (set! out (cons i out)) (set! out (+ i 'a)))))))
       '(wrong-type-arg "+ second argument, a, is a symbol but should be a number"))
(check 'nested-error-reads-outer
       (lambda () (error-message (lambda () (let ((v (make-vector 2 0))) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i i) (do ((j 0 (+ j 1))) ((= j 1)) (vector-set! v j (+ i 1)) (vector-set! v (+ i 1) j)))))))
       '(out-of-range "vector-set! second argument, 2, is out of range (it is too large)"))

(finish)
