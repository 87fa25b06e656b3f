;; A ratio divided by an integer stays exact whenever the reduced quotient
;; fits, also when the denominator times the divisor would not; and the
;; remainder of a signed zero is the same in a compiled float loop as on the
;; general path: by an integer divisor x minus the exact product y * q, so
;; -0.0 itself, and by a real or ratio divisor x - y * q in reals, 0.0.

(load "lib/check.scm")

(define big 4611686018427387905) ; twice it does not fit in 64 bits

(check 'ratio-by-integer-reduces-first
       (lambda ()
         (let ((x (/ 2 big)) (two 2))
           (list (/ x 2) (/ x two) (/ x 2 1) (/ (/ 3 big) -3) (/ (/ -6 big) 3)
                 (/ -9223372036854775808/3 -9223372036854775808)
                 (/ -9223372036854775807/9223372036854775806 -9223372036854775807))))
       (list (/ 1 big) (/ 1 big) (/ 1 big) (/ -1 big) (/ -2 big) 1/3 1/9223372036854775806))

;; what does not fit after the reduction becomes a real
(check 'ratio-by-integer-too-large
       (lambda () (let ((x (/ 4 big))) (list (/ x 6) (/ (/ -6 big) 4) (/ 1/3 -9223372036854775808))))
       (list (/ 4.0 (* 6.0 big)) (/ -6.0 (* 4.0 big)) (/ 1.0 (* 3.0 -9223372036854775808.0))))

(define (shown . xs) (map number->string xs))

;; x in a float loop: each remainder is stored into a float variable
(check 'remainders-of-signed-zeros-in-a-float-loop
       (lambda ()
         (let ((x -0.0) (r 1.0) (s 1.0) (t 1.0) (u 1.0) (v 1.0) (w 1.0) (y 1.0) (z 1.0))
           (do ((k 0 (+ k 1)))
               ((= k 3) (shown r s t u v w y z))
             (set! r (remainder x 2))
             (set! s (remainder x -2))
             (set! t (remainder x 1))
             (set! u (remainder x -3))
             (set! v (remainder x 2.0))
             (set! w (remainder x -2.0))
             (set! y (remainder (- x) 2))
             (set! z (remainder (- x) -2.0)))))
       '("-0.0" "-0.0" "-0.0" "-0.0" "0.0" "0.0" "0.0" "0.0"))

(check 'remainders-of-signed-zeros
       (lambda ()
         (let ((x -0.0))
           (shown (remainder x 2) (remainder x -1) (remainder x 2.0) (remainder x -2.0) (remainder x 1/2)
                  (remainder x -1/2) (remainder 0.0 -2.0) (remainder 0 -2.0))))
       '("-0.0" "-0.0" "0.0" "0.0" "0.0" "0.0" "0.0" "0.0"))

(finish)
