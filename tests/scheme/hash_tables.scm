;; Hash tables from Scheme: the constructors, make-hash-table with its sizes,
;; equality functions and typers, the numeric key rules, user mappers and
;; checkers, hash-table-ref / hash-table-set! / hash-table-entries, hash-code,
;; the predicates, copy and weak tables.

(load "lib/check.scm")

(define (table-of . kv)
  (let ((h (make-hash-table)))
    (let loop ((p kv))
      (if (pair? p) (begin (hash-table-set! h (car p) (cadr p)) (loop (cddr p)))))
    h))

;; ---- hash-table and weak-hash-table ----
(check 'hash-table-basic
       (lambda () (let ((h (hash-table 'a 1 "b" 2 3 4)))
                    (list (h 'a) (hash-table-ref h "b") (h 3) (h 'zz) (hash-table-entries h))))
       '(1 2 4 #f 3))
(check 'hash-table-first-value-stays (lambda () ((hash-table 'a 1 'a 2) 'a)) 1)
(check 'hash-table-false-skipped (lambda () (hash-table-entries (hash-table 'a #f 'b 1))) 1)
(check 'hash-table-odd (lambda () (error-message (lambda () (hash-table 'a 1 'b))))
       '(wrong-number-of-args "hash-table got an odd number of arguments: (a 1 b)"))
(check 'weak-hash-table-odd (lambda () (error-message (lambda () (weak-hash-table 'a))))
       '(wrong-number-of-args "weak-hash-table got an odd number of arguments: (a)"))
(check 'hash-table-sizes
       (lambda () (list (length (hash-table)) (length (hash-table 1 1 2 2 3 3))
                        (let ((h (hash-table 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8 9 9 10 10
                                             11 11 12 12 13 13 14 14 15 15 16 16 17 17 18 18 19 19 20 20)))
                          (list (length h) (hash-table-entries h) (h 20)))))
       '(8 8 (32 20 20)))

;; ---- make-hash-table: sizes and argument errors ----
(check 'make-sizes (lambda () (map length (list (make-hash-table) (make-hash-table 100) (make-hash-table 1) (make-hash-table 9))))
       '(8 128 2 16))
(check 'make-size-errors
       (lambda () (map (lambda (n) (error-message (lambda () (make-hash-table n)))) '(0 -1 1.5 4294967296)))
       '((out-of-range "make-hash-table first argument, 0, is out of range (it should be a positive integer)")
         (out-of-range "make-hash-table first argument, -1, is out of range (it should be a positive integer)")
         (wrong-type-arg "make-hash-table first argument, 1.5, is a real but should be an integer")
         (out-of-range "make-hash-table first argument, 4294967296, is out of range (it is too large)")))
(check 'make-weak-size-error (lambda () (error-message (lambda () (make-weak-hash-table 0))))
       '(out-of-range "make-weak-hash-table first argument, 0, is out of range (it should be a positive integer)"))
(check 'make-equality-errors
       (lambda () (list (error-message (lambda () (make-hash-table 8 (lambda (a b) #t))))
                        (error-message (lambda () (make-hash-table 8 list)))
                        (error-message (lambda () (make-hash-table 8 car)))
                        (error-message (lambda () (make-hash-table 8 (cons 1 abs))))
                        (error-message (lambda () (make-hash-table 8 (cons eq? 2))))
                        (error-message (lambda () (make-hash-table 8 (cons eq? (lambda (a b) 1)))))
                        (error-message (lambda () (make-hash-table 8 (cons abs abs))))
                        (error-message (lambda () (make-hash-table 8 (cons + string-length))))
                        (error-message (lambda () (make-hash-table 8 (cons eq? symbol->string))))))
       '((wrong-type-arg "make-hash-table second argument, #<lambda (a b)>, is a function but should be a cons of two functions")
         (out-of-range "make-hash-table second argument, list, is not a built-in function it can handle")
         (wrong-type-arg "make-hash-table second argument, car, is a c-function but should be a procedure that can take two arguments")
         (wrong-type-arg "make-hash-table: first entry of type info, 1, is an integer, but should be a function")
         (wrong-type-arg "make-hash-table: second entry of type info, 2, is an integer, but should be a function")
         (wrong-type-arg "make-hash-table second argument, #<lambda (a b)>, is a function but should be a function of one argument")
         (wrong-type-arg "make-hash-table second argument, abs, is a c-function but should be a function of two arguments")
         (wrong-type-arg "make-hash-table checker function, +, should return a boolean value")
         (wrong-type-arg "make-hash-table mapper function, symbol->string, should return an integer")))

;; ---- typers ----
(define (any-value? x) #t)
(check 'typer-errors
       (lambda () (list (error-message (lambda () (make-hash-table 8 #f 3)))
                        (error-message (lambda () (make-hash-table 8 #f (cons 1 #t))))
                        (error-message (lambda () (make-hash-table 8 #f (cons cons #t))))
                        (error-message (lambda () (make-hash-table 8 #f (cons (lambda (x) #t) #t))))
                        (error-message (lambda () (make-hash-table 8 #f (cons #t (lambda (x) #t)))))
                        (error-message (lambda () (make-hash-table 8 string=? (cons integer? #t))))))
       '((wrong-type-arg "make-hash-table third argument, 3, is an integer but should be (key-type . value-type)")
         (wrong-type-arg "make-hash-table third argument, (1 . #t), is a pair but should be (key-type . value-type)")
         (wrong-type-arg "make-hash-table third argument, cons, is a c-function but should be a function of one argument")
         (wrong-type-arg "make-hash-table third argument, #<lambda (x)>, is a function but should be a named function")
         (wrong-type-arg "make-hash-table third argument, #<lambda (x)>, is a function but should be a named function")
         (wrong-type-arg "make-hash-table second argument, string=?, is a c-function but should be a function that matches the key type function")))
(check 'typed-int-table
       (lambda () (let ((h (make-hash-table 8 = (cons integer? symbol?))))
                    (list (hash-table-set! h 2 'x) (h 2)
                          (error-message (lambda () (hash-table-set! h 2.5 'y)))
                          (error-message (lambda () (hash-table-set! h 3 4)))
                          (error-type (lambda () (hash-table-set! h 2 "str"))) ; present key: still checked
                          (hash-table-set! h 2 #f) (hash-table-entries h))))
       '(x x (wrong-type-arg "hash-table-set! key second argument, 2.5, is a real but should be an integer?")
           (wrong-type-arg "hash-table-set! value third argument, 4, is an integer but should be a symbol?")
           wrong-type-arg #f 0))
(check 'typed-closure-typer
       (lambda () (let ((h (make-hash-table 8 #f (cons #t any-value?)))
                        (k (make-hash-table 8 #f (cons string? #t))))
                    (hash-table-set! h 1 2)
                    (list (h 1) (error-type (lambda () (hash-table-set! k 'a 1))) (hash-table-set! k "a" 1))))
       '(2 wrong-type-arg 1))
(check 'typed-number-eq
       (lambda () (let ((h (make-hash-table 8 = (cons real? #t)))) (hash-table-set! h 1.5 'a) (h 3/2)))
       'a)
(check 'typer-pair-t-t-is-untyped
       (lambda () (let ((h (make-hash-table 8 #f (cons #t #t)))) (hash-table-set! h "a" 1) (h "a")))
       1)
(check 'typers-off-at-negative-safety
       (lambda () (let ((h (make-hash-table 8 #f (cons symbol? #t))) (old (*zv* 'safety)))
                    (set! (*zv* 'safety) -1)
                    (hash-table-set! h 12 'ok)
                    (set! (*zv* 'safety) old)
                    (h 12)))
       'ok)

;; ---- key kinds of fixed checkers ----
(check 'kind-errors
       (lambda () (list (error-message (lambda () (hash-table-set! (make-hash-table 8 eq?) 1 2)))
                        (error-message (lambda () (hash-table-set! (make-hash-table 8 =) 'a 2)))
                        (error-message (lambda () (hash-table-set! (make-hash-table 8 string=?) 'a 2)))
                        (error-message (lambda () (hash-table-set! (make-hash-table 8 string-ci=?) #\a 2)))
                        (error-message (lambda () (hash-table-set! (make-hash-table 8 char=?) "a" 2)))
                        (error-message (lambda () (hash-table-set! (make-hash-table 8 char-ci=?) "a" 2)))))
       '((wrong-type-arg "hash-table-set! key 1, is an integer, but the hash-table's key function is eq?")
         (wrong-type-arg "hash-table-set! key a, is a symbol, but the hash-table's key function is =")
         (wrong-type-arg "hash-table-set! key a, is a symbol, but the hash-table's key function is string=?")
         (wrong-type-arg "hash-table-set! key #\\a, is a character, but the hash-table's key function is string-ci=?")
         (wrong-type-arg "hash-table-set! key \"a\", is a string, but the hash-table's key function is char=?")
         (wrong-type-arg "hash-table-set! key \"a\", is a string, but the hash-table's key function is char-ci=?")))
(check 'eq-table
       (lambda () (let ((h (make-hash-table 8 eq?)) (k (list 1)))
                    (hash-table-set! h k 'a) (hash-table-set! h 'b 'c)
                    (list (h k) (h (list 1)) (h 'b) (h 1))))
       '(a #f c #f))
(check 'string-and-char-tables
       (lambda () (let ((s (make-hash-table 8 string=?)) (si (make-hash-table 8 string-ci=?))
                        (c (make-hash-table 8 char=?)) (ci (make-hash-table 8 char-ci=?)))
                    (hash-table-set! s "a long string key here" 1)
                    (hash-table-set! si "Hello" 2)
                    (hash-table-set! c #\a 3)
                    (hash-table-set! ci #\a 4)
                    (list (s (string-append "a long string" " key here")) (s "a long string key hero") (s 'a)
                          (si "hELLO") (si "hELL") (c #\a) (c #\A) (ci #\A) (ci "a"))))
       '(1 #f #f 2 #f 3 #f 4 #f))
(check 'eqv-table
       (lambda () (let ((h (make-hash-table 8 eqv?)))
                    (hash-table-set! h 1 'i) (hash-table-set! h 1.0 'r) (hash-table-set! h "s" 's)
                    (list (h 1) (h 1.0) (h "s") (hash-table-entries h))))
       '(i r #f 3))

;; ---- numeric keys ----
(check 'default-numbers-apart
       (lambda () (let ((h (hash-table 1 'a 1.0 'b 3/2 'c 1.5 'd)))
                    (list (hash-table-entries h) (h 1) (h 1.0) (h 3/2) (h 1.5))))
       '(4 a b c d))
(check 'num-eq-numbers-together
       (lambda () (let ((h (make-hash-table 8 =)))
                    (hash-table-set! h 1 'a) (hash-table-set! h 1.0 'b)
                    (hash-table-set! h 3/2 'c) (hash-table-set! h 1.5 'd)
                    (list (hash-table-entries h) (h 1) (h 3/2) (h +nan.0) (h 1+0i))))
       '(2 b d #f b))
(check 'minus-zero
       (lambda () (let ((h (table-of 0.0 'z 2.5 'x))) (list (h -0.0) (h 0.0) (h 2.5))))
       '(z z x))
(check 'nan-keys
       (lambda () (let ((h (make-hash-table)) (e (make-hash-table 8 equal?)))
                    (hash-table-set! h +nan.0 1) (hash-table-set! h +nan.0 2)
                    (hash-table-set! e +nan.0 1) (hash-table-set! e +nan.0 2)
                    (list (hash-table-entries h) (h +nan.0) (hash-table-entries e) (e +nan.0))))
       '(2 #f 2 #f))
(check 'huge-and-infinite-reals
       (lambda () (let ((h (table-of 1e300 'big +inf.0 'inf -inf.0 'minf)))
                    (list (h 1e300) (h +inf.0) (h -inf.0) (h 1e299))))
       '(big inf minf #f))
(check 'integer-extremes
       (lambda () (let ((h (table-of -9223372036854775808 'lo 9223372036854775807 'hi -5 'm)))
                    (list (h -9223372036854775808) (h 9223372036854775807) (h -5) (h 5))))
       '(lo hi m #f))
(check 'equivalent-nearness
       (lambda () (let ((e (make-hash-table 8 equivalent?)) (f (make-hash-table 8 equivalent?)))
                    (hash-table-set! e 1.0 'one)
                    (hash-table-set! f 0.9999999999999 'near)
                    (hash-table-set! f +nan.0 'nan)
                    (hash-table-set! f +inf.0 'inf)
                    (hash-table-set! f '(1 "a") 'lst)
                    (list (e 0.9999999999999) (e 1) (e 1.1) (f 1.0000000000001) (f +nan.0) (f +inf.0)
                          (f (list 1 "a")))))
       '(one one #f near nan inf lst))

;; ---- structured keys ----
(check 'structured-keys
       (lambda () (let ((h (make-hash-table)))
                    (hash-table-set! h '(1 (2 3) "x") 'lst)
                    (hash-table-set! h "str" 's)
                    (hash-table-set! h 'sym 'y)
                    (hash-table-set! h #\c 'ch)
                    (hash-table-set! h 2/3 'ratio)
                    (hash-table-set! h 1+2i 'cplx)
                    (hash-table-set! h lambda 'syntax)
                    (list (h (list 1 (list 2 3) "x")) (h "str") (h 'sym) (h #\c) (h 2/3) (h 4/6) (h 1+2i) (h 1+3i)
                          (h lambda) (h if))))
       '(lst s y ch ratio ratio cplx #f syntax #f))
(check 'mixed-then-emptied
       (lambda () (let ((h (hash-table "x" 1)))
                    (hash-table-set! h 1 2)
                    (let ((both (list (h "x") (h 1))))
                      (hash-table-set! h "x" #f) (hash-table-set! h 1 #f)
                      (hash-table-set! h 1 'a) (hash-table-set! h 1.0 'b)
                      (list both (h 1) (h 1.0) (hash-table-entries h)))))
       '((1 2) a b 2))
(check 'num-eq-emptied-is-default
       (lambda () (let ((h (make-hash-table 8 =)))
                    (hash-table-set! h 1 'a) (hash-table-set! h 1 #f)
                    (hash-table-set! h 1 'a) (hash-table-set! h 1.0 'b)
                    (hash-table-entries h)))
       2)
(check 'growth
       (lambda () (let ((h (make-hash-table 8)))
                    (do ((i 0 (+ i 1))) ((= i 7)) (hash-table-set! h i i))
                    (let ((before (length h)))
                      (hash-table-set! h 7 7)
                      (do ((i 8 (+ i 1))) ((= i 100)) (hash-table-set! h (number->string i) i))
                      (list before (length h) (hash-table-entries h) (h 5) (h "99")))))
       '(8 128 100 5 99))

;; ---- user mappers and checkers ----
(check 'user-closures
       (lambda () (let ((h (make-hash-table 8 (cons (lambda (a b) (= a b)) (lambda (a) (floor a))))))
                    (hash-table-set! h 1 'one) (hash-table-set! h 2.5 'x)
                    (list (h 1) (h 1.0) (h 2) (h 5/2) (hash-table-entries h))))
       '(one one #f x 2))
(check 'user-c-functions
       (lambda () (let ((h (make-hash-table 8 (cons string=? string-length))))
                    (hash-table-set! h "abc" 1) (hash-table-set! h "abd" 2)
                    (list (h "abc") (h "abd") (h "abe") (hash-table-entries h))))
       '(1 2 #f 2))
(check 'user-mapper-errors
       (lambda () (let* ((bad (make-hash-table 8 (cons (lambda (a b) (= a b)) (lambda (a) 1.5))))
                         (rec #f))
                    (set! rec (make-hash-table 8 (cons (lambda (a b) (= a b)) (lambda (a) (rec 1) 1))))
                    (list (error-message (lambda () (hash-table-set! bad 1 1)))
                          (error-message (lambda () (hash-table-set! rec 1 1)))
                          ;; the failed run does not leave the table locked
                          (error-type (lambda () (rec 1))))))
       '((wrong-type-arg "hash-table map function should return an integer: 1.5")
         (hash-map-recursion "hash-table map function called recursively")
         hash-map-recursion))
(check 'user-mapper-after-error
       (lambda () (let* ((fail #t)
                         (h (make-hash-table 8 (cons (lambda (a b) (equal? a b))
                                                     (lambda (a) (if fail (error 'oops "no") 3))))))
                    (list (error-type (lambda () (hash-table-set! h 'k 1)))
                          (begin (set! fail #f) (hash-table-set! h 'k 1))
                          (h 'k))))
       '(oops 1 1))

;; ---- hash-table-ref, hash-table-set!, hash-table-entries ----
(check 'ref-nested
       (lambda () (let ((h (hash-table 'k (list 10 20) 's "abc" 'i (hash-table 'x 'y))))
                    (list (hash-table-ref h 'k 1) (hash-table-ref h 's 2) (hash-table-ref h 'i 'x) (h 'i 'x))))
       '(20 #\c y y))
(check 'ref-errors
       (lambda () (list (error-message (lambda () (hash-table-ref '(1) 1)))
                        (error-type (lambda () (hash-table-ref (hash-table 'a 1) 'a 0)))))
       '((wrong-type-arg "hash-table-ref first argument, (1), is a pair but should be a hash-table")
         syntax-error))
(check 'set-remove
       (lambda () (let ((h (hash-table 'a 1 'b 2)))
                    (list (hash-table-set! h 'a #f) (h 'a) (hash-table-set! h 'zz #f) (hash-table-entries h)
                          (hash-table-set! h 'c 3) (hash-table-entries h))))
       '(#f #f #f 1 3 2))
(check 'set-errors
       (lambda () (list (error-type (lambda () (hash-table-set! (immutable! (hash-table 'a 1)) 'a 2)))
                        (error-message (lambda () (hash-table-set! '(1) 1 2)))
                        (error-message (lambda () (hash-table-entries 'x)))))
       '(immutable-error
         (wrong-type-arg "hash-table-set! first argument, (1), is a pair but should be a hash-table")
         (wrong-type-arg "hash-table-entries argument, x, is a symbol but should be a hash-table")))
(check 'entries-and-length
       (lambda () (let ((h (hash-table 'a 1 'b 2 'c 3))) (list (hash-table-entries h) (length h))))
       '(3 8))
(check 'setter-of-ref
       (lambda () (let ((h (hash-table))) (set! (hash-table-ref h 'a) 5) (h 'a)))
       5)

;; ---- hash-code ----
(check 'hash-code
       (lambda () (list (hash-code "abc") (= (hash-code 'a) (hash-code 'a 12) (hash-code 'a "other"))
                        (= (hash-code (string #\a #\b)) (hash-code (string #\a #\b)))
                        (hash-code '(1 2)) (hash-code 3/2) (hash-code -7) (hash-code 1e300) (hash-code #\a)
                        (= (hash-code '(a b c d e f g h i)) (hash-code '(a b c d e f g h i j k)))
                        (hash-code (hash-table 'a 1 'b 2)) (hash-code 2.75)))
       '(6513249 #t #t 42 1 7 9223372036854775807 97 #t 2 2))

;; ---- predicates ----
(check 'predicates
       (lambda () (list (hash-table? (make-hash-table)) (hash-table? (weak-hash-table)) (hash-table? '(a))
                        (weak-hash-table? (make-hash-table)) (weak-hash-table? (make-weak-hash-table))
                        (weak-hash-table? (weak-hash-table 'a 1)) (weak-hash-table? 1)))
       '(#t #t #f #f #t #t #f))

;; ---- copy ----
(check 'copy
       (lambda () (let* ((w (weak-hash-table 'a 1 'b 2))
                         (c (copy w))
                         (s (make-hash-table 8 string=?)))
                    (hash-table-set! s "k" 1)
                    (let ((sc (copy s)))
                      (list (equal? (list (c 'a) (c 'b)) '(1 2)) (hash-table-entries c) (weak-hash-table? c)
                            (length c) (sc "k") (error-type (lambda () (hash-table-set! sc 'x 1)))
                            (let ((m (copy (immutable! (hash-table 'a 1))))) (hash-table-set! m 'a 2))))))
       '(#t 2 #f 8 1 wrong-type-arg 2))
(check 'copy-typed
       (lambda () (let ((c (copy (make-hash-table 8 #f (cons symbol? #t)))))
                    (list (error-type (lambda () (hash-table-set! c 1 1))) (hash-table-set! c 'a 1))))
       '(wrong-type-arg 1))
(check 'copy-self (lambda () (let ((h (hash-table 'a 1))) (eq? (copy h h) h))) #t)

;; ---- weak tables ----
(check 'weak-culled
       (lambda () (let ((w (make-weak-hash-table)) (kept (list 'k)))
                    (hash-table-set! w (list 1 2) 'dies)
                    (hash-table-set! w kept 'stays)
                    (hash-table-set! w 'sym 'symbol)
                    (gc) (gc)
                    (list (hash-table-entries w) (w kept) (w 'sym) (w (list 1 2)))))
       '(2 stays symbol #f))

;; the signature of a typed table names its typers
(check 'typed-signature
       (lambda ()
         (let ((plain (signature (make-hash-table))))
           (list (signature (make-hash-table 8 eq? (cons symbol? integer?))) (list (car plain) (cadr plain) (caddr plain)))))
       '((integer? hash-table? symbol?) (#t hash-table? #t)))

(finish)
