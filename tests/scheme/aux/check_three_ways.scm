;; The three ways of check on purpose disagreeing: a case whose value counts
;; its runs passes at top level and fails in the function's calls, and one
;; that wants its second run fails at top level and by the second call. The
;; driver (check_three_ways.cmake) expects exactly these FAIL lines, the
;; count and exit status 1; the cases that agree print nothing.

(load "lib/check.scm")

(check 'agrees (lambda () (let ((x 2)) (* x 3))) 6)

;; the copies share a quoted constant, here a cyclic one, and copy a cycle
;; outside quote forms as a cycle of new pairs
(define ring (list 1 2))
(set-cdr! (cdr ring) ring)
(check 'quoted-cycle-is-shared (eval (list 'lambda '() (list 'eq? (list 'quote ring) 'ring))) #t)
(check 'cycle-is-copied (lambda () (let ((c (check-copy-code ring))) (and (not (eq? c ring)) (eq? c (cddr c))))) #t)

(define runs 0)
(check 'counts-runs (lambda () (set! runs (+ runs 1)) runs) 1)

(define seen '())
(check 'wants-second-run (lambda () (set! seen (cons 'run seen)) (length seen)) 2)

(finish)
