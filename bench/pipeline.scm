;; pipeline: passes a list of 1000 integers through map, for-each, apply and
;; a filter written with for-each (closures, multi-list map, list building).
;; Size: the number of passes. Each pass's sums are checked against their
;; closed forms over 0 .. 999.

(define list-length 1000)

(define (pass numbers)
  (let* ((squares (map (lambda (x) (* x x)) numbers))
         (differences (map - squares numbers))
         (kept '())
         (total 0))
    (for-each (lambda (d)
                (when (= (remainder d 3) 0) (set! kept (cons d kept))))
              differences)
    (for-each (lambda (x s) (set! total (+ total x s))) numbers squares)
    (list total (apply + differences) (length kept))))

(let* ((n (if (defined? 'bench-size) bench-size 3000))
       (numbers (do ((i (- list-length 1) (- i 1))
                     (l '() (cons i l)))
                    ((< i 0) l)))
       (m list-length)
       (sum (quotient (* m (- m 1)) 2))
       (sum-of-squares (quotient (* (- m 1) m (- (* 2 m) 1)) 6))
       ;; 3 divides x(x - 1) unless x mod 3 is 2
       (want (list (+ sum sum-of-squares) (- sum-of-squares sum) (- m (quotient m 3))))
       (right (do ((i 0 (+ i 1))
                   (right 0 (if (equal? (pass numbers) want) (+ right 1) right)))
                  ((= i n) right))))
  (format #t "pipeline ~D: ~D right~%" n right)
  (unless (= right n)
    (format #t "pipeline: wrong answer, want ~D right, each ~S~%" n want)
    (exit 1)))
