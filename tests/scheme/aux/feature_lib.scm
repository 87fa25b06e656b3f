;; Loaded by require: counts its loads and provides its feature.
(define feature-lib-loads (+ 1 (if (defined? 'feature-lib-loads) feature-lib-loads 0)))
(define (feature-lib-double x) (* 2 x))
(provide 'feature-lib)
