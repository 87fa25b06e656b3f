;; A continuation re-entered after a built-in it relies on was rebound: the
;; re-entered body calls the new binding, as a body run after the rebinding
;; does.

(load "lib/check.scm")

(define (reenter-after-rebinding)
  (let ((n 0) (k #f) (seen '()))
    (call/cc (lambda (c) (set! k c)))
    (set! n (+ n 1))
    (set! seen (cons (+ (car '(1 2)) n) seen))
    (if (< n 3)
        (k (set! car (lambda (x) 10)))
        (begin (set! car #_car) (reverse seen)))))

(check 'continuation-reentered-after-rebinding
       (lambda () (list (reenter-after-rebinding) (reenter-after-rebinding)))
       '((2 12 13) (2 12 13)))

(define (reenter-into-error)
  (let ((n 0) (k #f))
    (call/cc (lambda (c) (set! k c)))
    (set! n (+ n 1))
    (let ((v (+ (car '(1 2)) n)))
      (if (< n 2) (k (set! car (lambda (x) (list 'car x)))) v))))

(check 'continuation-reentered-into-error
       (lambda () (let ((r (catch #t reenter-into-error (lambda (type info) type))))
                    (set! car #_car)
                    r))
       'wrong-type-arg)

(finish)
