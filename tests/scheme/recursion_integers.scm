;; Self-recursive functions of one integer parameter whose branch combines
;; one self call with another operand by +, - or *: each must give what a
;; chain of real calls gives, through overflow into reals, an error deep in
;; the run, a million levels and a name rebound during the run.

(load "lib/check.scm")

;; the four one-call shapes with +, - and * on integer arguments, the
;; operand before or after the self call, as real calls give them
(check 'one-call-integers
       (lambda ()
         (define (fact n) (if (= n 0) 1 (* n (fact (- n 1)))))
         (define (cnt n) (if (= n 0) 0 (+ 1 (cnt (- n 1)))))
         (define (alt n) (if (< n 1) 0 (- n (alt (- n 1)))))
         (define (sm n) (if (< n 3) (* n 10) (+ (sm (- n 2)) n)))
         (define (factm n) (if (> n 0) (* n (factm (- n 1))) 1))
         (define (g n) (if (= n 0) 0 (- (g (- n 1)) n)))
         (define (g2 n) (if (> n 0) (- (g2 (- n 1)) (* n n)) 7))
         (list (fact 20) (fact 0) (cnt 1000) (cnt -0) (alt 5) (alt 6) (sm 7) (sm 8) (sm 2)
               (factm 10) (g 3) (g 100) (g2 3) (g2 0)))
       '(2432902008176640000 1 1000 0 3 3 25 38 20 3628800 -6 -5050 -7 7))

;; an integer that overflows in the combination, in the operand computed
;; after the self call or in the next level's argument: each level once,
;; and the real the general path gives
(check 'one-call-overflow
       (lambda ()
         (define (fact n) (if (= n 0) 1 (* n (fact (- n 1)))))
         (define (top n) (if (= n 0) 9223372036854775807 (+ 1 (top (- n 1)))))
         (define (q n) (if (= n 0) 0 (- (q (- n 1)) (* n 4611686018427387904))))
         (define (w n) (if (> n 5000000000000000000) n (+ 1 (w (* n 3)))))
         (define (cnt-out n) (if (= n 0) 0 (+ 1 (cnt-out (- n 1)))))
         (list (= (fact 21) (* 21.0 (fact 20))) (real? (fact 21)) (fact 20)
               (= (top 3) (+ 1 (+ 1 (+ 1 9223372036854775807)))) (real? (top 3))
               (= (q 2) (- (- 0 4611686018427387904) (* 2 4611686018427387904))) (real? (q 2))
               (= (w 1) (* (expt 3 39) 3)) (real? (w 1))
               (cnt-out 5)))
       '(#t #t 2432902008176640000 #t #t #t #t #t #t 5))

;; an error thrown from level 1000 of a run over integers is caught, and
;; the function then runs again from depth 0
(check 'one-call-error-deep
       (lambda ()
         (define (f n) (if (= n 0) 0 (+ (quotient 1000 (- n 1000)) (f (- n 1)))))
         (define (f2 n) (if (= n 0) 0 (- (f2 (- n 1)) (quotient 1000 (- n 1000)))))
         (define (sum-q k) (do ((i 1 (+ i 1)) (s 0 (+ s (quotient 1000 (- i 1000))))) ((> i k) s)))
         (list (catch #t (lambda () (f 2000)) (lambda (type info) type)) (= (f 999) (sum-q 999)) (f 3)
               (catch #t (lambda () (f2 1500)) (lambda (type info) type)) (= (f2 999) (- (sum-q 999)))))
       (list (catch #t (lambda () (quotient 1 0)) (lambda (type info) type)) #t -3
             (catch #t (lambda () (quotient 1 0)) (lambda (type info) type)) #t))

;; a million levels over integers, run once (by a thunk that takes any
;; arguments) to keep the stress builds quick
(check 'one-call-deep
       (lambda args
         (define (cnt n) (if (= n 0) 0 (+ 1 (cnt (- n 1)))))
         (define (g n) (if (> n 0) (- (g (- n 1)) 1) 0))
         (list (cnt 1000000) (g 1000000) (cnt 2048) (cnt 2049)))
       '(1000000 -1000000 2048 2049))

;; the name rebound during a run over integers, and + bound locally to
;; another built-in than the global one
(check 'one-call-rebound
       (lambda ()
         (define (c n) (if (= n 0) 0 (+ (hook n) (c (- n 1)))))
         (define (hook n) (if (= n 3) (set! c (lambda (n) 1000))) 1)
         (define (c2 n) (if (= n 0) 0 (- (c2 (hook2 n)) n)))
         (define (hook2 n) (if (= n 2) (set! c2 (lambda (n) 100))) (- n 1))
         (list (c 5) (c 5) (c2 4) (let ((+ -)) (define (d n) (if (= n 0) 0 (+ n (d (- n 1))))) (d 4))))
       '(1003 1000 90 2))

(finish)
