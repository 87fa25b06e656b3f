;; Vectors of the four kinds: the constructors and literals, make-vector with
;; element typers, the predicates, length, append, conversions, fill and
;; copy, element access (built-ins, application, set!) and their errors.

(load "lib/check.scm")

;; ---- constructors and literals ----
(check 'literals (lambda () (list #(1 a "s") #i(1 -2) #r(1.5 2) #u(0 255) #() #i() #r() #u()))
       (list (vector 1 'a "s") (int-vector 1 -2) (float-vector 1.5 2.0) (byte-vector 0 255)
             (vector) (int-vector) (float-vector) (byte-vector)))
(check 'literal-text (lambda () (object->string (list #(1 #(2)) #i(1 2) #r(0.5) #u(7))))
       "(#(1 #(2)) #i(1 2) #r(0.5) #u(7))")
(check 'float-vector-converts (lambda () (float-vector 1 1/2 2.5)) #r(1.0 0.5 2.5))
(check 'list->vector (lambda () (list (list->vector '(1 2)) (list->vector ()))) '(#(1 2) #()))
(check 'constructor-errors
       (lambda ()
         (map error-text
              (list (lambda () (float-vector 'a))
                    (lambda () (int-vector 1 1.5))
                    (lambda () (byte-vector 256))
                    (lambda () (byte-vector 1 -1))
                    (lambda () (list->vector '(1 . 2))))))
       '("float-vector first argument, a, is a symbol but should be a real"
         "int-vector second argument, 1.5, is a real but should be an integer"
         "byte-vector first argument, 256, is an integer but should be an unsigned byte"
         "byte-vector second argument, -1, is an integer but should be an unsigned byte"
         "list->vector first argument, (1 . 2), is a pair but should be a proper list"))
(check 'byte-vector-bounds (lambda () (byte-vector 255 0)) #u(255 0))

;; ---- make-vector and its siblings ----
(check 'make-vector (lambda () (list (make-vector 2) (make-vector 3 'x) (make-vector '(2) 0) (make-vector 0)))
       (list (vector #<unspecified> #<unspecified>) #(x x x) #(0 0) #()))
(check 'make-typed-kinds
       (lambda () (list (make-float-vector 2) (make-float-vector 2 1) (make-int-vector 2) (make-int-vector 2 -5)
                        (make-byte-vector 3) (make-byte-vector 2 7) (make-float-vector 2 1/2)))
       (list #r(0.0 0.0) #r(1.0 1.0) #i(0 0) #i(-5 -5) #u(0 0 0) #u(7 7) #r(0.5 0.5)))
(check 'make-vector-kind-typers
       (lambda () (map (lambda (v) (list (vector? v) (int-vector? v) (float-vector? v) (byte-vector? v)))
                       (list (make-vector 2 0 integer?) (make-vector 2 1.5 float?) (make-vector 2 3 byte?)
                             (make-vector 2 'a symbol?))))
       '((#t #t #f #f) (#t #f #t #f) (#t #f #f #t) (#t #f #f #f)))
(check 'make-vector-length-errors
       (lambda ()
         (map error-text
              (list (lambda () (make-vector -1))
                    (lambda () (make-float-vector -1))
                    (lambda () (make-float-vector -1 0.0))
                    (lambda () (make-int-vector -1))
                    (lambda () (make-byte-vector -1))
                    (lambda () (make-byte-vector 4294967297))
                    (lambda () (make-vector 4294967297))
                    (lambda () (make-vector 'a)))))
       '("make-vector first argument, -1, is an integer but should be a non-negative integer"
         "make-float-vector first argument, -1, is an integer but should be a non-negative integer"
         "make-vector first argument, -1, is an integer but should be a non-negative integer"
         "make-int-vector first argument, -1, is an integer but should be a non-negative integer"
         "make-byte-vector first argument, -1, is out of range (it is negative)"
         "make-byte-vector first argument, 4294967297, is out of range (it is too large)"
         "make-vector first argument, 4294967297, is out of range (it is too large)"
         "make-vector first argument, a, is a symbol but should be an integer or a list of integers"))
(check 'make-vector-fill-errors
       (lambda ()
         (map error-text
              (list (lambda () (make-byte-vector 3 256))
                    (lambda () (make-int-vector 2 1.5))
                    (lambda () (make-float-vector 2 'a))
                    (lambda () (make-vector 2 1.5 integer?))
                    (lambda () (make-vector 2 "s" symbol?)))))
       '("make-byte-vector second argument, 256, is an integer but should be an unsigned byte"
         "make-int-vector second argument, 1.5, is a real but should be an integer"
         "make-float-vector second argument, a, is a symbol but should be a real"
         "int-vector fill! second argument, 1.5, is a real but should be an integer"
         "make-vector third argument, \"s\", is a string but should be symbol?"))

(check 'length-bound-whatever-the-setting
       (lambda () (let-temporarily (((*zv* 'max-vector-length) (expt 2 62)))
                    (list (error-type (lambda () (make-vector (expt 2 60))))
                          (error-type (lambda () (make-int-vector (expt 2 61) 0))))))
       '(out-of-range out-of-range))

;; element typers: C predicates, named closures; refused typers
(define (small? x) (and (integer? x) (< -1 x 10)))
(check 'typed-vector-stores
       (lambda ()
         (let ((v (make-vector 3 'a symbol?))
               (w (make-vector 2 1 small?)))
           (vector-set! v 1 'b)
           (vector-set! w 0 9)
           (list v w (error-text (lambda () (vector-set! v 0 1))) (error-text (lambda () (vector-set! w 0 10))))))
       '(#(a b a) #(9 1)
         "vector-set! third argument, 1, is an integer but should be a symbol?"
         "vector-set! third argument, 10, is an integer but should be a small?"))
(check 'typed-vector-safety
       (lambda ()
         (let ((v (make-vector 2 'a symbol?)))
           (let-temporarily (((*zv* 'safety) -1))
             (vector-set! v 0 1)
             (list v (error-type (lambda () (vector-fill! v 2)))))))
       '(#(1 a) wrong-type-arg))
(check 'typer-errors
       (lambda ()
         (map error-text
              (list (lambda () (make-vector 2 0 (lambda (x) #t)))
                    (lambda () (make-vector 2 0 'a))
                    (lambda () (make-vector 2 0 +)))))
       '("make-vector third argument, #<lambda (x)>, is a function but should be a named function"
         "make-vector third argument, a, is a symbol but should be a built-in procedure, a closure or #t"
         "make-vector third argument, +, is a c-function but should be a boolean procedure"))

(check 'typed-vector-signature
       (lambda () (let ((s (signature (make-vector 2 1 small?)))) (list (car s) (cadr s) (caddr s) (cadddr s))))
       '(small? vector? integer? integer?))

;; ---- predicates, length ----
(check 'predicates
       (lambda () (map (lambda (x) (list (vector? x) (int-vector? x) (float-vector? x) (byte-vector? x)))
                       (list #(1) #i(1) #r(1) #u(1) "ab" '(1))))
       '((#t #f #f #f) (#t #t #f #f) (#t #f #t #f) (#t #f #f #t) (#f #f #f #f) (#f #f #f #f)))
(check 'vector-length (lambda () (map vector-length (list #() #(1 2) #i(1 2 3) #r(1) #u(1 2)))) '(0 2 3 1 2))
(check 'vector-length-error (lambda () (error-text (lambda () (vector-length '(1)))))
       "vector-length argument, (1), is a pair but should be a vector")

;; ---- vector-append, conversions ----
(check 'vector-append
       (lambda () (list (vector-append) (vector-append #(1) #(2 3) #()) (vector-append #i(1 2) #(3)) (vector-append #r(1) #i(2))
                        (vector-append #(a) #u(1)) (vector-append #u(1 2) #u(3))))
       '(#() #(1 2 3) #i(1 2 3) #r(1.0 2.0) #(a 1) #u(1 2 3)))
(check 'vector-append-copies (lambda () (let* ((v (vector 1 2)) (w (vector-append v))) (vector-set! w 0 'x) (list v w)))
       '(#(1 2) #(x 2)))
(check 'vector-append-errors
       (lambda () (list (error-text (lambda () (vector-append #(1) 2))) (error-type (lambda () (vector-append #i(1) #(a))))))
       '("vector-append second argument, 2, is an integer but should be a vector" wrong-type-arg))
(check 'vector->list
       (lambda () (list (vector->list #(1 2 3)) (vector->list #(1 2 3) 1) (vector->list #(1 2 3) 2 2) (vector->list #i(4 5))
                        (vector->list #r(0.5)) (vector->list #u(9)) (vector->list #())))
       '((1 2 3) (2 3) () (4 5) (0.5) (9) ()))
(check 'vector->list-errors
       (lambda () (list (error-type (lambda () (vector->list #(1 2) 3))) (error-type (lambda () (vector->list '(1))))))
       '(out-of-range wrong-type-arg))
(check 'byte-vector-strings
       (lambda () (list (string->byte-vector "hi") (byte-vector->string #u(104 105)) (string->byte-vector "")))
       '(#u(104 105) "hi" #u()))

;; ---- vector-fill! ----
(check 'vector-fill!
       (lambda ()
         (let ((v (vector 1 2 3)) (iv (make-int-vector 4 1)) (fv (make-float-vector 3 1.0)) (bv (make-byte-vector 3)))
           (list (vector-fill! v 'x 1) v (vector-fill! v 0 2 2) v
                 (vector-fill! iv 0 1 3) iv (vector-fill! fv -0.0) (copy fv) (vector-fill! bv 7 2) bv
                 (vector-fill! fv 2) fv)))
       '(x #(1 x x) 0 #(1 x x) 0 #i(1 0 0 1) -0.0 #r(-0.0 -0.0 -0.0) 7 #u(0 0 7) 2 #r(2.0 2.0 2.0)))
;; -0.0 keeps its sign in every bulk store (a zero fill must not clear the bytes)
(define (negative-zeros? v)
  (equal? (map number->string v) (make-list (length v) "-0.0")))
(check 'negative-zero-fills
       (lambda ()
         (map negative-zeros?
              (list (make-float-vector 3 -0.0) (make-float-vector 64 -0.0) (make-float-vector '(2 3) -0.0)
                    (make-vector 17 -0.0 float?)
                    (let ((v (make-float-vector 64 1.0))) (fill! v -0.0) v)
                    (let ((v (make-float-vector 9 1.0))) (vector-fill! v -0.0) v)
                    (let ((v (make-float-vector 20 1.0))) (fill! v -0.0 3 19) (subvector v 3 19))
                    (let ((v (make-float-vector 20 1.0))) (vector-fill! v -0.0 2) (subvector v 2 20))
                    (let ((v (make-float-vector '(4 4) 1.0))) (fill! v -0.0) v)
                    (copy (make-float-vector 9 -0.0))
                    (copy (vector -0.0 -0.0) (make-float-vector 2 1.0))
                    (copy (list -0.0 -0.0) (make-float-vector 2 1.0))
                    (float-vector -0.0 -0.0)
                    (append (float-vector -0.0) (make-float-vector 3 -0.0))
                    (reverse (make-float-vector 3 -0.0)))))
       (make-list 15 #t))
(check 'zero-fills
       (lambda ()
         (list (make-float-vector 64 0.0) (let ((v (make-float-vector 64 1.0))) (fill! v 0.0) (v 63))
               (let ((v (make-float-vector 4 -0.0))) (fill! v 0.0) (negative-zeros? v))
               (let ((v (make-int-vector 9 5))) (fill! v 0 1) v)))
       (list (make-float-vector 64 0.0) 0.0 #f #i(5 0 0 0 0 0 0 0 0)))
(check 'vector-fill-errors
       (lambda ()
         (map error-text
              (list (lambda () (vector-fill! (make-byte-vector 2) 256))
                    (lambda () (vector-fill! (make-byte-vector 2) 1.5))
                    (lambda () (vector-fill! (make-float-vector 2) 'a))
                    (lambda () (vector-fill! (make-vector 2 'a symbol?) 1))
                    (lambda () (vector-fill! 'a 1))
                    (lambda () (vector-fill! (vector 1 2) 0 3)))))
       '("vector-fill! second argument, 256, should fit in an unsigned byte"
         "vector-fill! second argument, 1.5, is a real but should be an integer"
         "vector-fill! second argument, a, is a symbol but should be a real"
         "vector fill! second argument, 1, is an integer but should be a symbol?"
         "vector-fill! first argument, a, is a symbol but should be a vector"
         "vector-fill! third argument, 3, is out of range (it is too large)"))
(check 'vector-fill-immutable (lambda () (error-type (lambda () (vector-fill! (immutable! (vector 1)) 0)))) 'immutable-error)

;; ---- copy ----
(check 'copy
       (lambda ()
         (let* ((iv #i(1 2 3)) (c (copy iv)))
           (int-vector-set! c 0 9)
           (list iv c (copy #r(1.5)) (copy #u(3)) (copy (vector 'a "b")) (copy (make-vector 0 'a symbol?)))))
       '(#i(1 2 3) #i(9 2 3) #r(1.5) #u(3) #(a "b") #()))
(check 'copy-keeps-typer
       (lambda () (let ((c (copy (make-vector 2 'a symbol?)))) (list c (error-type (lambda () (vector-set! c 0 1))))))
       '(#(a a) wrong-type-arg))
(check 'copy-empty-typed-is-untyped (lambda () (let ((c (copy (make-vector 0 'a symbol?)))) (vector-append c #(1)))) #(1))
(define (big? x) (and (integer? x) (> x 10000)))
(check 'copy-through-a-closure-typer
       (lambda () (let ((v (make-vector 3 20000 big?))) (copy #i(100000 200000 300000) v) v))
       #(100000 200000 300000))
(check 'copy-into-vectors
       (lambda ()
         (let ((v (make-vector 3 #f)) (fv (make-float-vector 2)) (bv (make-byte-vector 3)))
           (copy '(1 2) v)
           (copy #i(3 4) fv)
           (copy "ab" bv)
           (list v fv bv (error-type (lambda () (copy '(1.5) (make-int-vector 1))))
                 (error-type (lambda () (copy '(1) (make-vector 1 'a symbol?)))))))
       '(#(1 2 #f) #r(3.0 4.0) #u(97 98 0) wrong-type-arg wrong-type-arg))

;; ---- vector-ref and vector-set! ----
(check 'vector-ref
       (lambda () (list (vector-ref #(1 2 3) 2) (vector-ref #i(-5 100) 0) (vector-ref #r(0.5) 0) (vector-ref #u(200) 0)
                        (vector-ref (vector (vector 1 2)) 0 1) (vector-ref (vector "abc") 0 1) (vector-ref (vector '(a b)) 0 1)))
       '(3 -5 0.5 200 2 #\b b))
(check 'vector-ref-errors
       (lambda ()
         (map error-message
              (list (lambda () (vector-ref #() 0))
                    (lambda () (vector-ref #(1 2 3) 3))
                    (lambda () (vector-ref #(1 2 3) -1))
                    (lambda () (vector-ref #(1 2 3) 'a))
                    (lambda () (vector-ref '(1) 0))
                    (lambda () (vector-ref (vector 1) 0 1))
                    (lambda () (vector-ref #i(1 2) 0 1)))))
       '((out-of-range "vector-ref first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-ref second argument, 3, is out of range (it is too large)")
         (out-of-range "vector-ref second argument, -1, is out of range (it is negative)")
         (wrong-type-arg "vector-ref second argument, a, is a symbol but should be an integer")
         (wrong-type-arg "vector-ref first argument, (1), is a pair but should be a vector")
         (syntax-error "(#(1) 0 1) becomes (1 1), but 1 can't take arguments")
         (out-of-range "vector-ref second argument, (0 1), is out of range (too many indices)")))
(check 'vector-set!
       (lambda ()
         (let ((v (vector 1 2)) (n (vector (vector 1 2))) (iv (make-int-vector 2)) (fv (make-float-vector 1)) (bv (make-byte-vector 1)))
           (list (vector-set! v 0 'x) v (vector-set! n 0 1 'y) n (vector-set! iv 1 7) iv (vector-set! fv 0 1) fv
                 (vector-set! bv 0 255) bv)))
       '(x #(x 2) y #(#(1 y)) 7 #i(0 7) 1 #r(1.0) 255 #u(255)))
(check 'vector-set-errors
       (lambda ()
         (map error-message
              (list (lambda () (vector-set! #() 0 1))
                    (lambda () (vector-set! (vector 1) 1 0))
                    (lambda () (vector-set! (vector 1) 0 1 'x))
                    (lambda () (vector-set! (immutable! (vector 1)) 0 1))
                    (lambda () (vector-set! (make-int-vector 1) 0 2.5))
                    (lambda () (vector-set! (make-byte-vector 1) 0 300))
                    (lambda () (vector-set! (make-float-vector 1) 0 "s")))))
       '((out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! second argument, 1, is out of range (it is too large)")
         (wrong-number-of-args "too many arguments for vector-set!: (#(1) 0 1 x)")
         (immutable-error "can't vector-set! #(1) (it is immutable)")
         (wrong-type-arg "int-vector-set! third argument, 2.5, is a real but should be an integer")
         (wrong-type-arg "byte-vector-set! third argument, 300, is an integer but should be a byte")
         (wrong-type-arg "float-vector-set! argument, \"s\", is a string but should be a real number")))

;; ---- the typed element built-ins ----
(check 'typed-ref-set
       (lambda ()
         (let ((fv (make-float-vector 3)) (iv (make-int-vector 2)) (bv (make-byte-vector 2)))
           (list (float-vector-set! fv 0 1) (float-vector-ref fv 0) (int-vector-set! iv 1 -3) (int-vector-ref iv 1)
                 (byte-vector-set! bv 0 200) (byte-vector-ref bv 0) (byte-vector-set! bv 1 0) bv)))
       '(1 1.0 -3 -3 200 200 0 #u(200 0)))
(check 'typed-ref-errors
       (lambda ()
         (map error-message
              (list (lambda () (float-vector-ref (make-float-vector 3) 3))
                    (lambda () (float-vector-ref (make-float-vector 3) -1))
                    (lambda () (int-vector-ref #i(1 2 3) 10))
                    (lambda () (int-vector-ref #i(1 2 3) 1 2))
                    (lambda () (float-vector-ref #(1) 0))
                    (lambda () (byte-vector-ref #u(1) 'a)))))
       '((out-of-range "float-vector-ref argument, 3, is out of range (it is too large)")
         (out-of-range "float-vector-ref argument, -1, is out of range (it is negative)")
         (out-of-range "int-vector-ref argument, 10, is out of range (it is too large)")
         (out-of-range "int-vector-ref second argument, (1 2), is out of range (too many indices)")
         (wrong-type-arg "float-vector-ref first argument, #(1), is a vector but should be a float-vector")
         (wrong-type-arg "byte-vector-ref second argument, a, is a symbol but should be an integer")))
(check 'typed-set-errors
       (lambda ()
         (map error-message
              (list (lambda () (int-vector-set! (make-int-vector 1) 0 1.5))
                    (lambda () (byte-vector-set! (make-byte-vector 1) 0 256))
                    (lambda () (byte-vector-set! (make-byte-vector 1) 0 -1))
                    (lambda () (byte-vector-set! (make-byte-vector 1) 0 1.0))
                    (lambda () (float-vector-set! (make-float-vector 1) 0 'a))
                    (lambda () (float-vector-set! (make-float-vector 1) 1 0.0))
                    (lambda () (float-vector-set! (immutable! (make-float-vector 1)) 0 0.0))
                    (lambda () (int-vector-set! (make-int-vector 1) 0 1 2)))))
       '((wrong-type-arg "int-vector-set! third argument, 1.5, is a real but should be an integer")
         (wrong-type-arg "byte-vector-set! third argument, 256, is an integer but should be a byte")
         (wrong-type-arg "byte-vector-set! third argument, -1, is an integer but should be a byte")
         (wrong-type-arg "byte-vector-set! third argument, 1.0, is a real but should be an integer")
         (wrong-type-arg "float-vector-set! third argument, a, is a symbol but should be a real")
         (out-of-range "float-vector-set! second argument, 1, is out of range (it is too large)")
         (immutable-error "can't float-vector-set! #r(0.0) (it is immutable)")
         (wrong-number-of-args "too many arguments for int-vector-set!: (#i(0) 0 1 2)")))

;; ---- vectors applied to indices, and set! on elements ----
(check 'apply-vectors (lambda () (list (#(1 2 3) 1) (#i(1 2 3) 2) (#u(4 5) 1) (#r(1 2) 0) ((vector (vector 'a 'b)) 0 1)))
       '(2 3 5 1.0 b))
(check 'apply-errors
       (lambda () (list (error-message (lambda () (#(1 2) 2))) (error-message (lambda () (#i(1 2) 5)))))
       '((out-of-range "vector-ref second argument, 2, is out of range (it is too large)")
         (out-of-range "vector-ref second argument, 5, is out of range (it is too large)")))
(check 'nested-typed-index-error (lambda () (error-text (lambda () ((vector #i(1 2)) 0 5))))
       "int-vector-ref argument, 5, is out of range (it is too large)")
(check 'set!-elements
       (lambda ()
         (let ((v (vector 1 2)) (iv (make-int-vector 2)) (n (vector (vector 1 2) (list 3 4))) (i 1))
           (set! (v 0) 'q)
           (set! (v i) (+ i 10))
           (set! (iv 1) 5)
           (set! (n 0 1) 'x)
           (set! (n 1 0) 'y)
           (list v iv n)))
       '(#(q 11) #i(0 5) #(#(1 x) (y 4))))
(check 'set!-element-errors
       (lambda ()
         (map error-type
              (list (lambda () (let ((v (vector 1))) (set! (v 1) 0)))
                    (lambda () (let ((v (make-int-vector 1))) (set! (v 0) 1.5)))
                    (lambda () (let ((v (immutable! (vector 1)))) (set! (v 0) 1)))
                    (lambda () (let ((v (make-vector 1 'a symbol?))) (set! (v 0) 1))))))
       '(out-of-range wrong-type-arg immutable-error wrong-type-arg))

(finish)
