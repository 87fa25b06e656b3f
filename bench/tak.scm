;; tak: the Takeuchi function (deep non-tail recursion on small integers).
;; Size: x, with y = 2x/3 and z = x/3 (18 gives the classic 18 12 6).
;; Checked against the same recurrence memoized in a hash table.

(define (tak x y z)
  (if (not (< y x))
      z
      (tak (tak (- x 1) y z)
           (tak (- y 1) z x)
           (tak (- z 1) x y))))

(define (tak-memoized x y z)
  (let ((known (make-hash-table)))
    (let recur ((x x) (y y) (z z))
      (let ((key (list x y z)))
        (or (hash-table-ref known key)
            (let ((value (if (< y x)
                             (recur (recur (- x 1) y z)
                                    (recur (- y 1) z x)
                                    (recur (- z 1) x y))
                             z)))
              (hash-table-set! known key value)
              value))))))

(let* ((x (if (defined? 'bench-size) bench-size 26))
       (y (quotient (* 2 x) 3))
       (z (quotient x 3))
       (got (tak x y z))
       (want (tak-memoized x y z)))
  (format #t "tak ~D ~D ~D: ~S~%" x y z got)
  (unless (equal? got want)
    (format #t "tak: wrong answer, want ~S~%" want)
    (exit 1)))
