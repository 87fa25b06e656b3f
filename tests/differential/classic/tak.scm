;; tak, takl (lists as numbers) and ctak (results through continuations).
(load "lib.scm")

(define (tak x y z)
  (if (not (< y x)) z
      (tak (tak (- x 1) y z) (tak (- y 1) z x) (tak (- z 1) x y))))
(expect 'tak (tak 18 12 6) 7)
(expect 'tak-2 (list (tak 12 8 4) (tak 6 4 2) (tak 3 2 1)) '(5 3 2))

(define (listn n) (if (= n 0) '() (cons n (listn (- n 1)))))
(define (shorterp x y)
  (and (not (null? y)) (or (null? x) (shorterp (cdr x) (cdr y)))))
(define (mas x y z)
  (if (not (shorterp y x)) z
      (mas (mas (cdr x) y z) (mas (cdr y) z x) (mas (cdr z) x y))))
(expect 'takl (length (mas (listn 18) (listn 12) (listn 6))) 7)

(define (ctak x y z)
  (call-with-current-continuation (lambda (k) (ctak-aux k x y z))))
(define (ctak-aux k x y z)
  (if (not (< y x))
      (k z)
      (call-with-current-continuation
       (lambda (k2)
         (ctak-aux k2
                   (call-with-current-continuation (lambda (k) (ctak-aux k (- x 1) y z)))
                   (call-with-current-continuation (lambda (k) (ctak-aux k (- y 1) z x)))
                   (call-with-current-continuation (lambda (k) (ctak-aux k (- z 1) x y))))))))
(expect 'ctak (ctak 12 8 4) 5)
