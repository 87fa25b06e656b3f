;; +documentation+, +signature+, +setter+ and the local documentation and
;; signature functions of a let around a lambda that define names: the
;; defined function's own let sits inside that let, and a function whose
;; calls reuse a let of their own keeps it inside its own let too; neither
;; hides the specials from documentation, signature, setter or set!.

(load "lib/check.scm")

;; at top level
(define doc-one (let ((+documentation+ "adds one")) (lambda (x) (+ x 1))))
(define doc-sig
  (let ((+documentation+ "d") (+signature+ '(integer? integer?))) (lambda (x) (+ x 1))))
(define car-setter (let ((+setter+ car)) (lambda (x) x)))
(define store (vector 0 0 0))
(define acc (let ((+setter+ (lambda (i v) (vector-set! store i v)))) (lambda (i) (vector-ref store i))))
(define star-doc (let ((+documentation+ "starred")) (lambda* (a (b 2)) (list a b))))
(define local-fns
  (let ((documentation (lambda (f) "local doc")) (signature (lambda (f) '(boolean? #t))))
    (lambda (x) x)))

(check 'top-level-definitions
       (lambda ()
         (list (documentation doc-one) (documentation doc-sig) (signature doc-sig) (eq? (setter car-setter) car)
               (documentation star-doc) (documentation local-fns) (signature local-fns)))
       '("adds one" "d" (integer? integer?) #t "starred" "local doc" (boolean? #t)))
(check 'top-level-set-through-local-setter
       (lambda () (set! (acc 1) 42) (list (acc 1) store))
       '(42 #(0 42 0)))

;; as internal definitions
(check 'internal-definitions
       (lambda ()
         (define g (let ((+documentation+ "d") (+signature+ '(integer? integer?))) (lambda (x) (+ x 1))))
         (define s (let ((+setter+ car)) (lambda (x) x)))
         (list (documentation g) (signature g) (eq? (setter s) car) (g 1)))
       '("d" (integer? integer?) #t 2))
(check 'internal-set-through-local-setter
       (lambda ()
         (let ((v (vector 0 0)))
           (define a (let ((+setter+ (lambda (i x) (vector-set! v i x)))) (lambda (i) (vector-ref v i))))
           (set! (a 0) 'z)
           (list (a 0) v)))
       '(z #(z 0)))
;; a special bound further out than the let around the lambda is not seen
(check 'two-lets-out
       (lambda ()
         (define g (let ((+documentation+ "far")) (let ((y 1)) (lambda (x) (+ x y)))))
         (documentation g))
       "")

(finish)
