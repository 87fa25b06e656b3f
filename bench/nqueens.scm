;; nqueens: counts the ways to place n queens on an n-by-n board (list
;; building with append and cons, recursion).
;; Size: n. Checked against the known counts for n from 0 to 14.

(define (nqueens n)
  (define (one-to n)
    (let loop ((i n) (l '()))
      (if (= i 0) l (loop (- i 1) (cons i l)))))
  ;; x: rows still to try in this column, y: rows set aside, z: rows placed so far
  (define (try x y z)
    (if (null? x)
        (if (null? y) 1 0)
        (+ (if (ok? (car x) 1 z)
               (try (append (cdr x) y) '() (cons (car x) z))
               0)
           (try (cdr x) (cons (car x) y) z))))
  ;; no placed queen shares a diagonal with row; placed holds the nearest column first
  (define (ok? row dist placed)
    (or (null? placed)
        (and (not (= (car placed) (+ row dist)))
             (not (= (car placed) (- row dist)))
             (ok? row (+ dist 1) (cdr placed)))))
  (try (one-to n) '() '()))

(define known-counts
  #(1 1 0 0 2 10 4 40 92 352 724 2680 14200 73712 365596))

(let* ((n (if (defined? 'bench-size) bench-size 11))
       (want (and (integer? n) (< -1 n (vector-length known-counts)) (vector-ref known-counts n))))
  (unless want
    (format #t "nqueens: no known answer for ~S~%" n)
    (exit 1))
  (let ((got (nqueens n)))
    (format #t "nqueens ~D: ~S~%" n got)
    (unless (equal? got want)
      (format #t "nqueens: wrong answer, want ~S~%" want)
      (exit 1))))
