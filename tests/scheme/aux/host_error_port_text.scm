;; Text on the error port that is no error: statistics, a warning and the
;; program's own line; and an error that is caught. The host goes on to the
;; next form and file.
(display "before")
(catch #t (lambda () (car 1)) (lambda (type info) (display " caught")))
(set! (*zv* 'gc-stats) 1)
(gc)
(set! (*zv* 'gc-stats) 0)
(set! (*zv* 'safety) 1)
(let () (define (cond x) x) (cond 1))
(set! (*zv* 'safety) 0)
(format *stderr* "a line of the program's own~%")
(display " after")
