;; fib on integers and on reals, recursive and iterative; sum and sumfp.
(load "lib.scm")

(define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(expect 'fib (fib 20) 6765)
(define (fibfp n) (if (< n 2.0) n (+ (fibfp (- n 1.0)) (fibfp (- n 2.0)))))
(expect 'fibfp (fibfp 20.0) 6765.0)
(define (fib-iter n)
  (let loop ((i 0) (a 0) (b 1)) (if (= i n) a (loop (+ i 1) b (+ a b)))))
(expect 'fib-iter (map fib-iter '(0 1 2 10 50 90)) '(0 1 1 55 12586269025 2880067194370816120))

(define (sum n) (let loop ((i n) (acc 0)) (if (< i 0) acc (loop (- i 1) (+ i acc)))))
(expect 'sum (sum 10000) 50005000)
(define (sumfp n) (let loop ((i n) (acc 0.0)) (if (< i 0.0) acc (loop (- i 1.0) (+ i acc)))))
(expect 'sumfp (sumfp 10000.0) 50005000.0)
(define (sum-do n) (do ((i 0 (+ i 1)) (acc 0 (+ acc i))) ((> i n) acc)))
(expect 'sum-do (sum-do 10000) 50005000)
