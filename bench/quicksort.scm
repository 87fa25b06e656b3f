;; quicksort: sorts a vector of pseudo-random integers in place (vector-ref,
;; vector-set!, integer comparison, recursion).
;; Size: n, the vector's length. Checked against the built-in sort! on a copy.

;; n integers below 2^31 from a linear congruential generator
(define (random-vector n)
  (let ((v (make-vector n 0)))
    (do ((i 0 (+ i 1))
         (seed 12345 (modulo (+ (* seed 1103515245) 12345) 2147483648)))
        ((= i n) v)
      (vector-set! v i seed))))

;; sorts v[lo..hi] in place, Hoare's partition around the middle element
(define (quicksort! v lo hi)
  (when (< lo hi)
    (let ((pivot (vector-ref v (quotient (+ lo hi) 2))))
      (let loop ((i lo) (j hi))
        (if (<= i j)
            (let ((i (let up ((i i)) (if (< (vector-ref v i) pivot) (up (+ i 1)) i)))
                  (j (let down ((j j)) (if (> (vector-ref v j) pivot) (down (- j 1)) j))))
              (if (<= i j)
                  (let ((t (vector-ref v i)))
                    (vector-set! v i (vector-ref v j))
                    (vector-set! v j t)
                    (loop (+ i 1) (- j 1)))
                  (loop i j)))
            (begin
              (quicksort! v lo j)
              (quicksort! v i hi)))))))

(let* ((n (if (defined? 'bench-size) bench-size 100000))
       (v (random-vector n))
       (want (sort! (copy v) <)))
  (quicksort! v 0 (- n 1))
  (format #t "quicksort ~D: smallest ~S, largest ~S~%" n
          (if (> n 0) (vector-ref v 0) 'none) (if (> n 0) (vector-ref v (- n 1)) 'none))
  (unless (equal? v want)
    (format #t "quicksort: wrong answer, the vector is not sorted~%")
    (exit 1)))
