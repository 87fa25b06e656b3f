;; A ratio divided by an integer stays exact whenever the reduced quotient
;; fits, also when the denominator times the divisor would not.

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

(finish)
