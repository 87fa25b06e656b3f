;; sum: adds the integers from 0 to n in a tail-recursive loop (integer
;; arithmetic and comparison, a tail call per step).
;; Size: n. Checked against the closed form n(n+1)/2.

(define (sum n)
  (let loop ((i 0) (total 0))
    (if (> i n)
        total
        (loop (+ i 1) (+ total i)))))

(let* ((n (if (defined? 'bench-size) bench-size 10000000))
       (got (sum n))
       (want (quotient (* n (+ n 1)) 2)))
  (format #t "sum ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "sum: wrong answer, want ~S~%" want)
    (exit 1)))
