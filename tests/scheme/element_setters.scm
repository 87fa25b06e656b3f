;; Element stores whose value is folded into the store's cell (an element
;; read, a one-argument call of a constant or of a computed argument) and the
;; stores called directly (vector-set! of a variable or a computed value,
;; string-set! in a counting loop, list-set! by a computed index). Each must
;; give what eval gives in the same let: the value, or the error's type and
;; text, when a variable holds another kind of object, an index is out of
;; range or no integer, the target is a string, list or hash table, or a
;; name is rebound; and in loops, where the objects change between runs, as
;; the general path gives it.

(load "lib/check.scm")
(load "lib/compiled_state.scm")

;; (bindings expr want-chain) over the values of var, the state v
(define (over var vals bindings expr want)
  (map (lambda (x) (list (cons (list var x) bindings) expr 'v want)) vals))

(check 'read-folded-into-the-store
       (lambda ()
         (faults
          (append
           (over 'w '((vector 4 5 6) (string #\x #\y #\z) (list 7 8 9) (int-vector 1 2 3) (float-vector 1 2 3)
                      (vector 1) (hash-table 'a 1) 12)
                 '((v (vector 1 2 3)) (i 0) (j 2)) '(vector-set! v i (vector-ref w j)) #t)
           (over 'v '((vector 1 2 3) (vector) "abc" (list 1 2 3) (hash-table 'a 1) (int-vector 1 2 3)
                      (immutable! (vector 1 2 3)) (make-vector 3 'a symbol?) (make-vector 3 0 integer?))
                 '((w (vector 'a 'b 'c)) (i 1) (j 2)) '(vector-set! v i (vector-ref w j)) #t)
           (over 'j '(0 2 3 -1 1.5 'a) '((v (vector 1 2 3)) (w (vector 4 5 6)) (i 1))
                 '(vector-set! v i (vector-ref w j)) #t)
           (over 'i '(0 3 -1 1.5) '((v (vector 1 2 3)) (w (vector 4 5 6)) (j 1))
                 '(vector-set! v i (vector-ref w j)) #t)
           `((((v (string #\a #\b)) (t "xyz") (i 1) (j 2)) (string-set! v i (string-ref t j)) v #t)
             (((v (string #\a #\b)) (t "xyz") (i 1) (j 3)) (string-set! v i (string-ref t j)) v #t)
             (((v (string #\a #\b)) (t (vector 1 2 3)) (i 1) (j 0)) (string-set! v i (string-ref t j)) v #t)
             (((v (string #\a #\b)) (t (list #\q 1)) (i 0) (j 1)) (string-set! v i (list-ref t j)) v #t)
             (((v (list 1 2 3)) (t (int-vector 5 6)) (i 2) (j 1)) (list-set! v i (int-vector-ref t j)) v #t)
             (((v (list 1 2 3)) (t (list 5 6)) (i 2) (j 2)) (list-set! v i (list-ref t j)) v #t)
             (((v (vector 1 2 3)) (w (vector 4 5 6)) (i 0) (j 1)) (vector-set! v i (w j)) v #t)
             (((v (vector 1 2 3)) (w "abc") (i 0) (j 1)) (vector-set! v i (w j)) v #t)
             ;; the read's name rebound: no read to fold, the general call's answer
             (((v (vector 1 2 3)) (w (vector 4 5 6)) (i 0) (j 1) (vector-ref list)) (vector-set! v i (vector-ref w j)) v)
             (((v (vector 1 2 3)) (w (vector 4 5 6)) (i 0) (j 1) (vector-set! list)) (vector-set! v i (vector-ref w j)) v)
             ;; set! of an element folds the read too
             (((v (vector 1 2 3)) (w (vector 4 5 6)) (i 0) (j 1)) (set! (v i) (vector-ref w j)) v #t)
             (((v (vector 1 2 3)) (w (vector 4 5 6)) (i 0) (j 4)) (set! (v i) (vector-ref w j)) v #t)
             (((v (list 1 2 3)) (w (vector 4 5 6)) (i 5) (j 1)) (set! (v i) (vector-ref w j)) v #t)))))
       ())

(check 'calls-folded-into-the-store
       (lambda ()
         (faults
          (append
           (over 'v '((vector 1 2 3) "abc" (list 1 2 3) (hash-table 'a 1) (int-vector 1 2 3) (vector))
                 '((i 0)) '(vector-set! v i (string->symbol "b")) #t)
           (over 'i '(0 3 -1 1.5) '((v (vector 1 2 3))) '(vector-set! v i (string->symbol "b")) #t)
           (over 'l '((list 1 2 3) (list 1 2) (list 1 2 (vector 5)) (vector 1 2 3) (list 1 2 (openlet (inlet 'x 1))))
                 '((v (vector 1 2 3)) (i 1)) '(vector-set! v i (car (cdr (cdr l)))) #t)
           (over 'i '(0 3 1.5) '((v (vector 1 2 3)) (l (list 1 2 3))) '(vector-set! v i (car (cdr (cdr l)))) #t)
           `((((v (vector 1 2 3)) (i 0)) (vector-set! v i (string->symbol 12)) v #t)
             (((v (vector 1 2 3)) (i 9)) (vector-set! v i (string->symbol 12)) v #t)
             (((v (string #\a #\b)) (i 0) (l (list 1 #\z))) (string-set! v i (car (cdr l))) v #t)
             (((v (int-vector 1 2 3)) (i 0) (l (list 1 2 3.5))) (vector-set! v i (car (cdr (cdr l)))) v #t)
             (((v (vector 1 2 3)) (i 0) (l (list 1 2 3)) (string->symbol list)) (vector-set! v i (string->symbol "b")) v)
             (((v (vector 1 2 3)) (i 0)) (set! (v i) (string->symbol "b")) v #t)
             (((v (vector 1 2 3)) (i 0) (l (list 1 2 3))) (set! (v i) (car (cdr (cdr l)))) v #t)))))
       ())

(check 'direct-stores
       (lambda ()
         (faults
          (append
           (over 'v '((vector 1 2 3) "abc" (list 1 2 3) (hash-table 'a 1) (float-vector 1 2 3) (byte-vector 1 2 3)
                      (immutable! (vector 1 2 3)) (make-vector 3 0 integer?))
                 '((i 1) (x 5)) '(vector-set! v i x) #t)
           (over 'x '(5 1.5 #\a 300) '((v (byte-vector 1 2 3)) (i 1)) '(vector-set! v i x) #t)
           (over 'i '(0 3 -1 1.5) '((v (vector 1 2 3)) (x 'a)) '(vector-set! v i x) #t)
           (over 'v '((vector 1 2 3) (vector 1) (list 1 2) "abc")
                 '((i 2) (l (list 'a 'b))) '(vector-set! v i (car l)) #t)
           (over 'v '((list 1 2 3) (list 1) (vector 1 2 3) "abc" (immutable! (list 1 2 3)) (cons 1 2) (hash-table 'a 1))
                 '((k 0) (x 'q)) '(list-set! v (+ k 1) x) #t)
           (over 'k '(0 2 -2 1.5) '((v (list 1 2 3)) (x 'q)) '(list-set! v (+ k 1) x) #t)
           `((((v (vector 1 2 3)) (i 1) (x 5) (vector-set! list)) (vector-set! v i x) v)
             (((v (list 1 2 3)) (k 0) (x 5) (list-set! list)) (list-set! v (+ k 1) x) v)))))
       ())

;; Compiled counting loops of one store at the counter, whose passes store
;; into the vector themselves: each value shape, over short and other
;; objects, and a value that bails or raises part way.
(define (loop-of store)
  `(do ((i 0 (+ i 1))) ((= i n)) ,store))

(check 'counting-loops-of-one-store
       (lambda ()
         (faults
          (append
           (apply append
                 (map (lambda (store)
                        (map (lambda (b) (list (append b '((w (vector 'a 'b 'c 'd)) (k 1) (l (list 1 2 3))))
                                               (loop-of store) 'v #t))
                             '(((v (make-vector 4 0)) (n 4)) ((v (make-vector 4 0)) (n 6)) ((v (make-vector 2 0)) (n 4))
                               ((v (make-vector 4 0)) (n 0)) ((v (make-vector 4 'a symbol?)) (n 4))
                               ((v (immutable! (vector 1 2 3 4))) (n 4)) ((v (make-string 4 #\a)) (n 4))
                               ((v (list 1 2 3 4)) (n 4)) ((v (int-vector 1 2 3 4)) (n 4)))))
                      '((vector-set! v i (vector-ref w k)) (vector-set! v i (string->symbol "q"))
                        (vector-set! v i (car (cdr (cdr l)))) (vector-set! v i (vector-ref w i))
                        (vector-set! v i (car l)))))
          (map (lambda (c) (list (append (car c) '((v (make-vector 4 0)) (n 4) (k 1))) (loop-of (cadr c)) 'v #t))
               '((((w (vector 1))) (vector-set! v i (vector-ref w k)))
                 (((w "abcd")) (vector-set! v i (vector-ref w k)))
                 (((w (vector 'a 'b 'c))) (vector-set! v i (vector-ref w i)))
                 (((w (list 1 2 3 4))) (vector-set! v i (list-ref w i)))
                 (((w (int-vector 5 6 7 8))) (vector-set! v i (vector-ref w k)))
                 (((l (list 1 2))) (vector-set! v i (car (cdr (cdr l)))))
                 (((l (list 1 2 (openlet (inlet 'x 1))))) (vector-set! v i (car (cdr (cdr l)))))
                 (((l 12)) (vector-set! v i (string->symbol l))))))))
       ())

;; In loops, compiled once and run again over other objects: a vector that
;; shrinks, a string or list in place of a vector, an element of another kind.
(define (copy-at! v w j n) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i (vector-ref w j))))
(define (copy! v w n) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i (vector-ref w i))))
(define (fill-sym! v n) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i (string->symbol "z"))))
(define (fill-third! v l n) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i (car (cdr (cdr l))))))
(define (fill-chars! s l n) (do ((i 0 (+ i 1))) ((= i n) s) (string-set! s i (car l))))
(define (fill-at! v j x n) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v j x)))
(define (fill-list! l x n) (do ((k 0 (+ k 1))) ((= k n) l) (list-set! l (+ k 1) x)))

(define (runs f . arg-lists) (map (lambda (args) (outcome (lambda () (apply f args)))) arg-lists))

(check 'loops-over-changing-objects
       (lambda ()
         (list (runs copy-at! (list (make-vector 4 0) (vector 1 2 3) 1 4) (list (make-vector 2 0) (vector 1 2 3) 1 4)
                     (list (make-vector 4 0) (vector 1) 1 4) (list "abcd" (vector 1 2 3) 1 4)
                     (list (make-vector 4 0) "abc" 1 4) (list (list 1 2 3 4) (list 1 2 3) 1 4))
               (runs copy! (list (make-vector 3 0) (vector 1 2 3) 3) (list (make-vector 2 0) (vector 1 2 3) 3)
                     (list (make-vector 3 0) (vector 1 2) 3) (list (make-vector 3 0) "abc" 3)
                     (list (list 1 2 3) (list 4 5 6) 3) (list (string #\a #\b #\c) "xyz" 3))
               (runs fill-sym! (list (make-vector 3 0) 3) (list (make-vector 2 0) 3) (list (string #\a) 1)
                     (list (int-vector 1 2) 2))
               (runs fill-third! (list (make-vector 3 0) (list 1 2 3) 3) (list (make-vector 2 0) (list 1 2 'x) 3)
                     (list (make-vector 2 0) (list 1 2) 2) (list (int-vector 1 2) (list 1 2 1.5) 2))
               (runs fill-chars! (list (make-string 3 #\a) (list #\b) 3) (list (make-string 2 #\a) (list #\b) 3)
                     (list (make-string 2 #\a) (list 98) 2) (list (make-vector 2 0) (list #\b) 2))
               (runs fill-at! (list (make-vector 3 0) 1 'x 3) (list (make-vector 1 0) 1 'x 3)
                     (list (list 1 2) 1 'x 2) (list (make-vector 3 0) 1.5 'x 2))
               (runs fill-list! (list (list 1 2 3 4) 'x 3) (list (list 1 2) 'x 3) (list (vector 1 2 3 4) 'x 2))))
       '((#(2 2 2 2) (error out-of-range "vector-set! second argument, 2, is out of range (it is too large)")
           (error out-of-range "vector-ref second argument, 1, is out of range (it is too large)")
           (error wrong-type-arg "vector-set! first argument, \"abcd\", is a string but should be a vector")
           (error wrong-type-arg "vector-ref first argument, \"abc\", is a string but should be a vector")
           (error wrong-type-arg "vector-ref first argument, (1 2 3), is a pair but should be a vector"))
          (#(1 2 3) (error out-of-range "vector-set! second argument, 2, is out of range (it is too large)")
           (error out-of-range "vector-ref second argument, 2, is out of range (it is too large)")
           (error wrong-type-arg "vector-ref first argument, \"abc\", is a string but should be a vector")
           (error wrong-type-arg "vector-ref first argument, (4 5 6), is a pair but should be a vector")
           (error wrong-type-arg "vector-ref first argument, \"xyz\", is a string but should be a vector"))
          (#(z z z) (error out-of-range "vector-set! second argument, 2, is out of range (it is too large)")
           (error wrong-type-arg "vector-set! first argument, \"a\", is a string but should be a vector")
           (error wrong-type-arg "int-vector-set! third argument, z, is a symbol but should be an integer"))
          (#(3 3 3) (error out-of-range "vector-set! second argument, 2, is out of range (it is too large)")
           (error wrong-type-arg "car argument, (), is nil but should be a pair")
           (error wrong-type-arg "int-vector-set! third argument, 1.5, is a real but should be an integer"))
          ("bbb" (error out-of-range "string-set! second argument, 2, is out of range (it is too large)")
           (error wrong-type-arg "string-set! third argument, 98, is an integer but should be a character")
           (error wrong-type-arg "string-set! first argument, #(0 0), is a vector but should be a string"))
          (#(0 x 0) (error out-of-range "vector-set! second argument, 1, is out of range (it is too large)")
           (error wrong-type-arg "vector-set! first argument, (1 2), is a pair but should be a vector")
           (error wrong-type-arg "vector-set! second argument, 1.5, is a real but should be an integer"))
          ((1 x x x) (error out-of-range "list-set! second argument, 2, is out of range (it is too large)")
           (error wrong-type-arg "list-set! first argument, #(1 2 3 4), is a vector but should be a pair"))))

;; The value is computed once, after the indices and before the store is
;; judged: a value whose computation notes itself, stored at a bad index or
;; into the wrong kind of object, notes once and raises the store's error.
(define log '())
(define (note x) (set! log (cons x log)) x)
(define (logged thunk)
  (set! log '())
  (let ((r (outcome thunk))) (list r (reverse log))))

(check 'value-once-then-the-store-judged
       (lambda ()
         (let ((v (vector 1 2 3)) (w (vector 4 5 6)) (l (list 1 2 3)) (s (string #\a)) (i 5) (j 0))
           (list (logged (lambda () (vector-set! v i (car (cdr (cdr (note l)))))))
                 (logged (lambda () (vector-set! v (note i) (vector-ref w j))))
                 (logged (lambda () (vector-set! s j (string->symbol (note "q")))))
                 (logged (lambda () (set! (v i) (car (cdr (cdr (note l))))))))))
       '(((error out-of-range "vector-set! second argument, 5, is out of range (it is too large)") ((1 2 3)))
         ((error out-of-range "vector-set! second argument, 5, is out of range (it is too large)") (5))
         ((error wrong-type-arg "vector-set! first argument, \"a\", is a string but should be a vector") ("q"))
         ((error out-of-range "vector-set! second argument, 5, is out of range (it is too large)") ((1 2 3)))))

(finish)
