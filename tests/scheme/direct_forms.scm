;; Three-argument calls of two variables and a computed value through the
;; function's typed implementation ((vector-set! v i (+ x 1))), and the
;; hash-table counting idiom run as one operation, either way round
;; ((hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1))). The calls are
;; the bodies of functions defined at top level, whose heads name their
;; built-ins through global bindings (the direct forms need that); values,
;; errors and what the table holds afterwards must be those of the calls as
;; written, and a head rebound between runs or earlier in the same run must
;; be seen.

(load "lib/check.scm")

(define (small-count? x) (and (integer? x) (< x 3)))

(define (bump! v i x) (vector-set! v i (+ x 1)))
(define (count! h k) (hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1)))
(define (count-1! h k) (hash-table-set! h k (+ 1 (or (hash-table-ref h k) 0))))
;; not the idiom: the key read is another variable
(define (count-from! h k j) (hash-table-set! h k (+ (or (hash-table-ref h j) 0) 1)))

;; ---- (f s1 s2 a) ----
(check 'ssa-vector-set (lambda () (let ((v (vector 1 2 3))) (list (bump! v 1 5) v))) '(6 #(1 6 3)))
(check 'ssa-errors
       (lambda ()
         (list (error-message (lambda () (bump! (list 1 2) 0 1)))
               (error-message (lambda () (bump! (vector 1) 3 1)))
               (error-message (lambda () (bump! (vector 1) 0 "s")))
               (error-type (lambda () (bump! (immutable! (vector 1)) 0 1)))))
       '((wrong-type-arg "vector-set! first argument, (1 2), is a pair but should be a vector")
         (out-of-range "vector-set! second argument, 3, is out of range (it is too large)")
         (wrong-type-arg "+ first argument, \"s\", is a string but should be a number")
         immutable-error))

;; ---- the counting idiom ----
(check 'count-absent-and-present
       (lambda ()
         (let ((h (make-hash-table)))
           (list (count! h 'a) (count! h 'a) (count-1! h 'a) (count-1! h 'b)
                 (hash-table-ref h 'a) (hash-table-ref h 'b) (hash-table-entries h))))
       '(1 2 3 1 3 1 2))
(check 'count-values
       (lambda ()
         (map (lambda (start)
                (let ((h (make-hash-table)))
                  (hash-table-set! h 'a start)
                  (list (count! h 'a) (count-1! h 'a))))
              (list 41 8191 -2 1.5 1/2 9223372036854775806)))
       '((42 43) (8192 8193) (-1 0) (2.5 3.5) (3/2 5/2) (9223372036854775807 9.223372036854775808e18)))
(check 'count-not-a-number
       (lambda ()
         (let ((h (make-hash-table)))
           (hash-table-set! h 'a "x")
           (list (error-message (lambda () (count! h 'a))) (error-message (lambda () (count-1! h 'a)))
                 (hash-table-ref h 'a))))
       '((wrong-type-arg "+ first argument, \"x\", is a string but should be a number")
         (wrong-type-arg "+ second argument, \"x\", is a string but should be a number")
         "x"))
(check 'count-not-a-table
       (lambda () (list (error-message (lambda () (count! (vector 1) 0))) (error-message (lambda () (count-1! 'sym 0)))))
       '((wrong-type-arg "hash-table-ref first argument, #(1), is a vector but should be a hash-table")
         (wrong-type-arg "hash-table-ref first argument, sym, is a symbol but should be a hash-table")))
(check 'count-immutable-table
       (lambda ()
         (let ((h (make-hash-table)))
           (hash-table-set! h 'a 1)
           (immutable! h)
           (list (error-type (lambda () (count! h 'a))) (error-type (lambda () (count-1! h 'b)))
                 (hash-table-ref h 'a) (hash-table-entries h))))
       '(immutable-error immutable-error 1 1))
(check 'count-typed-table
       (lambda ()
         (let ((h (make-hash-table 8 eq? (cons symbol? small-count?))))
           (list (count! h 'a) (count-1! h 'a) (error-type (lambda () (count! h 'a)))
                 (error-type (lambda () (count-1! h "key"))) (hash-table-ref h 'a))))
       '(1 2 wrong-type-arg wrong-type-arg 2))
(check 'count-other-key
       (lambda ()
         (let ((h (make-hash-table)))
           (hash-table-set! h 'b 5)
           (list (count-from! h 'a 'b) (count-from! h 'a 'b) (hash-table-ref h 'a))))
       '(6 6 6))

;; ---- a head rebound ----
;; between runs: the function's next run calls what the name now holds
(check 'rebound-between-runs
       (lambda ()
         (let ((saved-set hash-table-set!) (saved-vset vector-set!) (saved-add +)
               (h (make-hash-table)) (v (vector 0)))
           (let ((a (list (count! h 'a) (count-1! h 'a) (bump! v 0 1))))
             (set! hash-table-set! (lambda (t k n) (list 'set k n)))
             (set! vector-set! (lambda (v i x) (list 'vset i x)))
             (let ((b (list (count! h 'a) (count-1! h 'a) (bump! v 0 2))))
               (set! hash-table-set! saved-set)
               (set! vector-set! saved-vset)
               (set! + (lambda args 'plus))
               (let ((c (list (count! h 'a) (hash-table-ref h 'a))))
                 (set! + saved-add)
                 (hash-table-set! h 'a 10)
                 (list a b c (count! h 'a) (count-1! h 'a) (bump! v 0 3) v))))))
       '((1 2 2) ((set a 3) (set a 3) (vset 0 3)) (plus plus) 11 12 4 #(4)))

;; earlier in the same run, before the call is reached
(define (count-rebinding! h k new)
  (set! hash-table-set! new)
  (hash-table-set! h k (+ 1 (or (hash-table-ref h k) 0))))
(define (bump-rebinding! v i x new)
  (set! vector-set! new)
  (vector-set! v i (+ x 1)))
(check 'rebound-in-the-run
       (lambda ()
         (let ((saved-set hash-table-set!) (saved-vset vector-set!) (h (make-hash-table)) (v (vector 0)))
           (let* ((a (list (count-rebinding! h 'a saved-set) (bump-rebinding! v 0 1 saved-vset)))
                  (b (list (count-rebinding! h 'a (lambda (t k n) (list 'set k n)))
                           (bump-rebinding! v 0 5 (lambda (v i x) (list 'vset i x)))))
                  (c (list (count-rebinding! h 'a saved-set) (bump-rebinding! v 0 7 saved-vset))))
             (list a b c (hash-table-ref h 'a) v))))
       '((1 2) ((set a 2) (vset 0 6)) (2 8) 2 #(8)))

(finish)
