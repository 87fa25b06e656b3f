;; member and assoc with a procedure of their own keep the arguments they
;; were given: the procedure's calls of three arguments refill the reused
;; list that may have carried them.

(load "lib/check.scm")

(define v (make-vector 4 0))

;; member and assoc keep their own copy of an argument list they were lent:
;; the test's calls of three arguments refill the one lent to them
(check 'searches-keep-their-arguments
       (lambda ()
         (define (search-member x l p) (member x l p))
         (define (search-assoc x l p) (assoc x l p))
         (list (search-member 2 (list 1 2 3) (lambda (a b) (vector-set! v 2 b) (= a b)))
               (search-assoc 2 (list (list 1) (list 2)) (lambda (a b) (vector-set! v 2 b) (= a b)))))
       '((2 3) (2)))

(finish)
