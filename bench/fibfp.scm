;; fibfp: doubly recursive Fibonacci on reals (calls, float arithmetic).
;; Size: n, fibfp's argument. Checked against an iterative integer Fibonacci.

(define (fibfp n)
  (if (< n 2.0)
      n
      (+ (fibfp (- n 1.0)) (fibfp (- n 2.0)))))

(define (fib-by-iteration n)
  (do ((i 0 (+ i 1))
       (a 0 b)
       (b 1 (+ a b)))
      ((= i n) a)))

(let* ((n (if (defined? 'bench-size) bench-size 32))
       (got (fibfp (exact->inexact n)))
       (want (exact->inexact (fib-by-iteration n))))
  (format #t "fibfp ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "fibfp: wrong answer, want ~S~%" want)
    (exit 1)))
