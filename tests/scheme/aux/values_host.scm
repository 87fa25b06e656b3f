; The differential runner's test host (tests/c/values_host.c): its host C
; functions give their arguments as values, and an uncaught error ends the
; run with status 1, as the zv program does.
(define (all-values thunk) (call-with-values thunk list))
(write (list (all-values (lambda () (hv-safe 1))) (all-values (lambda () (hv-typed 1 2)))
             (all-values (lambda () (hv-semisafe 1 2 3))) (all-values (lambda () (hv-unsafe 'a)))
             (all-values (lambda () (hv-unsafe-typed 'b 'c))) (all-values (lambda () (hv-star 4)))
             (all-values (lambda () (hv-call (lambda (a b) (values b a)) 5 6)))))
(car 1)
(display "never this")
