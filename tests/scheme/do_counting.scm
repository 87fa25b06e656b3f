;; Counting do loops, one variable stepped by a constant and ended by a
;; comparison, run three ways (top level, a body's first and second run)
;; and compared with the general loop: counting up and down by any step,
;; from above their end, with a variable end, with a body that assigns the
;; counter or the end, kept or returned counters, float counters, bodies
;; the evaluator runs pass by pass, strides, and counters whose steps never
;; meet an = test.

(load "lib/check.scm")

(define (output-of thunk)
  (let ((p (open-output-string)))
    (let ((v (with-output-to-string (lambda () (set! p (thunk))))))
      (list v p))))

;; the error's type and its message
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

(define seen '())
(define (note! x) (set! seen (cons x seen)) x) ; a closure: the evaluator runs it
(define (noted thunk) (set! seen '()) (let ((r (thunk))) (list r (reverse seen))))
(define (fl-text a) ; a counting loop that meets 0.0 once
  (with-output-to-string (lambda () (display (do ((i a (+ i 1))) ((= i 3) i) (display i))))))

;; ---- counting loops ----
(check 'count-up (lambda () (let ((s 0)) (do ((i 0 (+ i 1))) ((= i 10) (list i s)) (set! s (+ s i))))) '(10 45))
(check 'count-no-result (lambda () (let ((v (make-vector 3 0))) (list (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i i)) v)))
       '(#t #(0 1 2)))
(check 'count-zero-passes (lambda () (let ((n 0)) (do ((i 5 (+ i 1))) ((= i 5) (list i n)) (set! n (+ n 1))))) '(5 0))
(check 'count-by-3 (lambda () (let ((l '())) (do ((i 0 (+ i 3))) ((= i 12) (reverse l)) (set! l (cons i l)))))
       '(0 3 6 9))
(check 'count-1-plus (lambda () (let ((l '())) (do ((i 0 (+ 1 i))) ((= i 3) l) (set! l (cons i l))))) '(2 1 0))
(check 'count-down (lambda () (let ((l '())) (do ((i 3 (+ i -1))) ((= i 0) l) (set! l (cons i l))))) '(1 2 3))
(check 'count-variable-end (lambda () (let ((n 4) (s 0)) (do ((i 0 (+ i 1))) ((= i n) s) (set! s (+ s i))))) 6)
(check 'count-big (lambda () (let ((s 0)) (do ((i 0 (+ i 1))) ((= i 20000) s) (set! s (+ s 1))))) 20000)
(check 'count-fx-body (lambda () (let ((v (make-vector 5 0))) (do ((i 0 (+ i 1))) ((= i 5) v) (vector-set! v i (* i i)))))
       #(0 1 4 9 16))
(check 'count-several-forms
       (lambda () (let ((a 0) (b 0)) (do ((i 0 (+ i 1))) ((= i 4) (list a b)) (set! a (+ a i)) (set! b (- b i)))))
       '(6 -6))
;; an end the counter jumps over: the general loop's count, stopped by the body
(check 'count-skips-end
       (lambda () (let ((n 0)) (call-with-exit (lambda (out) (do ((i 0 (+ i 2))) ((= i 5) 'never) (set! n (+ n 1)) (if (> n 10) (out n)))))))
       11)
;; started above its end with =: counts on, as the general loop does
(check 'count-above-end
       (lambda () (let ((n 0)) (call-with-exit (lambda (out) (do ((i 5 (+ i 1))) ((= i 3) 'never) (set! n (+ n 1)) (if (= i 9) (out (list i n))))))))
       '(9 5))
;; the body assigns the counter or the end: each pass sees the assignment
(check 'body-sets-counter (lambda () (let ((l '())) (do ((i 0 (+ i 1))) ((= i 12) (reverse l)) (set! l (cons i l)) (set! i (+ i 2)))))
       '(0 3 6 9))
(check 'body-sets-counter-real (lambda () (let ((l '())) (do ((i 0 (+ i 1))) ((= i 4) (list i (reverse l))) (set! l (cons i l)) (if (= i 1) (set! i 1.0)))))
       '(4.0 (0 1 2.0 3.0)))
(check 'body-sets-end (lambda () (let ((n 10) (c 0)) (do ((i 0 (+ i 1))) ((= i n) (list i c)) (set! c (+ c 1)) (set! n 3))))
       '(3 3))
(check 'end-becomes-real (lambda () (let ((n 10)) (do ((i 0 (+ i 1))) ((= i n) i) (set! n 2.0)))) 2)
;; kept and returned counters are ordinary integers
(check 'kept-counters (lambda () (let ((l '())) (do ((i 9000 (+ i 1))) ((= i 9003) (list i l)) (set! l (cons i l)))))
       '(9003 (9002 9001 9000)))
(check 'captured-counter (lambda () (let ((fs '())) (do ((i 9000 (+ i 1))) ((= i 9002) (map (lambda (f) (f)) fs)) (set! fs (cons (lambda () i) fs)))))
       '(9002 9002)) ; one binding for the whole loop, as the general loop has
(check 'returned-counter (lambda () (let ((r (do ((i 9000 (+ i 1))) ((= i 9002) i) (+ i 1)))) (list r (+ r 0) (eqv? r 9002)))) '(9002 9002 #t))
(check 'kept-in-vector (lambda () (let ((v (make-vector 2 0))) (do ((i 9000 (+ i 1))) ((= i 9002) v) (vector-set! v (- i 9000) (+ i 0)))))
       #(9000 9001))
;; a float or non-integer counter: the general loop's arithmetic
(check 'float-counter (lambda () (let ((l '())) (do ((i 0.0 (+ i 1))) ((= i 3) l) (set! l (cons i l))))) '(2.0 1.0 0.0))
(check 'rational-counter (lambda () (do ((i 1/2 (+ i 1)) (n 0 (+ n 1))) ((= n 2) i))) 5/2)
;; counting up to the largest integer stops there
(check 'up-to-largest
       (lambda () (let ((big (*zv* 'most-positive-fixnum)) (n 0)) (do ((i (- big 2) (+ i 1))) ((= i big) (list (= i big) n)) (set! n (+ n 1)))))
       '(#t 2))

(check 'count-geq (lambda () (let ((l '())) (do ((i 0 (+ i 1))) ((>= i 3) l) (set! l (cons i l))))) '(2 1 0))

;; ---- the same loop given an integer, a float, then an integer again ----
(define (fl a) (do ((i a (+ i 1))) ((= i 3) i) (display i)))
(check 'downgrade-keeps-step (lambda () (list (output-of (lambda () (fl 0))) (output-of (lambda () (fl 0.0))) (output-of (lambda () (fl 0)))))
       '(("012" 3) ("0.01.02.0" 3.0) ("012" 3)))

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

;; ---- counting loops whose body the evaluator runs: one body form, several, a >= test, a safe body that assigns ----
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
(check 'dotimes-downgrade (lambda () (list (fl-text 0) (fl-text 0.0) (fl-text 0))) '("0123" "0.01.02.03.0" "0123"))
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

;; ---- simple loops stepped by a stride ----
(check 'simple-up (lambda () (noted (lambda () (do ((i 0 (+ i 2))) ((> i 5) i) (note! i))))) '(6 (0 2 4)))
(check 'simple-down (lambda () (noted (lambda () (do ((i 7 (- i 3))) ((< i 0) i) (note! i))))) '(-2 (7 4 1)))
(check 'simple-float (lambda () (noted (lambda () (do ((i 0.5 (+ i 2))) ((> i 3) i) (note! i))))) '(4.5 (0.5 2.5)))
(check 'simple-sets-counter
       (lambda () (error-text (lambda () (do ((i 0 (+ i 2))) ((> i 9) i) (note! i) (if (= i 4) (set! i 'x))))))
       (error-text (lambda () (+ 'x 2))))

(finish)
