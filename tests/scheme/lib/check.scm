;; The checks shared by the Scheme test files. Each case runs its thunk twice
;; (the first evaluation takes the general path, later ones the specialised
;; path; both must agree); a failed check prints the case and both values.
;; (finish) prints "N passed, N failed" and exits 1 when anything failed.

(define passed 0)
(define failed 0)

(define (check name thunk want)
  (let ((first (thunk))
        (second (thunk)))
    (if (and (equal? first want) (equal? second want))
        (set! passed (+ passed 1))
        (begin
          (set! failed (+ failed 1))
          (display "FAIL ") (write name)
          (display ": got ") (write first) (display " then ") (write second)
          (display ", want ") (write want) (newline)))))

;; the error type a thunk raises, or its value when it raises nothing
(define (error-of thunk)
  (catch #t thunk (lambda (type info) type)))

;; the error a thunk raises as (type control-string), or 'no-error
(define (error-control thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (car info)))))

;; the formatted message of the error a thunk raises, or 'no-error
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (apply format #f info))))

;; (type formatted-message) of the error a thunk raises, or 'no-error
(define (error-message thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

;; the error type a thunk raises, or 'no-error
(define (error-type thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) type)))

(define (finish)
  (display passed) (display " passed, ") (display failed) (display " failed") (newline)
  (flush-output-port)
  (if (> failed 0) (exit 1)))
