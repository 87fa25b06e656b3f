;; cpstak: the Takeuchi function in continuation-passing style (a closure
;; per call, every call a tail call).
;; Size: x, with y = 2x/3 and z = x/3 (18 gives the classic 18 12 6).
;; Checked against the direct recurrence memoized in a hash table.

(define (cpstak x y z)
  (define (tak x y z k)
    (if (not (< y x))
        (k z)
        (tak (- x 1) y z
             (lambda (v1)
               (tak (- y 1) z x
                    (lambda (v2)
                      (tak (- z 1) x y
                           (lambda (v3)
                             (tak v1 v2 v3 k)))))))))
  (tak x y z (lambda (a) a)))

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

(let* ((x (if (defined? 'bench-size) bench-size 25))
       (y (quotient (* 2 x) 3))
       (z (quotient x 3))
       (got (cpstak x y z))
       (want (tak-memoized x y z)))
  (format #t "cpstak ~D ~D ~D: ~S~%" x y z got)
  (unless (equal? got want)
    (format #t "cpstak: wrong answer, want ~S~%" want)
    (exit 1)))
