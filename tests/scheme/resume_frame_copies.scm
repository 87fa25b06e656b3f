;; A continuation taken while a call waits for one of its operands, then
;; resumed: what the call's frames kept of the operands before (a value, the
;; index of a generalized set!) comes back as it was, eq? to the original,
;; while the lists of values the call gathers are fresh at every resumption.
;; Each case runs three ways (see lib/check.scm).

(load "lib/check.scm")

(define (id x) x)
(define (two) (values 1 2))
(define (pair-of-three) (values 3 4))

;; ---- the index of a generalized set! waits while the new value is computed ----
(check 'set-index-of-eq-table
       (lambda ()
         (let ((h (make-hash-table 8 eq?)) (key (list 1)) (k #f) (n 0))
           (set! (h key) (call/cc (lambda (c) (set! k c) 1)))
           (set! n (+ n 1))
           (if (< n 2) (k 2))
           (list (h key) (hash-table-entries h))))
       '(2 1))

;; a dilambda whose setter runs in its own let sees the same index each time
(define seen-indices (list))
(define box-of
  (dilambda (lambda (i) (car i))
            (lambda (i v) (set! seen-indices (cons i seen-indices)) v)))
(check 'set-index-of-dilambda
       (lambda ()
         (set! seen-indices (list))
         (let ((index (list 'i)) (k #f) (n 0))
           (set! (box-of index) (call/cc (lambda (c) (set! k c) 1)))
           (set! n (+ n 1))
           (if (< n 2) (k 2))
           (map (lambda (i) (eq? i index)) seen-indices)))
       '(#t #t))

;; ---- a C function of three evaluated arguments ----
;; the first argument's value waits in the frame of the third, the second's
;; in a protect frame below it; after several values they are tagged lists
(check 'three-args-first-value-kept
       (lambda ()
         (let ((l (list 1 2)) (k #f) (n 0) (r (list)))
           (let ((v (list (id l) (two) (call/cc (lambda (c) (set! k c) 3)))))
             (set! n (+ n 1))
             (set! r (cons (list v (eq? (car v) l)) r))
             (if (< n 2) (k 4))
             r)))
       '((((1 2) 1 2 4) #t) (((1 2) 1 2 3) #t)))

(check 'three-args-second-value-kept
       (lambda ()
         (let ((l (list 1 2)) (k #f) (n 0) (r (list)))
           (let ((v (list (two) (id l) (call/cc (lambda (c) (set! k c) 3)))))
             (set! n (+ n 1))
             (set! r (cons (list v (eq? (caddr v) l)) r))
             (if (< n 2) (k 4))
             r)))
       '(((1 2 (1 2) 4) #t) ((1 2 (1 2) 3) #t)))

;; the tagged lists are appended to in place: each resumption has its own
(check 'three-args-values-fresh
       (lambda ()
         (let ((k #f) (n 0) (r (list)))
           (let ((v (list (two) (pair-of-three) (call/cc (lambda (c) (set! k c) 5)))))
             (set! n (+ n 1))
             (set! r (cons v r))
             (if (< n 3) (k (+ n 5)))
             r)))
       '((1 2 3 4 7) (1 2 3 4 6) (1 2 3 4 5)))

;; ---- any number of evaluated arguments: the gathered values are fresh ----
(check 'many-args-values-fresh
       (lambda ()
         (let ((k #f) (n 0) (r (list)))
           (let ((v (vector (id 1) (two) (id 3) (call/cc (lambda (c) (set! k c) 4)) (id 5))))
             (set! n (+ n 1))
             (set! r (cons v r))
             (if (< n 2) (k 9))
             r)))
       '(#(1 1 2 3 9 5) #(1 1 2 3 4 5)))

(finish)
