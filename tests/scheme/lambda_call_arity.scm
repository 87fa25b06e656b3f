;; A call of a lambda written in place evaluates every argument before it
;; reports a wrong argument count, as any call does: an error or a side
;; effect of a surplus argument comes first, on the first run of the call
;; and on the runs that reuse its stored code.

(load "lib/check.scm")

(check 'surplus-arguments-are-evaluated
       (lambda ()
         (let ((seen '()))
           (define (note x) (set! seen (cons x seen)) x)
           (list (error-type (lambda () ((lambda (b) b) 1 (note 2))))
                 (error-type (lambda () ((lambda (b) b) 1 (note 3) (note 4))))
                 (error-type (lambda () ((lambda (b c) b) (note 5) (note 6) (note 7))))
                 (reverse seen))))
       '(wrong-number-of-args wrong-number-of-args wrong-number-of-args (2 3 4 5 6 7)))

;; the error of a surplus argument is the one raised
(check 'surplus-argument-errors-come-first
       (lambda ()
         (list (error-message (lambda () ((lambda (b) 0) 0 (list-ref 0 0))))
               (error-message (lambda () ((lambda (b c) 0) 0 1 (car 0))))
               (error-message (lambda () ((lambda (b) 0) (values 1 2) (vector-ref #(1) 5))))
               (error-type (lambda () ((lambda (b c) (list b c)) (values 1 2) 3)))
               (error-type (lambda () ((lambda (b c) (list b c)) (values 1 2 3))))
               (error-type (lambda () ((lambda (b c d) (list b c d)) 1 (values 2))))
               ((lambda (b c d) (list b c d)) (values 1 2) 3)))
       '((wrong-type-arg "list-ref first argument, 0, is an integer but should be a pair")
         (wrong-type-arg "car argument, 0, is an integer but should be a pair")
         (out-of-range "vector-ref second argument, 5, is out of range (it is too large)")
         wrong-number-of-args wrong-number-of-args wrong-number-of-args (1 2 3)))

;; a global rebinding strips a running body's code: the call it runs
;; afresh behaves as before
(define last-info #f)
(define (surplus) ((lambda (b) 0) 0 (list-ref 0 0)))
(check 'surplus-after-a-rebinding
       (lambda ()
         (list (error-type surplus)
               (begin (set! last-info (list 1)) (error-type surplus))
               (begin (set! last-info #f) (error-type surplus))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))

(finish)
