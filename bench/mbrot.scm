;; mbrot: escape counts of the Mandelbrot set on an n-by-n grid over
;; [-2, 0.5] x [-1.25, 1.25] (nested do loops on reals).
;; Size: n. Checked against known totals for the sizes in regular use, and
;; for any other size against the same arithmetic done by plain recursion.

(define iteration-limit 100)

;; the sum over the grid of the iterations before z <- z^2 + c leaves the
;; disc of radius 2, each capped at limit
(define (mbrot n limit)
  (let ((step (/ 2.5 n))
        (total 0))
    (do ((row 0 (+ row 1)))
        ((= row n) total)
      (let ((ci (+ -1.25 (* row step))))
        (do ((col 0 (+ col 1)))
            ((= col n))
          (let ((cr (+ -2.0 (* col step))))
            (do ((x 0.0 (+ (- (* x x) (* y y)) cr))
                 (y 0.0 (+ (* 2.0 x y) ci))
                 (k 0 (+ k 1)))
                ((or (= k limit) (> (+ (* x x) (* y y)) 4.0))
                 (set! total (+ total k))))))))))

(define (mbrot-by-recursion n limit)
  (let ((step (/ 2.5 n)))
    (define (escape x y cr ci k)
      (if (or (= k limit) (> (+ (* x x) (* y y)) 4.0))
          k
          (escape (+ (- (* x x) (* y y)) cr) (+ (* 2.0 x y) ci) cr ci (+ k 1))))
    (let rows ((row 0) (total 0))
      (if (= row n)
          total
          (let cols ((col 0) (total total))
            (if (= col n)
                (rows (+ row 1) total)
                (cols (+ col 1)
                      (+ total (escape 0.0 0.0 (+ -2.0 (* col step)) (+ -1.25 (* row step)) 0)))))))))

(define known-totals '((12 . 4388) (300 . 2637676)))

(let* ((n (if (defined? 'bench-size) bench-size 300))
       (got (mbrot n iteration-limit))
       (known (assv n known-totals))
       (want (if known (cdr known) (mbrot-by-recursion n iteration-limit))))
  (format #t "mbrot ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "mbrot: wrong answer, want ~S~%" want)
    (exit 1)))
