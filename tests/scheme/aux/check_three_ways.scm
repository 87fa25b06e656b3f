;; The three ways of check on purpose disagreeing: a case whose value counts
;; its runs passes at top level and fails in the function's calls, and one
;; that wants its second run fails at top level and by the second call. The
;; driver (check_three_ways.cmake) expects exactly these FAIL lines, the
;; count and exit status 1.

(load "lib/check.scm")

(check 'agrees (lambda () (let ((x 2)) (* x 3))) 6)

(define runs 0)
(check 'counts-runs (lambda () (set! runs (+ runs 1)) runs) 1)

(define seen '())
(check 'wants-second-run (lambda () (set! seen (cons 'run seen)) (length seen)) 2)

(finish)
