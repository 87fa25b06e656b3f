;; sort!, member, assoc, map and for-each with a closure: the compiled
;; comparators and bodies give what the evaluator's steps give (the same
;; values, the same permutation for an inconsistent or non-boolean
;; comparator, the same number of calls, the same errors), also when the
;; closure itself sorts, searches or maps, and when a compiled body meets a
;; value it cannot compute natively part of the way through.

(load "lib/check.scm")

;; ---- sort! ----

;; every kind of sequence under typed, compiled and evaluated comparators
(check 'sort-sequences-and-comparators
       (lambda ()
         (define (lt a b) (< a b))
         (map (lambda (make)
                (list (sort! (make) (lambda (a b) (< a b)))
                      (sort! (make) (lambda (a b) (> a b)))
                      (sort! (make) (lambda (a b) (< (- a) (- b))))
                      (sort! (make) (lambda (a b) (if (< a b) #t #f)))
                      (sort! (make) (lambda (a b) (lt a b)))
                      (sort! (make) (lambda (a b) (+ a b) (< b a)))))
              (list (lambda () (list 3 1 2 5 4))
                    (lambda () (vector 3 1 2 5 4))
                    (lambda () (int-vector 3 1 2 5 4))
                    (lambda () (float-vector 3.0 1.0 2.0 5.0 4.0))
                    (lambda () (byte-vector 3 1 2 5 4)))))
       '(((1 2 3 4 5) (5 4 3 2 1) (5 4 3 2 1) (1 2 3 4 5) (1 2 3 4 5) (5 4 3 2 1))
         (#(1 2 3 4 5) #(5 4 3 2 1) #(5 4 3 2 1) #(1 2 3 4 5) #(1 2 3 4 5) #(5 4 3 2 1))
         (#i(1 2 3 4 5) #i(5 4 3 2 1) #i(5 4 3 2 1) #i(1 2 3 4 5) #i(1 2 3 4 5) #i(5 4 3 2 1))
         (#r(1.0 2.0 3.0 4.0 5.0) #r(5.0 4.0 3.0 2.0 1.0) #r(5.0 4.0 3.0 2.0 1.0) #r(1.0 2.0 3.0 4.0 5.0)
          #r(1.0 2.0 3.0 4.0 5.0) #r(5.0 4.0 3.0 2.0 1.0))
         (#u(1 2 3 4 5) #u(5 4 3 2 1) #u(5 4 3 2 1) #u(1 2 3 4 5) #u(1 2 3 4 5) #u(5 4 3 2 1))))

(check 'sort-strings-and-mixed-numbers
       (lambda ()
         (list (sort! (string #\c #\A #\b) (lambda (a b) (char<? a b)))
               (sort! (string #\c #\A #\b) (lambda (a b) (char<? (char-upcase a) (char-upcase b))))
               (sort! (list "pear" "fig" "apple") (lambda (a b) (string<? a b)))
               (sort! (list 3 1.5 2 1/2) (lambda (a b) (< a b)))
               (sort! (vector 2 1.0 1 2.0 1) (lambda (a b) (< a b)))))
       '("Abc" "Abc" ("apple" "fig" "pear") (1/2 1.5 2 3) #(1 1 1.0 2.0 2)))

;; equal keys, and comparators that are no order: one permutation, the
;; evaluator's, whichever way the comparator runs
(check 'sort-permutations
       (lambda ()
         (define (pairs) (list '(2 . a) '(1 . b) '(2 . c) '(1 . d) '(3 . e) '(2 . f)))
         (list (sort! (pairs) (lambda (x y) (< (car x) (car y))))
               (sort! (list->vector (pairs)) (lambda (x y) (> (car x) (car y))))
               (error-of (lambda () (sort! (pairs) (lambda (x y) (< (cdr x) (cdr y))))))
               (sort! (list 5 3 1 4 2 6) (lambda (a b) #t))
               (sort! (vector 5 3 1 4 2 6) (lambda (a b) #f))
               (sort! (list 5 3 1 4 2 6) (lambda (a b) (- b a)))
               (sort! (list 5 3 1 4 2 6) (lambda (a b) (memv (- b a) '(1 3))))
               (sort! (int-vector 5 3 1 4 2 6) (lambda (a b) (< (modulo a 3) (modulo b 3))))))
       '(((1 . d) (1 . b) (2 . c) (2 . a) (2 . f) (3 . e))
         #((3 . e) (2 . c) (2 . a) (2 . f) (1 . d) (1 . b))
         wrong-type-arg
         (2 6 1 5 3 4) #(3 1 4 2 6 5) (2 6 1 5 3 4) (2 3 4 1 6 5) #i(3 6 4 1 2 5)))

;; the comparator's errors; the data keeps its order after one
(check 'sort-comparator-errors
       (lambda ()
         (let ((l (list 3 'x 1 2))
               (v (vector '(2 . a) 5 '(1 . b))))
           (list (error-message (lambda () (sort! l (lambda (a b) (< a b)))))
                 l
                 (error-message (lambda () (sort! l (lambda (a b) (< (* 2 a) b)))))
                 (error-message (lambda () (sort! v (lambda (a b) (< (car a) (car b))))))
                 (error-message (lambda () (sort! v (lambda (a b) (< (cdr a) (cdr b))))))
                 v
                 (error-message (lambda () (sort! (list 1 2) (lambda (a b) (vector-ref a b))))))))
       '((wrong-type-arg "< first argument, x, is a symbol but should be a real")
         (3 x 1 2)
         (wrong-type-arg "* second argument, x, is a symbol but should be a number")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "cdr argument, 5, is an integer but should be a pair")
         #((2 . a) 5 (1 . b))
         (wrong-type-arg "vector-ref first argument, 1, is an integer but should be a vector")))

;; as many comparisons as the evaluator's heap sort makes, in its order
(check 'sort-counts-its-comparisons
       (lambda ()
         (let ((n 0) (seen ()))
           (sort! (vector 9 2 7 4 5 6 3 8 1) (lambda (a b) (set! n (+ n 1)) (< a b)))
           (sort! (list 3 1 2) (lambda (a b) (set! seen (cons (list a b) seen)) (< a b)))
           (list n (reverse seen))))
       '(34 ((1 2) (3 2) (1 2))))

;; comparators whose bodies do not compile (a let, more than 13 forms):
;; the evaluator's permutation, calls, values and errors
(define (by-let-num a b) (let ((x a)) (< x b)))
(check 'sort-evaluated-comparators
       (lambda ()
         (define (by-let a b) (let ((x (car a)) (y (car b))) (< x y)))
         (define (long a b) 1 2 3 4 5 6 7 8 9 10 11 12 13 (< a b))
         (let ((n 0) (seen ()))
           (list (sort! (list '(2 . a) '(1 . b) '(2 . c) '(1 . d)) by-let)
                 (sort! (vector '(3 . a) '(1 . b) '(2 . c)) by-let)
                 (sort! (int-vector 5 3 1 4 2 6) long)
                 (sort! (string #\c #\a #\b) (lambda (a b) (let ((x (char->integer a))) (< x (char->integer b)))))
                 (sort! (list 5 3 1 4 2 6) (lambda (a b) (let ((d (- b a))) d)))
                 (sort! (vector 5 3 1 4 2 6) (lambda (a b) (let () #t)))
                 (sort! (vector 9 2 7 4 5 6 3 8 1) (lambda (a b) (let ((k 1)) (set! n (+ n k)) (< a b))))
                 n
                 (sort! (list 3 1 2) (lambda (a b) (let () (set! seen (cons (list a b) seen)) (< a b))))
                 (reverse seen)
                 (error-message (lambda () (sort! (list 3 'x 1 2) (lambda (a b) (let ((y b)) (< a y))))))
                 (call-with-exit (lambda (k) (sort! (list 3 'stop 1) (lambda (a b) (let ((x a)) (if (eq? x 'stop) (k 'out) (< a b)))))))
                 (sort! (list (list 5 3) (list 2 8) (list 4 1))
                        (lambda (a b) (let ((x (car (sort! (copy a) <))) (y (car (sort! (copy b) by-let-num)))) (< x y)))))))
       '(((1 . d) (1 . b) (2 . c) (2 . a)) #((1 . b) (2 . c) (3 . a)) #i(1 2 3 4 5 6) "abc" (2 6 1 5 3 4) #(2 6 1 5 3 4)
         #(1 2 3 4 5 6 7 8 9) 34 (1 2 3) ((1 2) (3 2) (1 2))
         (wrong-type-arg "< first argument, x, is a symbol but should be a real") out ((4 1) (2 8) (5 3))))
;; a comparator that sorts, searches and maps with closures of its own
(check 'sort-with-nested-closures
       (lambda ()
         (define (smallest l) (car (sort! (copy l) (lambda (a b) (< a b)))))
         (define (scaled l) (map (lambda (x) (* x 10)) l))
         (list (sort! (list (list 5 3) (list 2 8) (list 4 1))
                      (lambda (a b) (< (smallest a) (smallest b))))
               (sort! (vector (list 5 3) (list 2 8) (list 4 1))
                      (lambda (a b) (< (apply + (scaled a)) (apply + (scaled b)))))
               (sort! (list 1 2 3 4)
                      (lambda (a b) (and (member a '(2 4) (lambda (x y) (= x y))) (not (member b '(2 4))))))))
       '(((4 1) (2 8) (5 3)) #((4 1) (5 3) (2 8)) (4 2 3 1)))

(check 'sort-safety-limit
       (lambda ()
         (let-temporarily (((*zv* 'safety) 1))
           (list (sort! (list 4 2 3 1) (lambda (a b) (< a b)))
                 (sort! (vector 4 2 3 1 5) (lambda (a b) #t)))))
       '((1 2 3 4) #(3 5 4 2 1)))

;; the comparator's head and accessor as the closure's let binds them
(check 'sort-with-rebound-heads
       (lambda ()
         (let ((< >) (car cdr))
           (list (sort! (list 1 3 2) (lambda (a b) (< a b)))
                 (sort! (list '(1 . 5) '(2 . 4) '(3 . 6)) (lambda (a b) (< (car a) (car b)))))))
       '((3 2 1) ((3 . 6) (1 . 5) (2 . 4))))

;; sort! entered at every depth near a stack growth: the compiled
;; comparisons may grow the stack under the call
(check 'sort-as-the-stack-grows
       (lambda ()
         (define (deep n)
           (if (= n 0)
               (sort! (list 3 1 2) (lambda (a b) (< (- a) (- b))))
               (car (list (deep (- n 1))))))
         (let loop ((n 0) (ok #t))
           (if (= n 1200)
               ok
               (loop (+ n 1) (and ok (equal? (deep n) '(3 2 1)))))))
       #t)

;; ---- member and assoc ----

(check 'member-and-assoc-with-closures
       (lambda ()
         (let ((l (list 1 2 3 4))
               (al (list (cons 1 'a) (cons 2 'b) (cons 3 'c)))
               (s (string #\b)))
           (list (member 2 l (lambda (a b) (= a b)))
                 (eq? (member 3 l (lambda (a b) (= a b))) (cddr l))
                 (member 2 l (lambda (a b) (< a b)))
                 (member 9 l (lambda (a b) (= a b)))
                 (member 2 l (lambda (a b) (- a b)))
                 (member s (list "a" "b" "c") (lambda (a b) (string=? a b)))
                 (member 2.0 '(1 2 3) (lambda (a b) (= a b)))
                 (member 2 l (lambda (a b) (if (= a b) 'yes #f)))
                 (assoc 2 al (lambda (a b) (= a b)))
                 (eq? (assoc 3 al (lambda (a b) (= a b))) (caddr al))
                 (assoc 1 al (lambda (a b) (> b a)))
                 (assoc 9 al (lambda (a b) (= a b)))
                 (assoc 'b '((a . 1) (b . 2)) (lambda (a b) (eq? a b))))))
       '((2 3 4) #t (3 4) #f (1 2 3 4) ("b" "c") (2 3) (2 3 4) (2 . b) #t (2 . b) #f (b . 2)))

(check 'member-and-assoc-errors
       (lambda ()
         (list (error-message (lambda () (member 'x '(1 2) (lambda (a b) (< a b)))))
               (error-message (lambda () (assoc 2 '((1 . a) 5 (2 . b)) (lambda (a b) (= a b)))))
               (assoc 1 '((1 . a) 5) (lambda (a b) (= a b)))
               (error-message (lambda () (assoc 2 '((1 . a) (x . b)) (lambda (a b) (= a b)))))
               (error-message (lambda () (assoc 2 '(5 (2 . b)) (lambda (a b) (= a b)))))))
       '((wrong-type-arg "< first argument, x, is a symbol but should be a real")
         (wrong-type-arg "assoc: second argument is not an alist: ((2 ((1 . a) 5 (2 . b)) #<lambda (a b)>))")
         (1 . a)
         (wrong-type-arg "= second argument, x, is a symbol but should be a number")
         (wrong-type-arg "assoc second argument, (5 (2 . b)), is a pair but should be an association list")))

;; a circular list: the element is found, an absent one ends the search
;; after as many tests as the evaluator's walk makes
(check 'member-and-assoc-on-circular-lists
       (lambda ()
         (let ((c (list 1 2 3))
               (a (list (cons 1 'a) (cons 2 'b) (cons 3 'c)))
               (n 0))
           (set-cdr! (cddr c) c)
           (set-cdr! (cddr a) a)
           (list (car (member 3 c (lambda (x y) (= x y))))
                 (member 7 c (lambda (x y) (= x y)))
                 (assoc 3 a (lambda (x y) (= x y)))
                 (assoc 7 a (lambda (x y) (= x y)))
                 (begin (member 7 c (lambda (x y) (set! n (+ n 1)) (= x y))) n))))
       '(3 #f (3 . c) #f 4))

(check 'member-and-assoc-with-nested-searches
       (lambda ()
         (list (member '(2 5) '((1 9) (2 5) (3 0))
                       (lambda (a b) (= (car (sort! (copy a) (lambda (x y) (< x y))))
                                        (car (sort! (copy b) (lambda (x y) (< x y)))))))
               (assoc 3 '((1 . a) (3 . b)) (lambda (a b) (pair? (member a (list b) (lambda (x y) (= x y))))))))
       '(((2 5) (3 0)) (3 . b)))

;; ---- map and for-each ----

(check 'map-over-every-kind
       (lambda ()
         (list (map (lambda (x) (* x 2)) '(1 2 3))
               (map (lambda (x) (* x 2)) (vector 1 2 3))
               (map (lambda (x) (* x 2)) (int-vector 1 2 3))
               (map (lambda (x) (* x 2.0)) (float-vector 1.0 2.5))
               (map (lambda (x) (+ x 1)) (byte-vector 1 255))
               (map (lambda (c) (char->integer c)) "AZ")
               (map (lambda (x) x) (vector))
               (map (lambda (x) (car x)) (list (list 1) (list 2)))
               (map (lambda (x) (+ x 1)) (list 1 2.5 1/2 (- (ash 1 62) 1)))
               (map (lambda (x) (values x x)) '(1 2))
               (map (lambda (x) (values)) '(1 2))
               (let ((h (make-hash-table)))
                 (hash-table-set! h 'a 1)
                 (map (lambda (x) (cdr x)) h))))
       (list '(2 4 6) '(2 4 6) '(2 4 6) '(2.0 5.0) '(2 256) '(65 90) () '(1 2) (list 2 3.5 3/2 (ash 1 62))
             '(1 1 2 2) () '(1)))

(check 'for-each-over-every-kind
       (lambda ()
         (let ((sum 0) (out ()))
           (for-each (lambda (x) (set! sum (+ sum x))) (make-int-vector 100 1))
           (for-each (lambda (x) (set! sum (+ sum x))) (list 1 2 3.5 4))
           (for-each (lambda (x) (set! sum (+ sum x))) (float-vector 0.25 0.25))
           (for-each (lambda (x) (set! sum (+ sum x))) (byte-vector 1 2))
           (for-each (lambda (c) (set! out (cons c out))) "ab")
           (for-each (lambda (x) (set! out (cons x out)) (set! sum (+ sum 1))) (vector 'p 'q))
           (list sum out)))
       '(116.0 (q p #\b #\a)))

;; a run that bails part of the way (an overflow, a value of another kind)
;; has its form evaluated once on the general path: nothing happens twice
(check 'bodies-that-bail
       (lambda ()
         (let ((sum (+ (ash 1 62) (- (ash 1 62) 3))) (n 0))
           (for-each (lambda (x) (set! sum (+ sum x))) (list 1 1 1 1))
           (list sum
                 (map (lambda (x) (* x x)) (list 3 (ash 1 40) 2))
                 (map (lambda (x) (- x 1)) (list 1 2.5 (ash -1 63) 2))
                 (begin (for-each (lambda (x) (set! n (+ n x))) (list 1 2 1/2 4.5 4)) n))))
       '(9223372036854776000.0 (9 1.2089258196146292e+24 4) (0 1.5 -9223372036854776000.0 1) 12.0))

(check 'body-errors
       (lambda ()
         (let ((n 0))
           (list (error-message (lambda () (map (lambda (x) (+ x 1)) (list 1 'a 2))))
                 (error-message (lambda () (for-each (lambda (x) (set! n (+ n x))) (list 1 2 'oops 4))))
                 n
                 (error-message (lambda () (map (lambda (x) (car x)) (vector (list 1) 2)))))))
       '((wrong-type-arg "+ first argument, a, is a symbol but should be a number")
         (wrong-type-arg "+ second argument, oops, is a symbol but should be a number")
         3
         (wrong-type-arg "car argument, 2, is an integer but should be a pair")))

(check 'map-and-for-each-with-two-sequences
       (lambda ()
         (let ((out ()))
           (for-each (lambda (a b) (set! out (cons (+ a b) out))) (vector 1 2 3) (vector 10 20 30 40 50))
           (list (map (lambda (x y) (+ x y)) '(1 2 3) '(10 20))
                 (map (lambda (x y) (+ x y)) (int-vector 1 2 3) (vector 10 20 30 40))
                 (map (lambda (x y) (cons x y)) '(1 2) (vector 'a 'b 'c))
                 (map (lambda (x y) (char<? x y)) "ab" "ba")
                 out)))
       '((11 22) (11 22 33) ((1 . a) (2 . b)) (#t #f) (33 22 11)))

;; a closure first mapped over a kind that has no compiled loop (a hash
;; table, an iterator) maps as before over the others; for-each bodies
;; whose chains give an integer, a double, a boolean or an object, with a
;; run that bails among them
(check 'closures-after-a-kind-without-a-loop
       (lambda ()
         (let ((h (make-hash-table)) (sum 0) (hits 0))
           (hash-table-set! h 'a 1)
           (define (inc x) (+ (cdr x) 1))
           (define (inc2 x y) (list (car x) y))
           (list (map inc h) (map inc (list (cons 'b 2) (cons 'c 3)))
                 (map inc (make-iterator (list (cons 'd 4))))
                 (map inc2 h '(1)) (map inc2 (list (list 1)) '(2))
                 (begin (for-each (lambda (x) (+ x 1)) (list 1 2 2.5 (ash 1 62)))
                        'no-error)
                 (begin (for-each (lambda (x) (* x 2.0)) (float-vector 1.0 2.0)) 'ok)
                 (begin (for-each (lambda (x) (if (< x 2) (set! hits (+ hits 1)))) (list 1 1.5 3 0 (ash 1 62))) hits)
                 (begin (for-each (lambda (x) (set! sum (+ sum (car x)))) (list (list 1) (list 2.5) (list 3))) sum))))
       '((2) (3 4) (5) ((a 1)) ((1 2)) no-error ok 3 6.5))

(check 'map-with-nested-closures
       (lambda ()
         (define (times-all x) (map (lambda (y) (* y x)) '(1 2)))
         (list (map (lambda (x) (times-all x)) '(1 2 3))
               (map (lambda (x) (sort! (list x 1 5) (lambda (a b) (< a b)))) '(3 0))
               (map (lambda (x) (member x '(1 2 3) (lambda (a b) (< a b)))) '(1 2 3))))
       '(((1 2) (2 4) (3 6)) ((1 3 5) (0 1 5)) ((2 3) (3) #f)))

;; a body that keeps its let, and one that changes its list as it goes
(check 'map-bodies-that-keep-or-change-things
       (lambda ()
         (let ((l (list 1 2 3 4)))
           (list (map (lambda (f) (f)) (map (lambda (x) (lambda () x)) '(1 2)))
                 (map (lambda (x) (set-cdr! (cdr l) ()) x) l)
                 l)))
       '((1 2) (1 2) (1 2)))

(finish)
