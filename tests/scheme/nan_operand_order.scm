;; The arithmetic of two reals keeps the written order of the operands of +
;; and *, on the general path and on the fast paths alike: when both are
;; NaNs, the result is the first one's NaN (its sign shows when written
;; inside a float vector). Sums of three, products, sums of squares and
;; typed sums of vector elements, with NaNs of both signs on either side.

(load "lib/check.scm")

(define (shown . xs) (object->string (apply float-vector xs)))

(define (nan-order p q)
  (let ((x 1.0) (a (float-vector p q)))
    (check 'sums-and-products-of-reals
           (lambda () (shown (+ p q x) (+ q p x) (+ x p q) (+ p q) (* p q) (* q p) (* p q x) (* x q p)))
           (shown p q p p p q p q))
    (check 'sums-of-squares-and-scaled-products
           (lambda () (shown (+ (* p p) (* q q)) (+ (* q q) (* p p)) (+ (* p p) q) (+ (* q q) p)
                             (* 2.0 (* p q)) (* 2.0 (* q p))))
           (shown p q p q p q))
    (check 'typed-sums-of-elements
           (lambda () (shown (+ (float-vector-ref a 0) (float-vector-ref a 1)) (+ (a 1) (a 0))
                             (* (float-vector-ref a 1) (float-vector-ref a 0)) (* (a 0) (a 1))
                             (+ (a 0) (a 1) x) (* (a 1) (a 0) x)))
           (shown p q q p p q))))

(nan-order +nan.0 (- +nan.0))
(nan-order (- +nan.0) +nan.0)

(finish)
