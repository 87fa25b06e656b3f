;; ack: Ackermann's function A(3, n) (deep recursion, integer tests).
;; Size: n. Checked against the closed form A(3, n) = 2^(n+3) - 3.

(define (ack m n)
  (cond ((= m 0) (+ n 1))
        ((= n 0) (ack (- m 1) 1))
        (else (ack (- m 1) (ack m (- n 1))))))

(let* ((n (if (defined? 'bench-size) bench-size 9))
       (got (ack 3 n))
       (want (- (expt 2 (+ n 3)) 3)))
  (format #t "ack 3 ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "ack: wrong answer, want ~S~%" want)
    (exit 1)))
