;; equal? and equivalent? on hash tables, lets, closures, iterators and
;; C-level containers compared by content: order- and layout-blind tables,
;; shadowing-aware lets, closures by method or by text, iterators by
;; sequence and position, and cyclic contents that must stay finite.

(load "lib/check.scm")

(define (table . kvs)
  (let ((h (make-hash-table)))
    (let loop ((kvs kvs))
      (if (pair? kvs)
          (begin (hash-table-set! h (car kvs) (cadr kvs)) (loop (cddr kvs)))))
    h))

(define (eq-table . kvs)
  (let ((h (make-hash-table 8 eq?)))
    (let loop ((kvs kvs))
      (if (pair? kvs)
          (begin (hash-table-set! h (car kvs) (cadr kvs)) (loop (cddr kvs)))))
    h))

(define (eqv-table . kvs)
  (let ((h (make-hash-table 8 eqv?)))
    (let loop ((kvs kvs))
      (if (pair? kvs)
          (begin (hash-table-set! h (car kvs) (cadr kvs)) (loop (cddr kvs)))))
    h))

;; ---- hash tables ----
(check 'hash-same-entries-any-order
       (lambda ()
         (list (equal? (table 'a 1 'b '(2 3) "c" #(4)) (table "c" #(4) 'b '(2 3) 'a 1))
               (equal? (table 'a 1 'b 2) (let ((h (make-hash-table 1024))) (set! (h 'b) 2) (set! (h 'a) 1) h))
               (let ((h (table 1 'x '(k) 'y))) (equal? h (copy h)))
               (equal? (table '(1 2) 'v) (table (list 1 2) 'v))))
       '(#t #t #t #t))
(check 'hash-differences
       (lambda ()
         (list (equal? (table 'a 1) (table 'a 2))
               (equal? (table 'a 1) (table 'b 1))
               (equal? (table 'a 1) (table 'a 1 'b 2))
               (equal? (table 'a 1) (list 'a 1))
               (equivalent? (table 'a 1) #(a 1))))
       '(#f #f #f #f #f))
(check 'hash-empty-tables-of-any-kind
       (lambda () (list (equal? (make-hash-table 8 eq?) (make-hash-table 8 string=?)) (equal? (table) (eq-table))))
       '(#t #t))
(check 'hash-eq-against-eqv-keyed
       (lambda () (list (equal? (eq-table 'a 1) (eqv-table 'a 1)) (equivalent? (eq-table 'a 1) (eqv-table 'a 1))))
       '(#f #t))
(check 'hash-equivalent-values
       (lambda () (list (equal? (table 'a 1.0) (table 'a 1)) (equivalent? (table 'a 1.0) (table 'a 1))))
       '(#f #t))
(check 'hash-self-containing
       (lambda ()
         (let ((h1 (table 'a 1)) (h2 (table 'a 1)))
           (set! (h1 'self) h1)
           (set! (h2 'self) h2)
           (list (equal? h1 h2) (equivalent? h1 h2) (begin (set! (h2 'a) 2) (equal? h1 h2)))))
       '(#t #t #f))
(check 'hash-cyclic-values
       (lambda ()
         (let ((l1 (list 1 2)) (l2 (list 1 2)))
           (set-cdr! (cdr l1) l1)
           (set-cdr! (cdr l2) l2)
           (list (equal? (table 'k l1) (table 'k l2)) (equal? (table l1 'v) (table l2 'v)))))
       '(#t #t))

;; tables keyed by equivalent? are searched through their mapper
(check 'hash-equivalent-keyed
       (lambda ()
         (let ((a (make-hash-table 8 equivalent?)) (b (make-hash-table 8 equivalent?)))
           (set! (a '(1 2)) 'x) (set! (a 1.0) 'y)
           (set! (b 1.0) 'y) (set! (b (list 1 2)) 'x)
           (list (equal? a b) (equivalent? a b) (begin (set! (b 1.0) 'z) (equal? a b)))))
       '(#t #t #f))
(check 'hash-against-open-let
       (lambda ()
         (let ((obj (openlet (inlet 'equivalent? (lambda (a b) (hash-table? b))))))
           (list (equivalent? (table 'a 1) obj) (equal? (table 'a 1) obj))))
       '(#t #f))

;; ---- lets ----
(check 'let-bindings-any-order
       (lambda ()
         (list (equal? (inlet 'a 1 'b 2) (inlet 'b 2 'a 1))
               (equal? (inlet 'a 1) (inlet 'a 1 'b 2))
               (equal? (inlet 'a 1 'b 2) (inlet 'a 1))
               (equal? (inlet 'a 1) (inlet 'b 1))
               (equal? (inlet 'a '(1 2)) (inlet 'a (list 1 2)))
               (equal? (inlet 'a 1) (inlet 'a 2))
               (equal? (inlet) (inlet))))
       '(#t #f #f #f #t #f #t))
(check 'let-shadowing
       (lambda ()
         (let ((inner (sublet (inlet 'a 1 'b 2) 'a 3)))
           (list (equal? inner (inlet 'a 3 'b 2))
                 (equal? inner (inlet 'a 1 'b 2))
                 (equal? (inlet 'a 3 'b 2) inner)
                 ;; a name bound in an outer let of one and the inner let of the other
                 (equal? (sublet (inlet 'b 2) 'a 1) (sublet (inlet 'a 1) 'b 2)))))
       '(#t #f #t #t))
(check 'let-rootlet
       (lambda () (list (equal? (rootlet) (rootlet)) (equal? (rootlet) (inlet)) (equal? (inlet) (rootlet))))
       '(#t #f #f))
(check 'let-equivalent-values
       (lambda () (list (equal? (inlet 'x 1.0) (inlet 'x 1)) (equivalent? (inlet 'x 1.0) (inlet 'x 1))))
       '(#f #t))
(check 'let-nested-lets-as-values
       (lambda ()
         (list (equal? (inlet 'a (inlet 'x 1 'y 2) 'b 3) (inlet 'b 3 'a (inlet 'y 2 'x 1)))
               (equal? (inlet 'a (inlet 'x 1) 'b 3) (inlet 'a (inlet 'x 1) 'b 4))
               (equal? (inlet 'a (inlet 'x 1) 'b 3) (inlet 'a (inlet 'z 1) 'b 3))))
       '(#t #f #f))
(check 'let-self-containing
       (lambda ()
         (let ((e1 (inlet 'a 1 'self #f)) (e2 (inlet 'a 1 'self #f)))
           (set! (e1 'self) e1)
           (set! (e2 'self) e2)
           (equal? e1 e2)))
       #t)
(check 'let-equivalent-method
       (lambda ()
         (let* ((seen '())
                (obj (openlet (inlet 'equivalent? (lambda (a b) (set! seen (list a b)) 'yes)))))
           (list (equivalent? obj 42) (eq? (car seen) obj) (cadr seen)
                 ;; the open let as second argument is asked with itself first
                 (equivalent? (inlet 'a 1) obj) (eq? (car seen) obj))))
       '(#t #t 42 #t #t))
(check 'let-equivalent-method-false
       (lambda () (equivalent? (openlet (inlet 'equivalent? (lambda (a b) #f))) (openlet (inlet 'equivalent? (lambda (a b) #f)))))
       #f)

;; ---- closures ----
(check 'closures-equal-only-to-themselves
       (lambda () (let ((f (lambda (x) x))) (list (equal? f f) (equal? (lambda (x) x) (lambda (x) x)))))
       '(#t #f))
(check 'closures-equivalent-by-text
       (lambda ()
         (list (equivalent? (lambda (x) x) (lambda (x) x))
               (equivalent? (lambda (x) x) (lambda (y) y))
               (equivalent? (lambda (x) (+ x 1)) (lambda (x) (+ x 2)))
               (equivalent? (lambda (x) x) (lambda* (x) x))
               (equivalent? (let ((a 1)) (lambda (x) (+ a x))) (let ((a 2)) (lambda (x) (+ a x))))))
       '(#t #f #f #f #t))
(check 'closure-equal-method
       (lambda ()
         (let ((f (let ((equal? (lambda (a b) 'same))) (openlet (lambda (x) x))))
               (g (let ((z 0)) (openlet (lambda (x) x)))))
           (list (equal? f g) (equal? f (lambda (x) x)) (equal? g f))))
       '(#t #f #f))

;; under equivalent? an open closure's equivalent? method decides
(check 'closure-equivalent-method
       (lambda ()
         (let ((f (let ((equivalent? (lambda (a b) #f))) (openlet (lambda (x) x))))
               (g (openlet (lambda (x) x))))
           (list (equivalent? f g) (equivalent? g f) (equivalent? f (lambda (x) x)))))
       '(#f #t #t))

;; ---- iterators ----
(define (stepped seq n)
  (let ((it (make-iterator seq)))
    (do ((i 0 (+ i 1))) ((= i n) it) (iterate it))))

(check 'iterators-over-lists
       (lambda ()
         (let ((a (stepped (list 1 2 3 4) 2)) (b (stepped (list 1 2 3 4) 2)))
           (list (equal? a b) (equivalent? a b) (begin (iterate a) (equal? a b)) (begin (iterate b) (equal? a b)))))
       '(#t #t #f #t))
(check 'iterators-list-end
       (lambda ()
         (list (equal? (stepped (list 1 2) 2) (stepped (list 1 2) 0))
               (equal? (stepped (list 1 2) 2) (stepped (list 1 2) 2))
               (equal? (stepped (list 1 2) 3) (stepped (list 1 2) 3))
               (equal? (stepped (list 1 2) 1) (stepped (list 1 3) 1))))
       '(#f #t #t #f))
(check 'iterators-over-circular-lists
       (lambda ()
         (let ((l1 (list 1 2 3)) (l2 (list 1 2 3)))
           (set-cdr! (cddr l1) l1)
           (set-cdr! (cddr l2) l2)
           (list (equal? (stepped l1 1) (stepped l2 1)) (equal? (stepped l1 1) (stepped l2 2))
                 (equal? (stepped l1 5) (stepped l2 5)))))
       '(#t #f #t))
(check 'iterators-over-indexed-sequences
       (lambda ()
         (list (equal? (stepped "abc" 1) (stepped "abc" 1))
               (equal? (stepped "abc" 1) (stepped "abc" 2))
               (equal? (stepped "abc" 1) (stepped "abd" 1))
               (equal? (stepped #(1 2) 1) (stepped (vector 1 2) 1))
               (equal? (stepped #i(1 2) 1) (stepped #u(1 2) 1))
               (equal? (stepped #r(1.0 2.0) 1) (stepped #i(1 2) 1))
               (equivalent? (stepped #r(1.0 2.0) 1) (stepped #i(1 2) 1))
               (equal? (stepped #(1 2) 1) (stepped "ab" 1))))
       '(#t #f #f #t #t #f #t #f))
(check 'iterators-over-tables-and-lets
       (lambda ()
         (list (equal? (stepped (table 'a 1 'b 2) 1) (stepped (table 'a 1 'b 2) 1))
               (equal? (stepped (table 'a 1 'b 2) 1) (stepped (table 'a 1 'b 2) 2))
               (equal? (stepped (table 'a 1) 1) (stepped (table 'a 2) 1))
               (equal? (stepped (inlet 'a 1 'b 2) 1) (stepped (inlet 'a 1 'b 2) 1))
               (equal? (stepped (inlet 'a 1 'b 2) 1) (stepped (inlet 'a 1 'b 2) 2))
               (equal? (stepped (rootlet) 3) (stepped (rootlet) 3))
               (equal? (stepped (rootlet) 3) (stepped (rootlet) 4))
               (equal? (make-iterator '()) (make-iterator '()))
               (equal? (make-iterator (list 1)) 1)))
       '(#t #f #f #t #f #t #f #t #f))
;; entries that share a bucket: the place along the chain counts
(check 'iterators-within-one-bucket
       (lambda ()
         (let ((chained (lambda () (let ((h (make-hash-table 8))) (set! (h 0) 'a) (set! (h 8) 'b) (set! (h 16) 'c) h))))
           (list (equal? (stepped (chained) 1) (stepped (chained) 1))
                 (equal? (stepped (chained) 1) (stepped (chained) 2))
                 (equal? (stepped (chained) 2) (stepped (chained) 1))
                 (equal? (stepped (chained) 3) (stepped (chained) 3)))))
       '(#t #f #f #t))
(check 'iterators-over-procedures
       (lambda ()
         (let ((f (let ((+iterator+ #t)) (lambda () 1))))
           (list (equal? (make-iterator f) (make-iterator f))
                 (equal? (make-iterator f) (make-iterator (let ((+iterator+ #t)) (lambda () 1)))))))
       '(#t #f))

(finish)
