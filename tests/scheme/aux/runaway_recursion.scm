;; A runaway recursion at the default limits: stack-too-big, each time, long
;; before physical memory runs out; the interpreter goes on afterwards.
(define (f x) (+ 1 (f x)))
(define (try) (catch #t (lambda () (f 1)) (lambda (type info) type)))
(format #t "first ~A~%" (try))
(format #t "second ~A~%" (try))
(f 1)
(format #t "after the uncaught one ~A~%" (length (make-list 1000 1)))
