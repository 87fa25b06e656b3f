;; do loops of every shape, run three ways (top level, a body's first and
;; second run) and compared with the general loop: counting loops up and
;; down by any step, from above their end, with a variable end, with a
;; body that assigns the counter or the end, kept or returned counters,
;; float counters, list walks, loops without variables or without a body,
;; and errors raised from inside a counting loop.

(load "lib/check.scm")

(define (output-of thunk)
  (let ((p (open-output-string)))
    (let ((v (with-output-to-string (lambda () (set! p (thunk))))))
      (list v p))))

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

;; ---- errors from inside a counting loop ----
(check 'out-of-range-below
       (lambda () (let ((v (make-vector 3 0))) (list (error-type (lambda () (do ((i -2 (+ i 1))) ((= i 3)) (vector-set! v i 1)))) v)))
       '(out-of-range #(0 0 0)))
(check 'out-of-range-above
       (lambda () (let ((v (make-vector 3 0))) (list (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 4)) (vector-set! v i 1)))) v)))
       '(out-of-range #(1 1 1)))
(check 'unbound-end (lambda () (error-type (lambda () (do ((i 0 (+ i 1))) ((= i undefined-n)))))) 'unbound-variable)
(check 'unbound-end-body (lambda () (error-type (lambda () (do ((i 0 (+ i 1))) ((= i undefined-n)) (display i))))) 'unbound-variable)
(check 'end-not-number (lambda () (let ((n 'x)) (error-type (lambda () (do ((i 0 (+ i 1))) ((= i n)) (+ i 1)))))) 'wrong-type-arg)

;; ---- the same loop given an integer, a float, then an integer again ----
(define (fl a) (do ((i a (+ i 1))) ((= i 3) i) (display i)))
(check 'downgrade-keeps-step (lambda () (list (output-of (lambda () (fl 0))) (output-of (lambda () (fl 0.0))) (output-of (lambda () (fl 0)))))
       '(("012" 3) ("0.01.02.0" 3.0) ("012" 3)))

;; ---- other shapes (the general loop) ----
(check 'no-vars (lambda () (let ((n 0)) (do () ((= n 3) n) (set! n (+ n 1))))) 3)
(check 'no-body (lambda () (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 4) s))) 6)
(check 'parallel-steppers (lambda () (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j))) 2)
(check 'stepper-list (lambda () (do ((i 0 (+ i 1)) (lst '() (cons i lst))) ((= i 3) lst))) '(2 1 0))
(check 'list-walk (lambda () (let ((s 0)) (do ((x '(1 2 3) (cdr x))) ((null? x) s) (set! s (+ s (car x)))))) 6)
(check 'list-walk-dotted (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (car x))))) 'wrong-type-arg)
(check 'end-value-no-result
       (lambda () (let ((m (lambda (lst) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x)))))) (m '(b c a d))))
       '(a d))
(check 'count-geq (lambda () (let ((l '())) (do ((i 0 (+ i 1))) ((>= i 3) l) (set! l (cons i l))))) '(2 1 0))

;; ---- the syntax errors are unchanged ----
(for-each
 (lambda (form)
   (check (list 'syntax form) (lambda () (error-type (lambda () (eval form)))) 'syntax-error))
 '((do ((i 0) (i 1)) (#t)) (do ((i 0 1 2)) (#t)) (do ((i 0 . 1)) (#t)) (do ((i)) (#t)) (do (i) (#t))
   (do ((1 2)) (#t)) (do () (#t . 1)) (do () (#t) . 1) (do ((i 0)) . 1) (do 1 (#t))))

(finish)
