;; do loops whose inits, steps and test are fx-computed, loops without
;; variables and loops without a body, run three ways (top level, a body's
;; first and second run): several parallel steppers, counting up and down,
;; list walks, results and none, bodies that assign a stepper, errors from
;; the test, a step or the body, and continuations out of and back into a
;; loop's body.

(load "lib/check.scm")

;; the error's type and its message
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

(define (past-2? x) (> x 2)) ; a test the fx chooser leaves to the evaluator

;; ---- no variables ----
(check 'no-vars-body (lambda () (let ((n 0) (l '())) (do () ((= n 3) (list n l)) (set! l (cons n l)) (set! n (+ n 1)))))
       '(3 (2 1 0)))
(check 'no-vars-one-form (lambda () (let ((n 0)) (do () ((= n 5) n) (set! n (+ n 1))))) 5)
(check 'no-vars-done (lambda () (do () (#t 'done) (error 'oops "never")))  'done)
(check 'no-vars-no-result (lambda () (let ((l '(b c a d))) (do () ((memq 'a l)) (set! l (cdr l))))) '(a d))
(check 'no-vars-define (lambda () (let ((n 0)) (do () ((= n 2) n) (define z n) (set! n (+ z 1))))) 2)

;; ---- no body ----
(check 'no-body-up (lambda () (do ((i 0 (+ i 1))) ((= i 10) i))) 10)
(check 'no-body-big (lambda () (do ((i 0 (+ 1 i))) ((= i 10000) i))) 10000)
(check 'no-body-down (lambda () (do ((i 0 (- i 1))) ((= i -5) i))) -5)
(check 'no-body-double (lambda () (do ((i 1 (* i 2))) ((> i 10) i))) 16)
(check 'no-body-walk (lambda () (do ((x '(b c a d) (cdr x))) ((memq 'a x)))) '(a d))
(check 'no-body-pending (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j i))) ((= i 4) j))) 6)
(check 'no-body-pending-3 (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j i)) (k 0)) ((= i 4) (list j k)))) '(6 0))
(check 'no-body-parallel (lambda () (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j))) 2)
(check 'no-body-swap (lambda () (do ((a 1 b) (b 2 a) (n 0 (+ n 1))) ((= n 3) (list a b)))) '(2 1))
(check 'no-body-kept (lambda () (do ((i 9000 (+ i 1)) (l '() (cons i l))) ((= i 9003) (list i l)))) '(9003 (9002 9001 9000)))
(check 'no-body-evaluated-test (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 2))) ((past-2? i) (list i j)))) '(3 6))
(check 'no-body-evaluated-test-1 (lambda () (do ((i 0 (+ i 1))) ((past-2? i) i))) 3)
(check 'no-body-float (lambda () (do ((x 0.0 (+ x 0.5)) (n 0 (+ n 1))) ((= n 4) x))) 2.0)
(check 'no-body-at-start (lambda () (do ((i 5 (+ i 1)) (j 0 (+ j 1))) ((>= i 5) (list i j)))) '(5 0))

;; ---- a body ----
(check 'fx-steps (lambda () (let ((v (make-vector 4 #f))) (do ((i 0 (+ i 1)) (k 10 (- k 1))) ((= i 4) (list i k v)) (vector-set! v i k))))
       '(4 6 #(10 9 8 7)))
(check 'steps-read-steppers (lambda () (let ((l '())) (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) (list j l)) (set! l (cons j l)))))
       '(2 (1 0 0)))
(check 'walk-sum (lambda () (let ((s 0)) (do ((x '(1 2 3) (cdr x)) (n 0 (+ n 1))) ((null? x) (list n s)) (set! s (+ s (car x))))))
       '(3 6))
(check 'walk-two-forms
       (lambda () (let ((s 0) (l '())) (do ((x '(1 2 3) (cdr x))) ((null? x) (list s l)) (set! s (+ s (car x))) (set! l (cons (car x) l)))))
       '(6 (3 2 1)))
(check 'count-down-body (lambda () (let ((l '())) (do ((i 3 (- i 1)) (n 0 (+ n 1))) ((= i 0) (list n l)) (set! l (cons i l)))))
       '(3 (1 2 3)))
(check 'no-result (lambda () (let ((v (vector 0 0))) (list (do ((i 0 (+ i 1)) (j 1 (- j 1))) ((= i 2)) (vector-set! v i j)) v)))
       '(#t #(1 0)))
(check 'test-value (lambda () (let ((n 0)) (do ((x '(b c a d) (cdr x)) (k 0 (+ k 1))) ((and (eq? (car x) 'a) x)) (set! n k))))
       '(a d))
(check 'unstepped-variable (lambda () (do ((i 0 (+ i 1)) (acc 0)) ((= i 4) acc) (set! acc (+ acc i)))) 6)
(check 'body-sets-stepper (lambda () (do ((i 0 (+ i 1)) (k 0 (+ k 1))) ((>= i 10) (list i k)) (set! i (+ i 2)))) '(12 4))
(check 'body-sets-stepper-2
       (lambda () (let ((l '())) (do ((i 0 (+ i 1)) (k 0 (+ k 1))) ((>= i 10) (list k (reverse l))) (set! l (cons i l)) (set! i (+ i 2)))))
       '(4 (0 3 6 9)))
(check 'body-sets-stepper-real
       (lambda () (let ((l '())) (do ((i 0 (+ i 1)) (n 0 (+ n 1))) ((>= i 4) (list i n (reverse l))) (set! l (cons i l)) (if (= i 1) (set! i 1.5)))))
       '(4.5 4 (0 1 2.5 3.5)))
(check 'captured-stepper
       (lambda () (let ((fs '())) (do ((i 9000 (+ i 1)) (j 0 (+ j 1))) ((= j 2) (map (lambda (f) (f)) fs)) (set! fs (cons (lambda () i) fs)))))
       '(9002 9002))
(check 'kept-stepper (lambda () (let ((v (make-vector 2 0))) (do ((i 9000 (+ i 1)) (j 0 (+ j 1))) ((= j 2) v) (vector-set! v j i))))
       #(9000 9001))
(check 'body-define (lambda () (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 3) s) (define z i))) 3)
(check 'nested (lambda () (let ((l '())) (do ((i 0 (+ i 1)) (a 'x 'y)) ((= i 2) (reverse l)) (do ((j 0 (+ j 1)) (b 'p 'q)) ((= j 2)) (set! l (cons (list i j a b) l))))))
       '((0 0 x p) (0 1 x q) (1 0 y p) (1 1 y q)))

;; ---- one variable stepped by a constant, ended by a comparison ----
;; count-down copies and fills (one bulk operation where every position
;; succeeds), strides, each comparison, starts past the end, and counters
;; whose steps never meet an = test
(define (copy-down src n) ; copies positions n-1 .. 0 of src into a 5-vector
  (let ((w (make-vector 5 0)))
    (list (catch #t (lambda () (do ((i (- n 1) (- i 1))) ((< i 0) i) (vector-set! w i (vector-ref src i))))
                 (lambda (type info) type))
          w)))
(check 'down-copy (lambda () (copy-down #(1 2 3 4 5) 5)) '(-1 #(1 2 3 4 5)))
(check 'down-copy-short-source (lambda () (copy-down #(1 2 3) 5)) '(out-of-range #(0 0 0 0 0)))
(check 'down-copy-short-count (lambda () (copy-down #(1 2 3) 2)) '(-1 #(1 2 0 0 0)))
(check 'down-copy-past-zero
       (lambda () (let ((w (make-vector 3 0)))
                    (list (error-type (lambda () (do ((i 2 (- i 1))) ((< i -2) i) (vector-set! w i (vector-ref #(7 8 9) i))))) w)))
       '(out-of-range #(7 8 9)))
(check 'down-fill (lambda () (let ((s (make-string 4 #\a))) (do ((i 2 (- i 1))) ((<= i 0) (list i s)) (string-set! s i #\z))))
       '(0 "azza"))
(check 'up-fill-gt (lambda () (let ((v (make-vector 4 0))) (do ((i 1 (+ 1 i))) ((> i 2) (list i v)) (vector-set! v i 'x))))
       '(3 #(0 x x 0)))
(check 'up-fill-too-far
       (lambda () (let ((v (make-vector 3 0))) (list (error-type (lambda () (do ((i 1 (+ i 1))) ((> i 5)) (vector-set! v i 'x)))) v)))
       '(out-of-range #(0 x x)))
(check 'stride-gt (lambda () (let ((l '())) (do ((i 0 (+ i 3))) ((> i 10) (list i l)) (set! l (cons i l)))))
       '(12 (9 6 3 0)))
(check 'stride-geq (lambda () (let ((v (make-vector 7 0))) (do ((i 1 (+ i 2))) ((>= i 6) (list i v)) (vector-set! v i i))))
       '(7 #(0 1 0 3 0 5 0)))
(check 'stride-down-leq (lambda () (let ((s 0)) (do ((i 10 (- i 3))) ((<= i 0) (list i s)) (set! s (+ s i)))))
       '(-2 22))
(check 'stride-eq-down (lambda () (let ((s 0)) (do ((i 9 (- i 3))) ((= i 0) (list i s)) (set! s (+ s i))))) '(0 18))
(check 'at-end (lambda () (do ((i 5 (- i 1))) ((< i 6) i) (error 'oops "never"))) 5)
(check 'limit-variable (lambda () (let ((n 4) (l '())) (do ((i 0 (+ i 2))) ((> i n) (list i l)) (set! l (cons i l)))))
       '(6 (4 2 0)))
(check 'limit-assigned (lambda () (let ((n 10) (l '())) (do ((i 0 (+ i 2))) ((> i n) (list i l)) (set! n 3) (set! l (cons i l)))))
       '(4 (2 0)))
(check 'stride-sets-counter (lambda () (let ((l '())) (do ((i 0 (+ i 2))) ((> i 20) (list i (reverse l))) (if (= i 4) (set! i 13)) (set! l (cons i l)))))
       '(21 (0 2 13 15 17 19)))
(check 'stride-real-counter (lambda () (let ((l '())) (do ((i 0.5 (+ i 2))) ((> i 5) (list i (reverse l))) (set! l (cons i l)))))
       '(6.5 (0.5 2.5 4.5)))
(check 'stride-kept (lambda () (let ((l '())) (do ((i 9000 (- i 2))) ((< i 8995) (list i l)) (set! l (cons i l)))))
       '(8994 (8996 8998 9000)))
(check 'stride-captured
       (lambda () (let ((fs '())) (do ((i 9000 (+ i 5))) ((> i 9010) (map (lambda (f) (f)) fs)) (set! fs (cons (lambda () i) fs)))))
       '(9015 9015 9015))
(check 'stride-misses-eq (lambda () (let ((n 0)) (do ((i 0 (+ i 2))) ((or (= i 5) (> n 4)) (list i n)) (set! n (+ n 1)))))
       '(10 5))
(check 'stride-misses-eq-2 (lambda () (let ((n 0)) (call/cc (lambda (k) (do ((i 0 (+ i 2))) ((= i 5) 'no) (set! n (+ n 1)) (if (> n 4) (k (list i n)))))))) 
       '(8 5))
(check 'stride-no-overflow
       (lambda () (let ((n 0)) (do ((i (- (expt 2 62) 3) (+ i (expt 2 61)))) ((> i 8070450532247928832) (list n i)) (set! n (+ n 1)))))
       '(2 9223372036854775805))
(check 'stride-overflow
       (lambda () (let ((n 0)) (do ((i (- (expt 2 62) 3) (+ i (expt 2 61)))) ((> i 9223372036854775807) (list n (> i 0))) (set! n (+ n 1)))))
       '(3 #t))
(define (fl2 a) (with-output-to-string (lambda () (display (do ((i a (+ i 2))) ((> i 3) i) (display i))))))
(check 'stride-downgrade (lambda () (list (fl2 0) (fl2 0.0) (fl2 0))) '("024" "0.02.04.0" "024"))
(check 'stride-error-in-body (lambda () (error-text (lambda () (do ((i 4 (- i 1))) ((< i 0)) (car i))))) (error-text (lambda () (car 4))))

;; ---- errors ----
(check 'error-in-test (lambda () (error-text (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i 'x)) (list i)))))
       (error-text (lambda () (= 0 'x))))
(check 'error-in-step (lambda () (error-text (lambda () (do ((i 0 (+ i 'a)) (j 0 (+ j 1))) ((= i 3)) (car '(1))))))
       (error-text (lambda () (+ 0 'a))))
(check 'error-in-body (lambda () (error-text (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i 3)) (car i)))))
       (error-text (lambda () (car 0))))
(check 'error-no-body (lambda () (error-text (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i 'x))))))
       (error-text (lambda () (= 0 'x))))
(check 'error-no-vars (lambda () (error-text (lambda () (do () ((car 1)))))) (error-text (lambda () (car 1))))
(check 'unbound-end (lambda () (error-type (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i undefined-n)))))) 'unbound-variable)
(check 'unbound-end-1 (lambda () (error-type (lambda () (do ((i 0 (+ i 1))) ((= i undefined-n)))))) 'unbound-variable)
(check 'unbound-step (lambda () (error-type (lambda () (do ((i 0 (+ i undefined-k)) (j 0 (+ j 1))) ((= i 3)) (list i)))))
       'unbound-variable)
(check 'walk-dotted (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x)) (n 0 (+ n 1))) ((null? x)) (car x)))))
       'wrong-type-arg)
(check 'walk-dotted-no-body (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)))))) 'wrong-type-arg)

;; ---- continuations ----
(check 'escape (lambda () (call/cc (lambda (k) (do ((i 0 (+ i 1)) (j 0 (+ j 2))) ((= i 10) 'no) (if (= i 3) (k (list i j)))))))
       '(3 6))
(check 'escape-no-vars (lambda () (let ((n 0)) (call/cc (lambda (k) (do () ((= n 10) 'no) (set! n (+ n 1)) (if (= n 3) (k n)))))))
       3)
;; re-entered after the loop ended: the loop goes on from the values its
;; variables have, as the general loop does
(check 're-enter
       (lambda ()
         (let ((k #f) (n 0) (out '()))
           (let ((r (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((>= i 3) (list i j))
                      (call/cc (lambda (c) (if (= i 1) (set! k c))))
                      (set! out (cons i out)))))
             (set! n (+ n 1))
             (if (< n 3) (k #f))
             (list r n (reverse out)))))
       '((5 5) 3 (0 1 2 3 4)))

(finish)
