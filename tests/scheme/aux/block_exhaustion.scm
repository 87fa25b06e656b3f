;; Memory runs out while a list of vectors grows (their elements are blocks
;; outside the cells), under an address-space limit. out-of-memory is raised
;; once and caught; once the program drops the list, it goes on allocating.
;; Read form by form, so that the uncaught one does not end the run.
(define (grow lst) (grow (cons (make-vector 1000 1) lst)))
(define (try) (catch #t (lambda () (grow ())) (lambda (type info) type)))
(define (say . args) (apply format *stderr* args) #t)
(say "caught ~A~%" (try))
(gc)
(say "after it ~A ~A~%" (vector-length (make-vector 100000 2)) (length (make-list 10000 3)))
(say "caught again ~A~%" (try))
(grow ())
(say "caught at last ~A~%" (try))
(say "final line~%")
