;; do_loops: counting, fill and copy do loops inside a function body.
;; Size: n, the vector length; each loop runs over it 20 times.
;; Checked against the closed forms of the sums.

(define (run n)
  (let ((src (make-vector n 0)) (dst (make-vector n 0)) (total 0))
    (do ((r 0 (+ r 1))) ((= r 20))
      (do ((i 0 (+ i 1))) ((= i n)) (vector-set! src i i))
      (do ((i 0 (+ i 1))) ((= i n)) (vector-set! dst i (vector-ref src i)))
      (do ((i 0 (+ i 1))) ((= i n)) (set! total (+ total (vector-ref dst i)))))
    total))

(let* ((n (if (defined? 'bench-size) bench-size 1000000))
       (got (run n))
       (want (* 20 (quotient (* n (- n 1)) 2))))
  (format #t "do_loops ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "do_loops: wrong answer, want ~S~%" want)
    (exit 1)))
