;; cells: compiles and runs an integer and a float expression through
;; zv-optimize at every step of a loop (the compiled cells' compile and run).
;; Size: steps. Checked against the same sums computed directly: the chains
;; must give the general path's values bit for bit. Without the optimizer
;; zv-optimize compiles nothing and the expressions run directly.

(define-macro (compiled expr)
  `(let ((v (zv-optimize (list ',expr))))
     (if (eq? v #<undefined>) ,expr v)))

(define (cells n)
  (let ((isum 0) (fsum 0.0) (want-i 0) (want-f 0.0))
    (do ((i 0 (+ i 1)))
        ((= i n) (list isum fsum want-i want-f))
      (let ((k (- (modulo i 1000) 500)) (x (* i 1e-3)))
        (set! isum (+ isum (compiled (+ (* k 3) (quotient k 7) (abs (- k 250))))))
        (set! fsum (+ fsum (compiled (+ (* x 1.5) (sin x) (- x 0.25)))))
        (set! want-i (+ want-i (+ (* k 3) (quotient k 7) (abs (- k 250)))))
        (set! want-f (+ want-f (+ (* x 1.5) (sin x) (- x 0.25))))))))

(let* ((n (if (defined? 'bench-size) bench-size 300000))
       (r (cells n)))
  (format #t "cells ~D: ~S ~S~%" n (car r) (cadr r))
  (unless (and (= (car r) (caddr r)) (equal? (cadr r) (cadddr r)))
    (format #t "cells: wrong answer, want ~S ~S~%" (caddr r) (cadddr r))
    (exit 1)))
