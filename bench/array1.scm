;; array1: fills a vector with 0 .. n-1, copies it backwards into a second
;; one and sums that, ten times over (vector-set!, vector-ref, do loops).
;; Size: n, the vectors' length. Checked against the closed form 10 n(n-1)/2.

(define (make-counting n)
  (let ((v (make-vector n 0)))
    (do ((i 0 (+ i 1)))
        ((= i n) v)
      (vector-set! v i i))))

(define (copy-backwards v)
  (let* ((n (vector-length v))
         (w (make-vector n 0)))
    (do ((i (- n 1) (- i 1)))
        ((< i 0) w)
      (vector-set! w i (vector-ref v i)))))

(define (vector-sum v)
  (do ((i 0 (+ i 1))
       (total 0 (+ total (vector-ref v i))))
      ((= i (vector-length v)) total)))

(let* ((n (if (defined? 'bench-size) bench-size 200000))
       (got (do ((pass 0 (+ pass 1))
                 (total 0 (+ total (vector-sum (copy-backwards (make-counting n))))))
                ((= pass 10) total)))
       (want (* 10 (quotient (* n (- n 1)) 2))))
  (format #t "array1 ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "array1: wrong answer, want ~S~%" want)
    (exit 1)))
