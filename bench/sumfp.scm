;; sumfp: adds the reals from 0.0 to n in a tail-recursive loop (float
;; arithmetic and comparison, a tail call per step).
;; Size: n. Checked against the closed form n(n+1)/2; every partial sum is a
;; whole number below 2^53, so the float sum is exact.

(define (sumfp n)
  (let loop ((i 0.0) (total 0.0))
    (if (> i n)
        total
        (loop (+ i 1.0) (+ total i)))))

(let* ((n (if (defined? 'bench-size) bench-size 10000000))
       (got (sumfp (exact->inexact n)))
       (want (exact->inexact (quotient (* n (+ n 1)) 2))))
  (format #t "sumfp ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "sumfp: wrong answer, want ~S~%" want)
    (exit 1)))
