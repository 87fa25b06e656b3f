;; A global rebinding in a body reaches an in-place lambda that runs after
;; it while a one-argument call of the body's caller waits: the waiting
;; frame holds no stale code that would keep the lambda's old annotations.
;; Kept free of the check library, so that the frames below are these.
(define saved-list list)
(define got '())
(define (rebind-then-call b) (set! list values) ((lambda rest (cddr (list 0 (cond (0 0)))))))
(catch #t (lambda () (write (rebind-then-call 0)) 0) (lambda (type info) (set! list saved-list) (set! got (cons type got))))
(define (waiting) (abs (rebind-then-call 0)) 0)
(catch #t (lambda () (waiting)) (lambda (type info) (set! list saved-list) (set! got (cons type got))))
(unless (equal? got '(wrong-number-of-args wrong-number-of-args))
  (format #t "FAIL stale frame words: ~S~%" got)
  (exit 1))
(format #t "1 passed, 0 failed~%")
