;; Numbers: exact and inexact arithmetic with overflow to reals at the
;; 64-bit limits, integer division signs, max/min, comparisons, radix
;; conversion, exactness, rounding, sqrt/expt/exp/log, gcd/lcm, bitwise
;; operations and seeded random states, with their error types.
;; Each case runs its thunk twice (first and later evaluations must agree);
;; a failed check prints the case and both values and the file exits 1.

(load "lib/check.scm")

(define most-positive 9223372036854775807)
(define most-negative -9223372036854775808)

;; addition, subtraction, multiplication with exact results and overflow to reals
(check '+ (lambda () (list (+) (+ 5) (+ 1/2) (+ 1 2 3) (+ 1/2 1/2) (+ 1/2 1/3) (+ 1/6 1/3) (+ 3 1/2))) '(0 5 1/2 6 1 5/6 1/2 7/2))
(check '+-inexact (lambda () (list (+ 0.5 1/2) (+ 1 2.0))) '(1.0 3.0))
(check '+-overflow (lambda () (list (+ most-positive 1) (+ most-negative -1))) '(9.223372036854776e18 -9.223372036854776e18))
(check '- (lambda () (list (- 5) (- 1/2) (- 10 1 2) (- 1/2 1/2) (- 1/2 1/3) (- 3 1/2) (- 1/2 3) (- 0 1/2))) '(-5 -1/2 7 0 1/6 5/2 -5/2 -1/2))
(check '--inexact (lambda () (list (- 0 2.0) (- 1 0.5))) '(-2.0 0.5))
(check '--overflow (lambda () (list (- 1 most-negative) (- most-negative 1))) '(9.223372036854776e18 -9.223372036854776e18))
(check '--negate-min (lambda () (error-of (lambda () (- most-negative)))) 'out-of-range)
(check '* (lambda () (list (*) (* 5) (* 2 3 4) (* 1/2 2) (* 2/3 3/4) (* 3037000499 3037000499))) '(1 5 24 1 1/2 9223372030926249001))
(check '*-inexact (lambda () (list (* 2 0.5) (* 4611686018427387904 2) (* 3037000500 3037000500))) '(1.0 9.223372036854776e18 9.22337203700025e18))
(check '/ (lambda () (list (/ 6 4) (/ 6 3) (/ 1 -3) (/ 1/3 2/3) (/ 1/2 1/4) (/ 2) (/ 4 2.0))) '(3/2 2 -1/3 1/2 2 1/2 2.0))
(check '/-min (lambda () (/ most-negative -1)) 9.223372036854776e18)
(check '/-inf (lambda () (list (/ 5 +inf.0) (/ +inf.0 2) (/ +inf.0 -2) (/ -inf.0 -1/2))) '(0.0 +inf.0 -inf.0 +inf.0))
(check '/-nan (lambda () (list (nan? (/ +inf.0 +inf.0)) (nan? (/ 0.0 +nan.0)))) '(#t #t))
(check 'division-by-zero
       (lambda () (list (error-of (lambda () (/ 1 0))) (error-of (lambda () (/ 1.0 0))) (error-of (lambda () (/ 1 0.0)))
                        (error-of (lambda () (/ 1.0 -0.0))) (error-of (lambda () (/ 0)))))
       '(division-by-zero division-by-zero division-by-zero division-by-zero division-by-zero))
(check 'arith-wrong-type
       (lambda () (list (error-of (lambda () (+ 1 'a))) (error-of (lambda () (- 'a 1))) (error-of (lambda () (* 2 "x")))
                        (error-of (lambda () (/ 1 'a)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg))
;; the error names the position of the bad argument
(check 'arith-position
       (lambda () (catch #t (lambda () (+ 1 2 3 'a 5)) (lambda (type info) (cdr info))))
       '("+" 4 a "a symbol" "a number"))

;; quotient, remainder, modulo and their signs
(check 'quotient (lambda () (list (quotient 7 2) (quotient -7 2) (quotient 7 -2) (quotient -7 -2) (quotient 7.5 2) (quotient 7/2 1/2))) '(3 -3 -3 3 3 7))
(check 'remainder (lambda () (list (remainder 7 2) (remainder -7 2) (remainder 7 -2) (remainder 7.5 2) (remainder 7/2 2) (remainder most-negative -1))) '(1 -1 1 1.5 3/2 0))
(check 'modulo (lambda () (list (modulo 7 2) (modulo -7 2) (modulo 7 -2) (modulo -7 -2) (modulo 7 0) (modulo -7/2 2) (modulo 5.5 -2) (modulo most-negative -1))) '(1 1 -1 -1 7 1/2 -0.5 0))
(check 'quotient-errors
       (lambda () (list (error-of (lambda () (quotient 7 0))) (error-of (lambda () (remainder 7 0)))
                        (error-of (lambda () (quotient most-negative -1))) (error-of (lambda () (quotient 1+i 2)))))
       '(division-by-zero division-by-zero out-of-range wrong-type-arg))

;; max and min keep exactness of the chosen argument
(check 'max-min (lambda () (list (max 3 2.0) (max 1 2.0) (min 1/2 0.75) (max 1/2 0.25) (max 1 1.0) (min 1.0 1) (max 5) (min 3 1 2))) '(3 2.0 1/2 1/2 1 1.0 5 1))
(check 'max-nan (lambda () (list (nan? (max 1 +nan.0 5)) (nan? (min +nan.0 1)))) '(#t #t))
(check 'max-errors
       (lambda () (list (error-of (lambda () (max 'a 1))) (error-of (lambda () (max 1 1+2i))) (error-of (lambda () (min 1 2 "x")))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))

;; comparisons
(check '= (lambda () (list (= 1 1.0) (= 1/2 0.5) (= 0.0 -0.0) (= 1 1/2) (= 2 2 2 2) (= 1 1 2) (= 1+2i 1+2i) (= 1+2i 1))) '(#t #t #t #f #t #f #t #f))
(check '< (lambda () (list (< 1 2 3) (< 1 3 2) (< 1/3 1/2) (< -1/3 5) (< 1 +nan.0) (< 1 +nan.0 2))) '(#t #f #t #t #f #f))
(check '> (lambda () (list (> 3 2 1) (> 3 3) (> 2.5 2) (> most-positive most-negative))) '(#t #f #t #t))
(check '<= (lambda () (list (<= 1 1 2) (<= 0 5 3) (<= 0 1.5 2) (<= +nan.0 +nan.0))) '(#t #f #t #f))
(check '>= (lambda () (list (>= 2 2 1) (>= 1 2) (>= +nan.0 1))) '(#t #f #f))
(check '=-nan (lambda () (= +nan.0 +nan.0)) #f)
(check 'compare-exact-integers (lambda () (< 9007199254740992 9007199254740993)) #t)
(check 'compare-errors
       (lambda () (list (error-of (lambda () (< 1+2i 1))) (error-of (lambda () (= 'a 1))) (error-of (lambda () (< 3 2 'a)))
                        (error-of (lambda () (<= 5 3 'a))) (= 3 2 1+i)))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg #f))

;; number->string and string->number in radix 2 to 16
(check 'number->string
       (lambda () (list (number->string 255 16) (number->string -255 2) (number->string 0.5 2) (number->string 1/3 3)
                        (number->string 42) (number->string -1/3) (number->string 1e20) (number->string 0.001)
                        (number->string 1e-7) (number->string 123.456) (number->string 10000000.0) (number->string 1e8)))
       '("ff" "-11111111" "0.1" "1/10" "42" "-1/3" "1e+20" "0.001" "1e-7" "123.456" "10000000.0" "1e+8"))
(check 'number->string-min
       (lambda () (list (number->string most-negative) (number->string most-negative 16)))
       '("-9223372036854775808" "-8000000000000000"))
(check 'number->string-specials (lambda () (list (number->string +inf.0) (number->string -inf.0) (number->string +nan.0) (number->string -0.0) (number->string 0.0))) '("+inf.0" "-inf.0" "+nan.0" "-0.0" "0.0"))
;; NaN rules of division give the NaN constant on every path, (/ x 2) included
(check 'nan-division
       (lambda ()
         (let ((m (- +nan.0)))
           (map number->string (list (/ m 2) (/ m 2.0) (/ m 3) (/ m 1/2) (/ 1.0 m) (/ 2.0 m)))))
       '("+nan.0" "+nan.0" "+nan.0" "+nan.0" "+nan.0" "+nan.0"))
;; a NaN prints with the sign its sign bit gives, wherever it is written
;; (in another radix it is always +nan.0)
(check 'nan-sign
       (lambda ()
         (let ((m (- +nan.0)))
           (list (number->string m) (object->string m) (format #f "~A ~S ~F ~,2E" m m m m) (object->string (list m (vector m)))
                 (object->string (float-vector m)) (object->string (complex 1.0 m)) (number->string (- m))
                 (number->string m 2) (number->string (- 0.0 m)) (number->string (* -1.0 m)))))
       '("-nan.0" "-nan.0" "-nan.0 -nan.0 -nan.0 -nan.0" "(-nan.0 #(-nan.0))" "#r(-nan.0)" "1.0-nan.0i" "+nan.0"
         "+nan.0" "-nan.0" "-nan.0"))
(check 'number->string-radix-errors
       (lambda () (list (error-of (lambda () (number->string 5 1))) (error-of (lambda () (number->string 5 17)))
                        (error-of (lambda () (number->string 5 2.0)))))
       '(out-of-range out-of-range wrong-type-arg))
(check 'string->number
       (lambda () (list (string->number "101" 2) (string->number "777" 8) (string->number "abc" 16) (string->number "-ff" 16)
                        (string->number "1e5") (string->number "1/2") (string->number "4/2") (string->number ".5")
                        (string->number "#x11" 2) (string->number "") (string->number "1+") (string->number "12abc")
                        (string->number "1e5" 16) (string->number "#t")))
       '(5 511 2748 -255 100000.0 1/2 2 0.5 17 #f #f #f 485 #f))
(check 'string->number-limits
       (lambda () (list (string->number "9223372036854775807") (string->number "-9223372036854775808")
                        (string->number "1e400") (string->number "1e-400")))
       (list most-positive most-negative +inf.0 0.0))
;; sixteen hex digits are a 64-bit pattern; 2^63 in radixes other than ten
;; is the most negative integer, whatever the sign
(check 'string->number-64-bit-patterns
       (lambda () (list (string->number "ffffffffffffffff" 16) (string->number "-ffffffffffffffff" 16)
                        (string->number "8000000000000000" 16) (string->number "-8000000000000000" 16)
                        (string->number "7fffffffffffffff" 16) (string->number "10000000000000000" 16)
                        #xffffffffffffffff #x8000000000000000 #x-7fffffffffffffff (string->number "ffffffffffffffff/3" 16)
                        (string->number "1000000000000000000000" 8) (string->number "-1000000000000000000000" 8)
                        (string->number "1000000000000000000001" 8) (string->number "9223372036854775808")
                        (string->number "-09223372036854775808")))
       (list -1 -1 most-negative most-negative most-positive #f -1 most-negative (- most-positive) -1/3
             most-negative most-negative #f #f most-negative))
(check 'string->number-radix-errors
       (lambda () (list (error-of (lambda () (string->number "12" 1))) (error-of (lambda () (string->number "12" 17)))
                        (error-of (lambda () (string->number "12" 2.5)))))
       '(out-of-range out-of-range wrong-type-arg))
;; every radix round-trips
(check 'radix-round-trip
       (lambda ()
         (let loop ((r 2) (ok #t))
           (if (> r 16) ok
               (loop (+ r 1) (and ok (= (string->number (number->string -123456789 r) r) -123456789)
                                  (= (string->number (number->string most-positive r) r) most-positive))))))
       #t)

;; exactness
(check 'exact->inexact (lambda () (list (exact->inexact 1/3) (exact->inexact 2) (exact->inexact 1.5))) '(0.3333333333333333 2.0 1.5))
(check 'inexact->exact (lambda () (list (inexact->exact 1.5) (inexact->exact 0.1) (inexact->exact 1e15) (inexact->exact 3))) '(3/2 1/10 1000000000000000 3))
(check 'exact-predicates (lambda () (list (exact? 1) (exact? 1/2) (exact? 1.0) (inexact? 1.0) (inexact? 1+2i) (inexact? 2))) '(#t #t #f #t #t #f))
(check 'exactness-errors
       (lambda () (list (error-of (lambda () (inexact->exact 1e16))) (error-of (lambda () (inexact->exact +inf.0)))
                        (error-of (lambda () (exact? 'a)))))
       '(out-of-range wrong-type-arg wrong-type-arg))

;; rounding: ratios, reals, halves to even
(check 'floor (lambda () (list (floor -7/2) (floor 7/2) (floor -0.5) (floor 2.5) (floor 5) (floor 9007199254740992.0))) '(-4 3 -1 2 5 9007199254740992))
(check 'ceiling (lambda () (list (ceiling -7/2) (ceiling 7/2) (ceiling -0.5) (ceiling 2.1))) '(-3 4 0 3))
(check 'truncate (lambda () (list (truncate -7/2) (truncate -0.5) (truncate 2.7) (truncate -2.7))) '(-3 0 2 -2))
(check 'round (lambda () (list (round -7/2) (round 5/2) (round 7/2) (round -0.5) (round 0.5) (round 1.5) (round 2.5) (round -2.5) (round 2.6))) '(-4 2 4 0 0 2 2 -2 3))
(check 'rounding-errors
       (lambda () (list (error-of (lambda () (floor +inf.0))) (error-of (lambda () (round +nan.0)))
                        (error-of (lambda () (floor 1+2i))) (error-of (lambda () (floor 'a)))))
       '(out-of-range out-of-range wrong-type-arg wrong-type-arg))

;; sqrt, expt, exp, log
(check 'sqrt (lambda () (list (sqrt 16) (sqrt 15) (sqrt (* 3037000499 3037000499)) (sqrt 9/4) (sqrt -4) (sqrt -1/4) (sqrt 2.25))) '(4 3.872983346207417 3037000499 3/2 0.0+2.0i 0.0+0.5i 1.5))
(check 'expt (lambda () (list (expt 0 0) (expt 0 5) (expt 3 0) (expt 5 1) (expt 2 62) (expt 2 -2) (expt -2 -3) (expt 2/3 3) (expt 2/3 -2)
                            (expt -1 most-negative) (expt -1 -3) (expt 4 1/2) (expt 2 1/2) (expt 3.0 0) (expt 0.0 5)))
       '(1 0 1 5 4611686018427387904 1/4 -1/8 8/27 9/4 1 -1 2 1.4142135623730951 1.0 0.0))
(check 'expt-overflow (lambda () (list (expt 2 63) (exact? (expt 3037000499 2)) (exact? (expt 3037000500 2)))) '(9.223372036854776e18 #t #f))
;; exact powers that reach -2^63 stay exact; a negative real base to an
;; integer power is real, its sign from the exponent's parity
(check 'expt-negative-base-exact
       (lambda () (list (expt -2 63) (expt -8 21) (expt -2097152 3) (expt -8/3 21) (expt -1/2 -63) (expt -5/8 -21)
                        (exact? (expt -2 64)) (exact? (expt -2 -63)) (exact? (expt -2/3 63))))
       (list most-negative most-negative most-negative (/ most-negative 10460353203) most-negative
             (/ most-negative 476837158203125) #f #f #f))
(check 'expt-negative-base-real
       (lambda () (list (expt -2.5 3) (expt -2.5 2) (expt -2.0 3) (expt -2 3.0) (expt -0.5 -3) (expt -3 41) (expt -2 -63)
                        (expt -1.5 9007199254740993) (expt -1.5 9007199254740992) (expt -inf.0 3) (expt -2/3 63)
                        (real? (expt -2 0.5)) (real? (expt -8 2/3))))
       (list -15.625 6.25 -8.0 -8.0 -8.0 (- (expt 3.0 41)) (- (expt 0.5 63)) -inf.0 +inf.0 -inf.0 (- (expt (/ 2.0 3.0) 63)) #f #f))
(check 'expt-errors
       (lambda () (list (error-of (lambda () (expt 0 -1))) (error-of (lambda () (expt 'a 2))) (error-of (lambda () (expt 2 'a)))))
       '(division-by-zero wrong-type-arg wrong-type-arg))
(check 'exp (lambda () (list (exp 0) (exp 0.0) (exp 1))) '(1 1.0 2.718281828459045))
(check 'log (lambda () (list (log 1) (log 8 2) (log 1 2) (log 100 10) (log 8 4) (log 6 2) (log +inf.0) (log 5 1) (log -1))) '(0.0 3 0 2 3/2 2.584962500721156 +inf.0 +inf.0 0.0+3.141592653589793i))
(check 'exp-log-errors
       (lambda () (list (error-of (lambda () (exp 'a))) (error-of (lambda () (log 5 0))) (error-of (lambda () (log 'a 2)))))
       '(wrong-type-arg out-of-range wrong-type-arg))

;; cube roots are exact for perfect cubes
(check 'expt-cube-root
       (lambda () (list (expt 27 1/3) (expt -8 1/3) (expt -27 1/3) (expt 1000 1/3) (expt 64.0 1/3) (expt 1/8 1/3)
                        (expt 1e300 1/3) (expt 2 1/3)))
       '(3.0 -2.0 -3.0 10.0 4.0 0.5 1e100 1.2599210498948732))

;; complex quotients and magnitudes whose plain formulas over- or underflow
(check 'complex-quotient-extremes
       (lambda () (list (/ 1e300+1e300i 4e300+4e300i) (/ 1e-300+1e-300i 4e-300+4e-300i) (/ 1 1e200+1e200i)
                        (/ 1e300 3e300+4e300i) (/ 1e200+1e200i) (/ 1e-200-1e-200i) (/ 1e300+1e300i 1e308)
                        (/ 1+2i 3+4i) (/ 2 1+1i)))
       '(0.25 0.25 5e-201-5e-201i 0.12-0.16i 5e-201-5e-201i 5e199+5e199i 1e-8+1e-8i 0.44+0.08i 1.0-1.0i))
(check 'magnitude-extremes
       (lambda () (list (magnitude 3e300+4e300i) (magnitude 3e-300+4e-300i) (magnitude 1e200+2e200i)
                        (magnitude 1e200+1e200i) (magnitude 3+4i)))
       '(5e300 5e-300 2.2360679774997897e200 1.4142135623730949e200 5.0))

;; decimal text reads as the nearest double; every printed real reads back
(define (negative-zero? x) (and (zero? x) (string=? (number->string x) "-0.0")))
(check 'decimal-text-nearest
       (lambda () (list (= 9.332636185032189e-302 (expt 2.0 -1000)) (= 0.1 (/ 1.0 10))
                        (= 5e-324 (string->number "2.4703282292062328e-324"))
                        (string->number "2.4703282292062327e-324") (string->number "1.7976931348623159e308")))
       '(#t #t #t 0.0 +inf.0))
(check 'negative-zero-text
       (lambda () (map negative-zero? (list -0.0e30 (string->number "-0.0e30") (string->number "-0.000e-7") -0.0 0.0e30)))
       '(#t #t #t #t #f))
;; the reals of xs (and their negations) whose printed text reads back as another real
(define (reals-not-read-back xs)
  (let loop ((xs xs) (bad ()))
    (cond ((null? xs) bad)
          ((and (eqv? (string->number (number->string (car xs))) (car xs))
                (eqv? (string->number (number->string (- (car xs)))) (- (car xs))))
           (loop (cdr xs) bad))
          (else (loop (cdr xs) (cons (car xs) bad))))))
(define (random-reals n state)
  (let loop ((i 0) (xs ()))
    (if (= i n)
        xs
        (loop (+ i 1) (cons (* (random 1.0 state) (expt 10.0 (- (random 640 state) 320))) xs)))))
(check 'printed-reals-read-back
       (lambda ()
         (reals-not-read-back (append (list 1.7976931348623157e308 2.2250738585072014e-308 5e-324 (expt 2.0 -1000)
                                            1e23 0.1 (/ 1.0 3))
                                      (random-reals 3000 (random-state 20240601)))))
       ())

;; gcd and lcm on integers and ratios
(check 'gcd (lambda () (list (gcd) (gcd -12) (gcd 12 18) (gcd 0 5) (gcd 0 0) (gcd -4 6) (gcd 1/2 3) (gcd 2/3 4/9) (gcd 12 18 8))) '(0 12 6 5 0 2 1/2 2/9 2))
(check 'lcm (lambda () (list (lcm) (lcm -12) (lcm 4 6) (lcm -4 6) (lcm 1/2 1/3) (lcm 1/2 1/4) (lcm 3/2 1/4) (lcm 0 5) (lcm 5 0 1/2))) '(1 12 12 12 1 1/2 3/2 0 0))
(check 'gcd-lcm-errors
       (lambda () (list (error-of (lambda () (gcd 'a))) (error-of (lambda () (gcd 4 6.0))) (error-of (lambda () (lcm 0 1.5)))
                        (error-of (lambda () (gcd most-negative 2))) (error-of (lambda () (lcm 4611686018427387904 3)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg out-of-range out-of-range))

;; bitwise operations
(check 'logand-logior (lambda () (list (logior) (logxor) (logand) (logand 12 10) (logior 12 10) (logxor 12 10) (lognot 0) (lognot -1))) '(0 0 -1 8 14 6 -1 0))
(check 'logbit? (lambda () (list (logbit? 5 0) (logbit? 5 1) (logbit? -1 200) (logbit? 1 63))) '(#t #f #t #f))
(check 'ash (lambda () (list (ash 1 3) (ash 8 -3) (ash -8 -1) (ash -1 -100) (ash 5 -100) (ash 0 1000) (ash 1 62) (ash -1 63) (ash -1 62) (ash -3 62)))
       (list 8 1 -4 -1 0 0 4611686018427387904 most-negative -4611686018427387904 4611686018427387904))
(check 'bitwise-errors
       (lambda () (list (error-of (lambda () (ash 1 63))) (error-of (lambda () (ash 1 100))) (error-of (lambda () (logbit? 1 -1)))
                        (error-of (lambda () (logior 1 'a))) (error-of (lambda () (logand 1.5 1)))))
       '(out-of-range out-of-range out-of-range wrong-type-arg wrong-type-arg))

;; random with seeded states
(check 'random-state->list (lambda () (random-state->list (random-state 1234))) '(1234 1675393560))
(check 'random-seeded
       (lambda () (let ((a (random-state 1234)) (b (random-state 1234)))
                    (let loop ((i 0) (same #t))
                      (if (= i 20) same (loop (+ i 1) (and same (= (random 1000 a) (random 1000 b))))))))
       #t)
(check 'random-first-draw
       (lambda () (let ((s (random-state 1 0))) (random 1.0 s) (random-state->list s)))
       '(2131995753 0))
(check 'random-zero-state (lambda () (let ((s (random-state 0 0))) (list (random 1.0 s) (random-state->list s)))) '(0.0 (0 0)))
(check 'random-small (lambda () (list (random 0) (random 1) (random 0.0))) '(0 0 0.0))
(check 'random-ranges
       (lambda ()
         (let ((s (random-state 99)))
           (let loop ((i 0) (ok #t))
             (if (= i 200) ok
                 (loop (+ i 1)
                       (let ((n (random 10 s)) (m (random -10 s)) (x (random 1.0 s)))
                         (and ok (integer? n) (<= 0 n 9) (<= -9 m 0) (float? x) (<= 0.0 x) (< x 1.0))))))))
       #t)
(check 'random-errors
       (lambda () (list (error-of (lambda () (random 5 #f))) (error-of (lambda () (random 'a)))
                        (error-of (lambda () (random-state -1)))))
       '(wrong-type-arg wrong-type-arg out-of-range))

;; predicates and accessors
(check 'numerator-denominator (lambda () (list (numerator 6/4) (denominator 6/4) (denominator 7))) '(3 2 1))
(check 'parity (lambda () (list (even? -3) (odd? -3) (even? 0) (error-of (lambda () (even? 2.0))))) '(#f #t #t wrong-type-arg))
(check 'signs (lambda () (list (zero? -0.0) (zero? +nan.0) (positive? -1/2) (negative? -1/2) (positive? +nan.0))) '(#t #f #f #t #f))
(check 'abs (lambda () (list (abs -5) (abs -3/4) (abs -0.0) (abs -inf.0) (error-of (lambda () (abs most-negative))))) '(5 3/4 0.0 +inf.0 out-of-range))
;; a type predicate of an open let answers with its method's value as it is,
;; wherever the call stands; without the method, #f
(define numeric-answers
  (openlet (inlet 'integer? (lambda (x) 'i) 'number? (lambda (x) 'n) 'rational? (lambda (x) 'q)
                  'real? (lambda (x) 'r) 'complex? (lambda (x) 'c) 'byte? (lambda (x) 'b))))
(check 'numeric-predicate-methods
       (lambda ()
         (let ((x numeric-answers) (v (vector numeric-answers)) (silent (openlet (inlet 'size 1))))
           (list (list (integer? x) (number? x) (rational? x) (real? x) (complex? x) (byte? x))
                 (let ((a (integer? (vector-ref v 0))) (b (real? x))) (cons a b))
                 (if (number? x) (rational? x) 'no)
                 (map (lambda (p) (p x)) (list integer? number? rational? real? complex? byte?))
                 (list (integer? silent) (real? silent) (byte? silent) (integer? 1) (real? 1/2)))))
       '((i n q r c b) (i . r) q (i n q r c b) (#f #f #f #t #t)))

(finish)
