;; A global variable holding a built-in, called in a do body that rebinds it
;; to another built-in part way through: the passes after the rebinding call
;; the new value, on the function's first run as on its later ones.

(load "lib/check.scm")

(define g abs)
(define (sum-of-g)
  (let ((s 0))
    (do ((i 0 (+ i 1))) ((= i 4) (set! g abs) s)
      (set! s (+ s (g i)))
      (if (= i 1) (set! g -)))))
(define (sum-of-g-every-pass)
  (let ((s 0))
    (do ((i 0 (+ i 1))) ((= i 4) (set! g abs) s)
      (set! s (+ s (g i)))
      (set! g -))))

(check 'global-callee-rebound-mid-loop
       (lambda () (list (sum-of-g) (sum-of-g) (sum-of-g-every-pass) (sum-of-g-every-pass)))
       '(-4 -4 -6 -6))

(finish)
