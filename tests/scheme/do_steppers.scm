;; do loops of several steppers, fx-computed inits, steps and tests, list
;; walks and loops without a body, run three ways (top level, a body's
;; first and second run): parallel steppers, results and none, bodies that
;; assign a stepper, bodies the evaluator runs pass by pass, and bodies of
;; several forms that the compiled cells run.

(load "lib/check.scm")

;; the error's type and its message
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

(define (past-2? x) (> x 2)) ; a test the fx chooser leaves to the evaluator
(define seen '())
(define (note! x) (set! seen (cons x seen)) x) ; a closure: the evaluator runs it
(define (noted thunk) (set! seen '()) (let ((r (thunk))) (list r (reverse seen))))
(define (m lst) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x))))

;; ---- the general loop ----
(check 'no-body (lambda () (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 4) s))) 6)
(check 'parallel-steppers (lambda () (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j))) 2)
(check 'stepper-list (lambda () (do ((i 0 (+ i 1)) (lst '() (cons i lst))) ((= i 3) lst))) '(2 1 0))
(check 'list-walk (lambda () (let ((s 0)) (do ((x '(1 2 3) (cdr x))) ((null? x) s) (set! s (+ s (car x)))))) 6)
(check 'list-walk-dotted (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (car x))))) 'wrong-type-arg)
(check 'end-value-no-result
       (lambda () (let ((m (lambda (lst) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x)))))) (m '(b c a d))))
       '(a d))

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

;; ---- fx-computed loops whose body the evaluator runs ----
(check 'dox-one-form (lambda () (noted (lambda () (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((= i 3) (list i j)) (note! (+ i j))))))
       '((3 7) (10 10 10)))
(check 'dox-forms (lambda () (noted (lambda () (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((= i 2) j) (note! i) (note! j)))))
       '(8 (0 10 1 9)))
(check 'dox-no-result (lambda () (m '(b c a d))) '(a d))
(check 'dox-walk-dotted (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (note! (car x))))))
       'wrong-type-arg)

;; ---- no body, a test the evaluator computes ----
(check 'no-body-one-stepper (lambda () (do ((i 0 (+ i 1)) (k 'x)) ((past-2? i) (list i k)))) '(3 x))
(check 'no-body-two-steppers (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j i))) ((past-2? i) (list i j)))) '(3 3))

;; ---- fx-computed loops whose body of several forms is compiled ----
;; In functions defined here, so the loops reach the fx runner with a body
;; the compiled cells run; each pass's steps and test stay fx calls.
(define (cx-fill v n) ; two steppers; the second form reads both
  (let ((s 0))
    (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((= i n) (list i j s v))
      (vector-set! v i j)
      (set! s (+ s j)))))
(define (cx-bail m) ; the second form leaves the integers at pass 62: the first must not run twice
  (let ((a 1) (n 0))
    (do ((i 0 (+ i 1)) (k 0 (+ k 2))) ((= i m) (list i k n (= a (expt 2 m))))
      (set! n (+ n 1))
      (set! a (* a 2)))))
(define (cx-sets-stepper) ; the body's assignment is stepped from
  (let ((s 0))
    (do ((i 0 (+ i 1)) (k 0 (+ k 1))) ((>= i 10) (list i k s))
      (set! s (+ s i))
      (set! i (+ i 2)))))
(define (cx-error v) ; an element error mid-loop: the stores before it stay
  (let ((n 0))
    (list (error-text (lambda () (do ((i 0 (+ i 1)) (j 5 (+ j 1))) ((= i 4)) (vector-set! v i j) (set! n (+ n 1)))))
          n v)))
(define (cx-reals) ; reals built in the body are kept, never changed afterwards
  (let ((l '()))
    (do ((i 0 (+ i 1)) (x 0.0)) ((= i 3) (list x l))
      (set! x (+ x 0.5))
      (set! l (cons x l)))))
(define (cx-counters) ; stepper values kept by the body
  (let ((l '()))
    (do ((i 0 (+ i 1)) (j 100 (- j 1))) ((= i 3) l)
      (set! l (cons i l))
      (set! l (cons j l)))))
(define (cx-ended-at-start) (let ((n 0)) (do ((i 5 (+ i 1)) (j 0 (+ j 1))) ((> i 2) (list i j n)) (set! n (+ n 1)) (set! n (* n 2)))))
(define (cx-kinds x) ; run with integers, then reals: each run compiles for its own values
  (let ((s 0))
    (do ((i 0 (+ i 1)) (y x (+ y x))) ((= i 3) (list y s))
      (set! s (+ s y))
      (set! s (* s 2)))))
(define (cx-copy v w n) ; a copy whose end passes the source: the element error, no read past it
  (list (error-type (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n)) (vector-set! v i (vector-ref w i)) (set! k i)))) v))
(define (cx-never) ; bodies that never compile (a definition, a nested loop) run through the evaluator
  (let ((l '()))
    (do ((i 0 (+ i 1)) (j 0 (+ j 2))) ((= i 2))
      (define z (+ i j))
      (set! l (cons z l)))
    (do ((i 0 (+ i 1)) (j 0 (+ j 2))) ((= i 2) l)
      (do ((k 0 (+ k 1))) ((= k 2)) (set! l (cons k l)))
      (set! l (cons j l)))))
(check 'cx-never (lambda () (cx-never)) '(2 1 0 0 1 0 3 0))
(check 'cx-fill (lambda () (cx-fill (make-vector 3 #f) 3)) '(3 7 27 #(10 9 8)))
(check 'cx-bail (lambda () (cx-bail 70)) '(70 140 70 #t))
(check 'cx-sets-stepper (lambda () (cx-sets-stepper)) '(12 4 18))
(check 'cx-error (lambda () (cx-error (make-vector 2 0)))
       (list (error-text (lambda () (vector-set! (make-vector 2 0) 2 7))) 2 #(5 6)))
(check 'cx-reals (lambda () (cx-reals)) '(1.5 (1.5 1.0 0.5)))
(check 'cx-counters (lambda () (cx-counters)) '(98 2 99 1 100 0))
(check 'cx-ended-at-start (lambda () (cx-ended-at-start)) '(5 0 0))
(check 'cx-kinds (lambda () (list (cx-kinds 1) (cx-kinds 0.5) (cx-kinds 2))) '((4 22) (2.0 11.0) (8 44)))
(check 'cx-copy (lambda () (cx-copy (make-vector 4 0) (vector 1 2) 4)) '(out-of-range #(1 2 0 0)))

(finish)
