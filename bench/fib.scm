;; fib: doubly recursive Fibonacci on integers (calls, integer arithmetic).
;; Size: n, fib's argument. Checked against an iterative Fibonacci.

(define (fib n)
  (if (< n 2)
      n
      (+ (fib (- n 1)) (fib (- n 2)))))

(define (fib-by-iteration n)
  (do ((i 0 (+ i 1))
       (a 0 b)
       (b 1 (+ a b)))
      ((= i n) a)))

(let* ((n (if (defined? 'bench-size) bench-size 33))
       (got (fib n))
       (want (fib-by-iteration n)))
  (format #t "fib ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "fib: wrong answer, want ~S~%" want)
    (exit 1)))
