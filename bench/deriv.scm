;; deriv: symbolic differentiation of a polynomial held as lists (list
;; building with cons and map, symbol tests).
;; Size: how many times the derivative is taken. Every result is checked
;; against the known derivative.

(define (deriv a)
  (cond ((not (pair? a)) (if (eq? a 'x) 1 0))
        ((eq? (car a) '+) (cons '+ (map deriv (cdr a))))
        ((eq? (car a) '-) (cons '- (map deriv (cdr a))))
        ((eq? (car a) '*) (list '* a (cons '+ (map deriv-over (cdr a)))))
        ((eq? (car a) '/)
         (list '-
               (list '/ (deriv (cadr a)) (caddr a))
               (list '/ (cadr a) (list '* (caddr a) (caddr a) (deriv (caddr a))))))
        (else (error 'wrong-type-arg "deriv: no rule for ~S" (car a)))))

;; d(u)/u, the term a product's derivative sums over its factors
(define (deriv-over a)
  (list '/ (deriv a) a))

(define polynomial '(+ (* 3 x x) (* a x x) (* b x) 5))

(define derivative
  '(+ (* (* 3 x x) (+ (/ 0 3) (/ 1 x) (/ 1 x)))
      (* (* a x x) (+ (/ 0 a) (/ 1 x) (/ 1 x)))
      (* (* b x) (+ (/ 0 b) (/ 1 x)))
      0))

(let ((n (if (defined? 'bench-size) bench-size 300000)))
  (do ((i 0 (+ i 1))
       (right 0 (if (equal? (deriv polynomial) derivative) (+ right 1) right)))
      ((= i n)
       (format #t "deriv ~D: ~D right~%" n right)
       (unless (= right n)
         (format #t "deriv: wrong answer, want ~D right~%" n)
         (exit 1)))))
