;; Call shapes that a chooser gives a fixed-shape variant in a function body:
;; each must give the value and the error (type, position, text) that the
;; built-in gives at top level, including when a method answers, when a
;; quoted list has been changed, and when the evidence a chooser saw (a
;; binding, a literal) no longer holds when the call runs.

(load "lib/check.scm")

(define o (openlet (inlet '+ (lambda args (cons '+ args)) '* (lambda args (cons '* args))
                          '< (lambda args 7) '- (lambda args (cons '- args)))))

;; ---- arithmetic: constants, typed arguments and methods in call order ----
(check 'add-constant-shapes
       (lambda () (let ((x 9223372036854775807) (y 1.5))
                    (list (+ x 1) (+ 1 x) (+ y 1) (+ 1 y) (+ 2 2.5) (+ 2.5 2) (+ 1/2 2.0) (+ x '7))))
       (list 9.223372036854776e18 9.223372036854776e18 2.5 2.5 4.5 4.5 2.5 9.223372036854776e18))
(check 'add-methods-in-call-order
       (lambda () (list (+ o 1) (+ 1 o) (+ 7 o) (+ o 2.5) (+ 2.5 o) (* 7 o) (* o 2.5) (- 2.5 o) (- o 1)))
       (list (list '+ o 1) (list '+ 1 o) (list '+ 7 o) (list '+ o 2.5) (list '+ 2.5 o) (list '* 7 o)
             (list '* o 2.5) (list '- 2.5 o) (list '- o 1)))
(check 'add-errors-name-the-argument
       (lambda () (list (error-text (lambda () (+ 'a 1))) (error-text (lambda () (+ 1 'a)))
                        (error-text (lambda () (+ 7 'a))) (error-text (lambda () (+ 'a 2.5)))
                        (error-text (lambda () (/ 'a))) (error-text (lambda () (- 'a 1)))))
       '("+ first argument, a, is a symbol but should be a number"
         "+ second argument, a, is a symbol but should be a number"
         "+ second argument, a, is a symbol but should be a number"
         "+ first argument, a, is a symbol but should be a number"
         "/ argument, a, is a symbol but should be a number"
         "- first argument, a, is a symbol but should be a number"))
(check 'mul-ratio-by-real (lambda () (let ((q -3/7)) (list (* q 1.5) (* 1.5 q)))) (list (* -3/7 1.5) (* -3/7 1.5)))

;; ---- comparisons ----
(check 'less-constant-shapes
       (lambda () (let ((a -0.0) (b +nan.0) (c -1/2) (d 2147483647/2147483648))
                    (list (< a 0) (< b 0) (< c 0) (< d 1) (< 1/3 1) (< -1/3 5) (< 5 2147483647) (> 5 2147483647.0))))
       '(#f #f #t #t #t #t #t #f))
(check 'compare-method-answers-as-booleans (lambda () (list (< o 1) (< o 0) (< o 2.5))) '(#t #t #t))
(check 'compare-ratio-near-an-integer
       (lambda () (let ((r 4611686007689969671/2147483645))
                    (list (< r 2147483646) (<= r 2147483646) (> r 2147483646) (>= r 2147483646))))
       (let ((r 4611686007689969671/2147483645) (n 2147483646))
         (list (< r n) (<= r n) (> r n) (>= r n))))
(check 'compare-errors
       (lambda () (list (error-text (lambda () (= 3 'a))) (error-text (lambda () (= 'a 3)))
                        (error-text (lambda () (> 'a 1))) (error-text (lambda () (<= 5 3 'a)))))
       '("= second argument, a, is a symbol but should be a number"
         "= first argument, a, is a symbol but should be a number"
         "> first argument, a, is a symbol but should be a real"
         "<= third argument, a, is a symbol but should be a real"))
(check 'leq-range (lambda () (list (<= 0 5 3) (<= 0 3 5) (<= 0 1.5 2))) '(#f #t #t))

;; ---- lists and membership ----
(check 'list-ref-literal-index
       (lambda () (list (list-ref '(a b c) 2) (error-text (lambda () (list-ref '(a . b) 1)))
                        (error-text (lambda () (list-ref '(a) 1)))))
       '(c "list-ref first argument, (a . b), is a pair but should be a proper list"
           "list-ref second argument, 1, is out of range (it is too large)"))
(check 'list-set!-literal-index
       (lambda () (let ((l (list 1 2))) (list (list-set! l 1 'x) l (error-text (lambda () (list-set! l 2 'y))))))
       '(x (1 x) "list-set! second argument, 2, is out of range (it is too large)"))
(check 'memq-quoted-lists
       (lambda () (map (lambda (k) (list (memq k '(a b)) (memq k '(a b c d e f)) (memq k '(a b c d)) (memq k '(a b c d e))))
                       '(a b e x)))
       '(((a b) (a b c d e f) (a b c d) (a b c d e)) ((b) (b c d e f) (b c d) (b c d e))
         (#f (e f) #f (e)) (#f #f #f #f)))
(check 'member-with-eq-and-eqv
       (lambda () (list (memq 'z '(x y)) (member 'b '(a b) eq?) (member 1.5 '(1 1.5) eqv?)))
       '(#f (b) (1.5)))
(check 'member-eq-rebound-locally
       (lambda () (let ((eq? (lambda (a b) (equal? a b)))) (member "b" '("a" "b") eq?)))
       '("b"))
(check 'assoc-eq
       (lambda () (list (assoc 'b '((a . 1) (b . 2)) eq?) (assoc 1.5 '((1.5 . x)) eqv?)
                        (let ((eq? equal?)) (assoc "b" '(("b" . 1)) eq?))))
       '((b . 2) (1.5 . x) ("b" . 1)))

;; ---- vectors ----
(check 'vector-ref-of-empty (lambda () (let ((v #())) (error-text (lambda () (vector-ref v 0)))))
       "vector-ref first argument, #(), is out of range (it is too large)")
(check 'typed-vector-errors
       (lambda () (let ((v (float-vector 1.0)) (b (byte-vector 1)))
                    (list (error-text (lambda () (float-vector-ref v 2)))
                          (error-text (lambda () (byte-vector-set! b 0 256)))
                          (error-type (lambda () (float-vector-set! (immutable! (float-vector 1.0)) 3 1.0))))))
       (list (error-text (lambda () (float-vector-ref (float-vector 1.0) 2)))
             "byte-vector-set! third argument, 256, is an integer but should be a byte"
             'immutable-error))
(check 'float-store-after-a-read
       (lambda () (let ((v (float-vector 1.0 2.0)) (i 1))
                    (float-vector-set! v i (abs (float-vector-ref v i)))
                    (float-vector-set! v i (+ (begin (set! i 5) 0.0) (float-vector-ref v 0)))
                    v))
       (float-vector 1.0 1.0))
(check 'float-store-value-changes-the-vector
       (lambda () (let* ((v (float-vector 1.0 2.0)) (i 1)
                         (shrink (lambda () (set! v (float-vector 0.0)) 0.0)))
                    (list (float-vector-set! v i (+ (float-vector-ref v i) (shrink))) v)))
       (list 2.0 (float-vector 0.0)))

;; ---- hash-table counting ----
(check 'hash-table-counts
       (lambda () (let ((h (hash-table 'k 9223372036854775807 'r 1/2)))
                    (hash-table-set! h 'k (+ (or (hash-table-ref h 'k) 0) 1))
                    (hash-table-set! h 'r (+ (or (hash-table-ref h 'r) 0) 1))
                    (hash-table-set! h 'n (+ (or (hash-table-ref h 'n) 0) 1))
                    (list (hash-table-ref h 'k) (hash-table-ref h 'r) (hash-table-ref h 'n))))
       (list 9.223372036854776e18 3/2 1))

(finish)
