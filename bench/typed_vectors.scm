;; typed_vectors: int-, float- and byte-vector reads and stores inside a
;; function, in counting do loops and in named-let loops, ten passes.
;; Size: n, the vectors' length. Checked against the closed forms of the sums.

(define (fill! iv fv bv n)
  (do ((i 0 (+ i 1)))
      ((= i n))
    (int-vector-set! iv i (* 2 i)))
  (do ((i 0 (+ i 1)))
      ((= i n))
    (float-vector-set! fv i (* 0.5 (int-vector-ref iv i))))
  (do ((i 0 (+ i 1)))
      ((= i n))
    (byte-vector-set! bv i (logand i 255))))

(define (bump! iv fv n)
  (do ((i 0 (+ i 1)))
      ((= i n))
    (int-vector-set! iv i (+ (int-vector-ref iv i) 1))
    (float-vector-set! fv i (+ (float-vector-ref fv i) 0.25))))

(define (int-sum iv bv n)
  (let loop ((i 0) (s 0))
    (if (= i n)
        s
        (loop (+ i 1) (+ s (int-vector-ref iv i) (byte-vector-ref bv i))))))

(define (float-sum fv n)
  (let loop ((i 0) (s 0.0))
    (if (= i n)
        s
        (loop (+ i 1) (+ s (float-vector-ref fv i))))))

(define (run n)
  (let ((iv (make-int-vector n 0))
        (fv (make-float-vector n 0.0))
        (bv (make-byte-vector n 0)))
    (do ((pass 0 (+ pass 1))
         (ints 0)
         (floats 0.0))
        ((= pass 10) (list ints (floor floats)))
      (fill! iv fv bv n)
      (bump! iv fv n)
      (set! ints (+ ints (int-sum iv bv n)))
      (set! floats (+ floats (float-sum fv n))))))

(let* ((n (if (defined? 'bench-size) bench-size 100000))
       (got (run n))
       ;; per pass: iv holds 2i+1, bv holds i mod 256, fv holds i+0.25
       (bytes (+ (* (quotient n 256) (quotient (* 256 255) 2))
                 (quotient (* (remainder n 256) (- (remainder n 256) 1)) 2)))
       (want (list (* 10 (+ (* n n) bytes))
                   (floor (* 10 (+ (quotient (* n (- n 1)) 2) (* n 0.25)))))))
  (format #t "typed_vectors ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "typed_vectors: wrong answer, want ~S~%" want)
    (exit 1)))
