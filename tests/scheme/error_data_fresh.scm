;; The data of a caught error stay as they were raised: a later call that
;; raises again, or fills the same argument list, leaves data a handler
;; saved alone, on the general path and the specialised ones alike.

(load "lib/check.scm")

(define (format-c x) (format #f "~C" x))
(define (gcd-2 x y) (gcd x y))
(define (expt-2 x y) (expt x y))
(define most-negative (- -9223372036854775807 1))

;; the info of the first of two errors, read after the second was raised
(define (first-info first second)
  (let ((saved #f))
    (catch #t first (lambda (type info) (set! saved info)))
    (catch #t second (lambda (type info) #f))
    saved))

(check 'saved-info-unchanged
       (lambda ()
         (list (first-info (lambda () (format-c 3)) (lambda () (format-c 4)))
               (first-info (lambda () (gcd-2 most-negative 2)) (lambda () (gcd-2 most-negative 3)))
               (first-info (lambda () (expt-2 0 -1)) (lambda () (expt-2 0 -2)))
               (first-info (lambda () (expt 0 -1)) (lambda () (expt 0 -2)))))
       (list '("format: ~S ~{~S~^ ~}: ~A" "~C" (3) "'C' directive requires a character argument")
             (list "~A argument, ~S, is out of range (~A)" "gcd" (list most-negative 2) "it is too large")
             '("~A: division by zero, (~A ~{~S~^ ~})" expt expt (0 -1))
             '("~A: division by zero, (~A ~{~S~^ ~})" expt expt (0 -1))))

;; the argument list in saved data is a proper list of its own
(check 'saved-args-are-fresh
       (lambda ()
         (let ((info (first-info (lambda () (gcd-2 most-negative 2)) (lambda () (gcd-2 1 2)))))
           (list (length (caddr info)) (gcd-2 5 10) (caddr info))))
       (list 2 5 (list most-negative 2)))

(finish)
