;; do loops on the runners' evaluator-driven steps: bodies the runners hand
;; to the evaluator pass by pass (a closure call that no compiled chain or fx
;; function runs), loops without variables whose body compiles, gives up
;; mid-pass or never compiles, and the loop ends, counters and errors that
;; every runner must give exactly as the general loop, run three ways (top
;; level, a body's first and second run).

(load "lib/check.scm")

(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

(define seen '())
(define (note! x) (set! seen (cons x seen)) x) ; a closure: the evaluator runs it
(define (noted thunk) (set! seen '()) (let ((r (thunk))) (list r (reverse seen))))
(define (past-2? x) (> x 2))

(define (fl a) ; a counting loop that meets 0.0 once
  (with-output-to-string (lambda () (display (do ((i a (+ i 1))) ((= i 3) i) (display i))))))
(define (m lst) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x))))

;; ---- counting loops: one body form, several, a >= test, a safe body that assigns ----
(check 'dotimes-one-form (lambda () (noted (lambda () (do ((i 0 (+ i 1))) ((= i 3) i) (note! i))))) '(3 (0 1 2)))
(check 'dotimes-one-form-none (lambda () (noted (lambda () (do ((i 5 (+ i 1))) ((= i 5) 'x) (note! i))))) '(x ()))
(check 'dotimes-forms (lambda () (noted (lambda () (do ((i 0 (+ i 1))) ((= i 2)) (note! i) (note! (- i)))))) '(#t (0 0 1 -1)))
(check 'safe-do-geq (lambda () (noted (lambda () (do ((i 0 (+ i 1))) ((>= i 3) i) (note! i))))) '(3 (0 1 2)))
(check 'safe-do-geq-above (lambda () (noted (lambda () (do ((i 7 (+ i 1))) ((>= i 3) i) (note! i))))) '(7 ()))
(check 'safe-do-assigns
       (lambda () (let ((s 0)) (noted (lambda () (do ((i 0 (+ i 1))) ((= i 4) s) (set! s (+ s i)) (note! s))))))
       '(6 (0 1 3 6)))
(check 'safe-do-limit-var
       (lambda () (let ((n 3) (s 0)) (do ((i 0 (+ i 1))) ((>= i n) (list i s)) (set! s (+ s i)) (note! i))))
       '(3 3))
(check 'safe-do-body-sets-stepper
       (lambda () (noted (lambda () (do ((i 0 (+ i 1))) ((>= i 10) i) (note! i) (set! i (+ i 3))))))
       '(12 (0 4 8)))
(check 'dotimes-body-sets-stepper-float
       (lambda () (noted (lambda () (do ((i 0 (+ i 1))) ((>= i 3) i) (note! i) (if (= i 1) (set! i 1.5))))))
       '(3.5 (0 1 2.5)))
(check 'dotimes-downgrade (lambda () (list (fl 0) (fl 0.0) (fl 0))) '("0123" "0.01.02.03.0" "0123"))
(check 'dotimes-counter-kept
       (lambda () (let ((l '())) (do ((i 0 (+ i 1))) ((= i 3) l) (set! l (cons i l)) (note! i))))
       '(2 1 0))
(check 'dotimes-list-of-counters (lambda () (do ((i 0 (+ i 1)) (lst '() (cons i lst))) ((= i 3) lst))) '(2 1 0))
(check 'dotimes-start-past-end (lambda () (let ((n 0)) (call/cc (lambda (k) (do ((i 5 (+ i 1))) ((= i 3) 'no) (set! n (+ n 1)) (note! i) (if (= n 4) (k i))))))) 8)
(check 'dotimes-negative-index
       (lambda () (let ((v (make-vector 3 0))) (list (error-type (lambda () (do ((i -2 (+ i 1))) ((= i 3)) (vector-set! v i 1)))) v)))
       '(out-of-range #(0 0 0)))
(check 'copy-past-source
       (lambda ()
         (let ((v (make-vector 5 0)) (w (vector 1 2 3)))
           (list (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i (vector-ref w i))))) v)))
       '(out-of-range #(1 2 3 0 0)))
(check 'at-most-positive
       (lambda () (let ((n 0)) (do ((i 9223372036854775805 (+ i 1))) ((= i 9223372036854775807) (list n i)) (set! n (+ n 1)) (note! i))))
       '(2 9223372036854775807))

;; one syntax form that keeps the counter
(define (fw a) (with-output-to-string (lambda () (display (do ((i a (+ i 1))) ((= i 3) i) (when (>= i 0) (display i)))))))
(check 'dotimes-p-downgrade (lambda () (list (fw 0) (fw 0.0) (fw 0))) '("0123" "0.01.02.03.0" "0123"))
(check 'dotimes-p-captured
       (lambda () (let ((fs '())) (do ((i 0 (+ i 1))) ((= i 3) (map (lambda (f) (f)) fs)) (let ((j i)) (set! fs (cons (lambda () j) fs))))))
       '(2 1 0))
(check 'dotimes-p-kept (lambda () (let ((v (vector 0 0 0))) (do ((i 0 (+ i 1))) ((>= i 3) v) (if (> i 0) (vector-set! v i i)))))
       #(0 1 2))
(check 'dotimes-p-sets-stepper
       (lambda () (noted (lambda () (do ((i 0 (+ i 1))) ((= i 6) i) (when (note! i) (set! i (+ i 1)))))))
       '(6 (0 2 4)))

;; ---- fx-computed loops whose body the evaluator runs ----
(check 'dox-one-form (lambda () (noted (lambda () (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((= i 3) (list i j)) (note! (+ i j))))))
       '((3 7) (10 10 10)))
(check 'dox-forms (lambda () (noted (lambda () (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((= i 2) j) (note! i) (note! j)))))
       '(8 (0 10 1 9)))
(check 'dox-no-result (lambda () (m '(b c a d))) '(a d))
(check 'dox-walk-dotted (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (note! (car x))))))
       'wrong-type-arg)

;; ---- simple loops stepped by a stride ----
(check 'simple-up (lambda () (noted (lambda () (do ((i 0 (+ i 2))) ((> i 5) i) (note! i))))) '(6 (0 2 4)))
(check 'simple-down (lambda () (noted (lambda () (do ((i 7 (- i 3))) ((< i 0) i) (note! i))))) '(-2 (7 4 1)))
(check 'simple-float (lambda () (noted (lambda () (do ((i 0.5 (+ i 2))) ((> i 3) i) (note! i))))) '(4.5 (0.5 2.5)))
(check 'simple-sets-counter
       (lambda () (error-text (lambda () (do ((i 0 (+ i 2))) ((> i 9) i) (note! i) (if (= i 4) (set! i 'x))))))
       (error-text (lambda () (+ 'x 2))))

;; ---- no variables ----
(check 'no-vars-compiled
       (lambda () (let ((v (vector 0 0))) (do () ((= (vector-ref v 0) 5) v) (vector-set! v 1 (+ (vector-ref v 1) 2)) (vector-set! v 0 (+ (vector-ref v 0) 1)))))
       #(5 10))
(check 'no-vars-test-value
       (lambda () (let ((l '(b c a d)) (n 0)) (let ((r (do () ((and (eq? (car l) 'a) l)) (set! l (cdr l)) (set! n (+ n 1))))) (list r n))))
       '((a d) 2))
(check 'no-vars-bails
       (lambda () (let ((a 1) (n 0)) (do () ((= n 70) (list n (= a (expt 2 70)))) (set! n (+ n 1)) (set! a (* a 2)))))
       '(70 #t))
(check 'no-vars-evaluated (lambda () (noted (lambda () (let ((n 0)) (do () ((= n 3) n) (note! n) (set! n (+ n 1)))))))
       '(3 (0 1 2)))
(check 'no-vars-error
       (lambda () (let ((v (vector 0 0)) (n 0)) (list (error-type (lambda () (do () ((= n 5)) (vector-set! v n n) (set! n (+ n 1))))) n v)))
       '(out-of-range 2 #(0 1)))

;; ---- no body, a test the evaluator computes ----
(check 'no-body-one-stepper (lambda () (do ((i 0 (+ i 1)) (k 'x)) ((past-2? i) (list i k)))) '(3 x))
(check 'no-body-two-steppers (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j i))) ((past-2? i) (list i j)))) '(3 3))

;; ---- counting loops whose body is one let or let* over reals ----
;; The loops sit in functions defined here, so each of the three ways runs
;; them from a function body: the first call chooses the runner.
;; a float chain that reads the counter gives up where the counter is 0
(define (let-scale v w n) ; let's inits see the outer names
  (do ((i 0 (+ i 1))) ((= i n) i)
    (let ((x (* 2.0 (float-vector-ref v i))) (n 0.5)) (float-vector-set! w i (+ x n)))))
(define (let*-squares v n) ; let*'s second init sees the first
  (let ((acc 0.0))
    (do ((i 0 (+ i 1))) ((>= i n) (list i acc))
      (let* ((x (float-vector-ref v i)) (y (* x x))) (set! acc (+ acc y)) (set! acc (+ acc 0.5))))))
(define (let-shadow x w)
  (do ((i 0 (+ i 1))) ((= i 2))
    (let ((x (+ x 10.0)) (y (* x 2.0))) (float-vector-set! w i (+ x y))))
  (do ((i 2 (+ i 1))) ((= i 4) w)
    (let* ((x (+ x 10.0)) (y (* x 2.0))) (float-vector-set! w i (+ x y)))))
(define (let-bail-binding w) ; a binding's chain gives up at i = 0: the pass runs the whole let
  (let ((s 0.0))
    (do ((i -2 (+ i 1))) ((= i 2) (list w s))
      (let ((x (* 1.0 i))) (float-vector-set! w (+ i 2) x) (set! s (+ s 1.0))))))
(define (let-bail-body) ; the second form gives up at i = 0; the first ran once that pass
  (let ((n 0.0) (acc 0.0))
    (do ((i -2 (+ i 1))) ((= i 3) (list n acc))
      (let ((x 1.0)) (set! n (+ n x)) (set! acc (+ acc (* x i)))))))
(define (let-effect-then-bail) ; a pass run again from its let must not repeat the first binding's store
  (let ((c (float-vector 0.0)))
    (do ((i -1 (+ i 1))) ((= i 2) c)
      (let ((x (float-vector-set! c 0 (+ 1.0 (float-vector-ref c 0)))) (y (* 1.0 i))) (+ x y)))))
(define (let-error v)
  (let ((acc 0.0))
    (list (error-text (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (let ((x (float-vector-ref v i))) (set! acc (+ acc x))))))
          acc)))
(define (let-kept) ; a binding's value that outlives its pass keeps it
  (let ((l '()) (fs '()) (y 0.0) (z 0.0))
    (do ((i 0 (+ i 1))) ((= i 3))
      (let ((x (* 2.0 i))) (set! z y) (set! y x)))
    (do ((i 0 (+ i 1))) ((= i 3) (list y z l (map (lambda (f) (f)) fs)))
      (let ((x (* 1.0 i))) (set! l (cons x l)) (set! fs (cons (lambda () x) fs))))))
(define (let-out-of-range from to) ; the loop end proves no index below 0 or past the vector
  (let ((w (make-float-vector 3 0.0)))
    (list (error-type (lambda () (do ((i from (+ i 1))) ((= i to)) (let ((x 1.0)) (float-vector-set! w i x))))) w)))
(define (let-duplicate) (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (let ((x 1.0) (x 2.0)) (+ x 1.0))))))
(check 'do-let (lambda () (let ((w (make-float-vector 3 0.0))) (list (let-scale (float-vector 1.0 2.0 3.0) w 3) w)))
       '(3 #r(2.5 4.5 6.5)))
(check 'do-let-star (lambda () (let*-squares (float-vector 1.0 2.0 3.0) 3)) '(3 15.5))
(check 'do-let-shadow (lambda () (let-shadow 1.0 (make-float-vector 4 0.0))) #r(13.0 13.0 33.0 33.0))
(check 'do-let-bail-binding (lambda () (let-bail-binding (make-float-vector 4 0.0))) '(#r(-2.0 -1.0 0.0 1.0) 4.0))
(check 'do-let-bail-body (lambda () (let-bail-body)) '(5.0 0.0))
(check 'do-let-effect-then-bail (lambda () (let-effect-then-bail)) #r(3.0))
(check 'do-let-error (lambda () (let-error (float-vector 1.0 2.0)))
       (list (error-text (lambda () (float-vector-ref (float-vector 1.0 2.0) 2))) 3.0))
(check 'do-let-kept (lambda () (let-kept)) '(4.0 2.0 (2.0 1.0 0.0) (2.0 1.0 0.0)))
(check 'do-let-out-of-range (lambda () (list (let-out-of-range -2 3) (let-out-of-range 0 5)))
       '((out-of-range #r(0.0 0.0 0.0)) (out-of-range #r(1.0 1.0 1.0))))
(check 'do-let-duplicate (lambda () (let-duplicate)) (error-type (lambda () (let ((x 1.0) (x 2.0)) x))))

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

;; ---- one stepper counted by 1, one compiled form: whole copies and counted passes ----
;; a copy ended by (= i n) runs as one copy up to n, or up to the end of the
;; shorter sequence, where the element loop's error comes after the part it
;; copied; a loop started at or above n, or below 0, runs pass by pass
(define (outcome thunk) (catch #t thunk (lambda (type info) (list type (apply format #f info)))))
(define (cc-vector v w s n) (list (outcome (lambda () (do ((i s (+ i 1)) (k 0)) ((= i n) (list i k)) (vector-set! v i (vector-ref w i))))) v))
(define (cc-vector-flip v w s n) (list (outcome (lambda () (do ((i s (+ i 1)) (k 0)) ((= n i) i) (vector-set! v i (vector-ref w i))))) v))
(define (cc-string d s n) (list (outcome (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (string-set! d i (string-ref s i))))) d))
(define (cc-ints d s n) (list (outcome (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (int-vector-set! d i (int-vector-ref s i))))) d))
(define (cc-floats d s n) (list (outcome (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (float-vector-set! d i (float-vector-ref s i))))) d))
(define (cc-fill v n) (list (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (vector-set! v i (* 2 k))) v))
(define (cc-set-source v n) ; the body rebinds nothing, but the source is the target itself
  (list (do ((i 1 (+ i 1)) (k 0)) ((= i n) i) (vector-set! v i (vector-ref v (- i 1)))) v))
(define (cc-passes n) (let ((acc '())) (do ((i 0 (+ i 1)) (k 0)) ((= i n) (list i acc)) (set! acc (cons i acc)))))
(define (cc-assigns) (let ((acc '())) (do ((i 0 (+ i 1)) (k 0)) ((>= i 10) (list i acc)) (set! acc (cons i acc)) (set! i (+ i 2)))))
(define (cc-assigns-real) (let ((acc '())) (do ((i 0 (+ i 1)) (k 0)) ((>= i 3) (list i acc)) (set! acc (cons i acc)) (if (= i 1) (set! i 1.5)))))
(define (cc-top k0) (let ((k 0)) (list (outcome (lambda () (do ((i k0 (+ i 1)) (j 0)) ((= k 3) i) (set! k (+ k 1))))) k)))
(define (cc-kinds x) ; steppers of every kind beside the counter
  (let ((acc '()))
    (do ((i 0 (+ i 1)) (y x (+ y x)) (s "" (string-append s "a")) (l '() (cons i l))) ((= i 3) (list y s l acc))
      (set! acc (cons (list i y) acc)))))
(define big 9223372036854775805)

(check 'cc-vector (lambda () (cc-vector (make-vector 5 0) (vector 1 2 3 4 5) 0 3)) '((3 0) #(1 2 3 0 0)))
(check 'cc-vector-from (lambda () (cc-vector (make-vector 5 0) (vector 1 2 3 4 5) 2 5)) '((5 0) #(0 0 3 4 5)))
(check 'cc-vector-flip (lambda () (cc-vector-flip (make-vector 3 0) (vector 1 2 3) 0 3)) '(3 #(1 2 3)))
(check 'cc-past-source (lambda () (cc-vector (make-vector 5 0) (vector 1 2 3) 0 5))
       (list (error-text (lambda () (vector-ref (vector 1 2 3) 3))) #(1 2 3 0 0)))
(check 'cc-past-target (lambda () (cc-vector (make-vector 2 0) (vector 1 2 3 4) 0 4))
       (list (error-text (lambda () (vector-set! (make-vector 2 0) 2 3))) #(1 2)))
(check 'cc-above-bound (lambda () (cc-vector (make-vector 6 0) (vector 1 2 3 4 5 6) 4 2))
       (list (error-text (lambda () (vector-ref (vector 1 2 3 4 5 6) 6))) #(0 0 0 0 5 6)))
(check 'cc-negative (lambda () (cc-vector (make-vector 3 0) (vector 1 2 3) -1 3))
       (list (error-text (lambda () (vector-ref (vector 1 2 3) -1))) #(0 0 0)))
(check 'cc-at-bound (lambda () (cc-vector (make-vector 2 0) (vector 1 2) 2 2)) '((2 0) #(0 0)))
(check 'cc-immutable (lambda () (car (cc-vector (immutable! (vector 0 0)) (vector 1 2) 0 2)))
       (error-text (lambda () (vector-set! (immutable! (vector 0 0)) 0 1))))
(check 'cc-string (lambda () (list (cc-string (make-string 3 #\-) "abcd" 3) (cc-string (make-string 4 #\-) "ab" 4)))
       (list '(3 "abc") (list (error-text (lambda () (string-ref "ab" 2))) "ab--")))
(check 'cc-ints (lambda () (list (cc-ints (make-int-vector 3 0) (int-vector 7 8 9) 3) (cc-ints (make-int-vector 3 0) (int-vector 7) 3)))
       (list '(3 #i(7 8 9)) (list (error-text (lambda () (int-vector-ref (int-vector 7) 1))) #i(7 0 0))))
(check 'cc-floats (lambda () (list (cc-floats (make-float-vector 2 0.0) (float-vector 1.5 2.5) 2) (cc-floats (make-float-vector 3 0.0) (float-vector 1.5) 3)))
       (list '(2 #r(1.5 2.5)) (list (error-text (lambda () (float-vector-ref (float-vector 1.5) 1))) #r(1.5 0.0 0.0))))
(check 'cc-fill (lambda () (cc-fill (make-vector 3 #f) 3)) '(3 #(0 0 0)))
(check 'cc-set-source (lambda () (cc-set-source (vector 1 2 3 4) 4)) '(4 #(1 1 1 1)))
(check 'cc-passes (lambda () (cc-passes 5)) '(5 (4 3 2 1 0)))
(check 'cc-assigns (lambda () (cc-assigns)) '(12 (9 6 3 0)))
(check 'cc-assigns-real (lambda () (cc-assigns-real)) '(3.5 (2.5 1 0)))
(check 'cc-top (lambda () (cc-top big)) (list (outcome (lambda () (let ((i big)) (+ (+ (+ i 1) 1) 1)))) 3))
(check 'cc-kinds (lambda () (list (cc-kinds 1) (cc-kinds 0.5)))
       '((4 "aaa" (2 1 0) ((2 3) (1 2) (0 1))) (2.0 "aaa" (2 1 0) ((2 1.5) (1 1.0) (0 0.5)))))

(finish)
