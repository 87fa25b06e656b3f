;; Multidimensional vectors: dimension lists in the makers, #nD(...)
;; constants of the four kinds, vector-rank, vector-dimension(s); and
;; subvectors: the built-in, views made by reading with fewer indices than
;; dimensions, subvector?, subvector-position, subvector-vector, sharing,
;; immutability and survival across collections.

(load "lib/check.scm")

;; ---- shapes made by the makers ----
(check 'make-vector-2x3
       (lambda () (let ((v (make-vector '(2 3) 0)))
                    (list (vector-rank v) (vector-dimensions v) (vector-dimension v 0) (vector-dimension v 1) (length v) v)))
       '(2 (2 3) 2 3 6 #2d((0 0 0) (0 0 0))))
(check 'makers-shapes
       (lambda ()
         (map (lambda (v) (list (vector-rank v) (vector-dimensions v) (length v)))
              (list (make-vector '(5)) (make-vector 5) (make-int-vector '(5)) (make-float-vector '(3) 1.0)
                    (make-byte-vector '(5)) (make-int-vector '(2 3 4) 7) (make-float-vector '(4 1)) (make-byte-vector '(2 2) 9)
                    (make-vector '(0 3)) (make-vector '(3 0 2)))))
       '((1 (5) 5) (1 (5) 5) (1 (5) 5) (1 (3) 3) (1 (5) 5) (3 (2 3 4) 24) (2 (4 1) 4) (2 (2 2) 4) (2 (0 3) 0) (3 (3 0 2) 0)))
(check 'makers-fill
       (lambda () (list (make-int-vector '(2 2) 7) (make-float-vector '(1 2) 1.5) (make-byte-vector '(2 1) 9) (make-float-vector '(2 1))))
       (list #i2d((7 7) (7 7)) #r2d((1.5 1.5)) #u2d((9) (9)) #r2d((0.0) (0.0))))
(check 'multi-index-access
       (lambda () (let ((v (make-vector '(2 3) 0)))
                    (vector-set! v 1 2 'x)
                    (set! (v 0 1) 'y)
                    (list (vector-ref v 1 2) (v 0 1) (vector-ref v 0 0) (vector->list v))))
       '(x y 0 (0 y 0 0 0 x)))

(check 'dimension-list-errors
       (lambda ()
         (map error-message
              (list (lambda () (make-vector '(0 -3))) (lambda () (make-vector '(2 -3))) (lambda () (make-vector '(2 . 3)))
                    (lambda () (make-vector '(2 x))) (lambda () (make-int-vector '(-1)))
                    (lambda () (make-float-vector '(4294967296 4294967296 2))))))
       '((wrong-type-arg "make-vector second argument, -3, is an integer but should be a non-negative integer")
         (wrong-type-arg "make-vector second argument, -3, is an integer but should be a non-negative integer")
         (wrong-type-arg "make-vector first argument, (2 . 3), is a pair but should be a proper list")
         (wrong-type-arg "make-vector second argument, x, is a symbol but should be an integer")
         (wrong-type-arg "make-int-vector first argument, -1, is an integer but should be a non-negative integer")
         (out-of-range "make-float-vector second argument, 4294967296, is out of range (it is too large)")))
(check 'dimension-count-limit
       (lambda () (list (error-type (lambda () (make-vector (make-list 513 1)))) (vector-rank (make-vector (make-list 512 1) 0))))
       '(out-of-range 512))

;; ---- shape built-ins ----
(check 'shape-builtins-errors
       (lambda ()
         (map error-message
              (list (lambda () (vector-dimension (make-vector '(2 3)) 2)) (lambda () (vector-dimension (vector 1) -1))
                    (lambda () (vector-dimension (vector 1) 1)) (lambda () (vector-rank 'x))
                    (lambda () (vector-dimensions "abc")) (lambda () (vector-dimension (vector 1) 'a)))))
       '((out-of-range "vector-dimension second argument, 2, should be less than the vector rank, 2")
         (out-of-range "vector-dimension second argument is negative: -1")
         (out-of-range "vector-dimension second argument, 1, should be less than the vector rank, 1")
         (wrong-type-arg "vector-rank argument, x, is a symbol but should be a vector")
         (wrong-type-arg "vector-dimensions argument, \"abc\", is a string but should be a vector")
         (wrong-type-arg "vector-dimension second argument, a, is a symbol but should be an integer")))

;; ---- #nD(...) constants ----
(check 'constants
       (lambda ()
         (let ((v #2d((1 2) (3 4))) (w #3d(((1 2) (3 4)) ((5 6) (7 8)))))
           (list (vector-dimensions v) (vector->list v) (v 1 0) (vector-dimensions w) (w 1 0 1)
                 (vector-dimensions #3d()) (length #3d()) (vector-dimensions #2d((1) (2) (3))))))
       '((2 2) (1 2 3 4) 3 (2 2 2) 6 (0 0 0) 0 (3 1)))
(check 'typed-constants
       (lambda () (list #i2d((1 2) (3 4)) #r2d((1 2) (3 1/2)) #u2d((0 255)) (vector-dimensions #r2d((1.5) (2.5)))))
       (list #i2d((1 2) (3 4)) #r2d((1.0 2.0) (3.0 0.5)) #u2d((0 255)) '(2 1)))
(check 'typed-constant-values
       (lambda () (let ((v #i2d((1 2) (3 4)))) (list (int-vector? v) (v 1 1) (float-vector? #r2d((1 2))) (#r2d((1 2)) 0 0))))
       '(#t 4 #t 1.0))
(define (read-error-of str)
  (catch #t (lambda () (read (open-input-string str))) (lambda (type info) (list type (apply format #f info)))))
(check 'constant-errors
       (lambda ()
         (map read-error-of
              (list "#2d((1 2) (3 4 5))" "#2d((1 2) 3)" "#2d(1 2)" "#2d((1 2) . 3)" "#0d()" "#600d()"
                    "#i2d((1 2) (3 1.5))" "#u2d((1 2) (3 256))" "#u2d((-1 2))" "#r2d((1 x))")))
       '((read-error "reading constant vector, found too many elements: ((1 2) (3 4 5))")
         (read-error "reading constant vector, not enough elements found: ((1 2) 3)")
         (read-error "reading constant vector, we need a list that fully specifies the vector's elements: (1 2)")
         (read-error "reading constant vector, we need a list that fully specifies the vector's elements: ((1 2) . 3)")
         (out-of-range "#nD(...) dimensions, 0, should be 1 or more")
         (read-error "reading #600...: 600 is too large, (*zv* 'max-vector-dimensions): 512")
         (wrong-type-arg "#i(...) fourth argument, 1.5, is a real but should be an integer")
         (wrong-type-arg "#u(...) fourth argument, 256, is an integer but should be a byte")
         (wrong-type-arg "#u(...) first argument, -1, is an integer but should be a byte")
         (wrong-type-arg "#r(...) second argument, x, is a symbol but should be a real")))

;; ---- the subvector built-in ----
(check 'subvector-window
       (lambda ()
         (let* ((v (vector 0 1 2 3 4)) (s (subvector v 1 4)))
           (vector-set! s 0 'x)
           (list s (subvector-position s) (eq? (subvector-vector s) v) v (subvector? s) (subvector? v) (length s))))
       '(#(x 2 3) 1 #t #(0 x 2 3 4) #t #f 3))
(define ten (let ((v (make-vector 10 0))) (do ((i 0 (+ i 1))) ((= i 10) v) (vector-set! v i i))))
(check 'subvector-shaped
       (lambda () (let ((s (subvector ten 0 6 '(2 3))))
                    (list s (s 1 0) (vector-dimensions s) (vector-rank s) (subvector-position s))))
       '(#2d((0 1 2) (3 4 5)) 3 (2 3) 2 0))
(check 'subvector-defaults
       (lambda () (list (subvector ten 7) (subvector ten 10 10) (length (subvector ten 10 10))
                        (subvector (make-vector '(2 2) 1)) (vector-rank (subvector (make-vector '(2 2) 1)))))
       '(#(7 8 9) #() 0 #(1 1 1 1) 1))
(check 'subvector-kinds
       (lambda ()
         (let* ((iv (int-vector 1 2 3 4)) (fv (float-vector 1.0 2.0 3.0)) (bv (byte-vector 1 2 3 4 5))
                (is (subvector iv 2)) (fs (subvector fv 1 3)) (bs (subvector bv 1 4)) (bs2 (subvector bs 1 3)))
           (int-vector-set! is 0 30)
           (list is iv fs (float-vector-ref fs 1) bs bs2 (subvector-position bs2) (eq? (subvector-vector bs2) bs)
                 (subvector-position bs) (int-vector? is) (byte-vector? bs2))))
       (list #i(30 4) #i(1 2 30 4) #r(2.0 3.0) 3.0 #u(2 3 4) #u(3 4) 1 #t 1 #t #t))
(check 'subvector-errors
       (lambda ()
         (map error-message
              (list (lambda () (subvector ten 0 6 '(2 4))) (lambda () (subvector ten 0 6 '(2 11)))
                    (lambda () (subvector ten 3 2)) (lambda () (subvector ten -1)) (lambda () (subvector ten 11))
                    (lambda () (subvector ten 0 11)) (lambda () (subvector ten 0 -1)) (lambda () (subvector 'x))
                    (lambda () (subvector ten 'a)) (lambda () (subvector ten 0 'b)) (lambda () (subvector ten 0 6 ()))
                    (lambda () (subvector ten 0 6 '(2 . 3))) (lambda () (subvector ten 0 6 '(2 x)))
                    (lambda () (subvector ten 0 0 '(0 -1)))
                    (lambda () (subvector-position #(1 2))) (lambda () (subvector-vector #(1 2))))))
       '((wrong-type-arg "subvector dimensional length, 8, does not match the start and end positions: 0 to 6\n")
         (wrong-type-arg "a subvector must fit in the original vector")
         (out-of-range "subvector second argument, 3, is out of range (start point > end point)")
         (out-of-range "subvector second argument, -1, is out of range (it is negative)")
         (out-of-range "subvector second argument, 11, is out of range (it is too large)")
         (out-of-range "subvector third argument, 11, is out of range (it is too large)")
         (out-of-range "subvector third argument, -1, is out of range (it is negative)")
         (wrong-type-arg "subvector first argument, x, is a symbol but should be a vector")
         (wrong-type-arg "subvector second argument, a, is a symbol but should be an integer")
         (wrong-type-arg "subvector third argument, b, is a symbol but should be an integer")
         (wrong-type-arg "subvector fourth argument, (), is nil but should be a pair")
         (wrong-type-arg "subvector fourth argument, (2 . 3), is a pair but should be a pair")
         (wrong-type-arg "a subvector must fit in the original vector")
         (wrong-type-arg "a subvector must fit in the original vector")
         (wrong-type-arg "subvector-position argument, #(1 2), is a vector but should be a subvector")
         (wrong-type-arg "subvector-vector argument, #(1 2), is a vector but should be a subvector")))
(check 'subvector-immutable
       (lambda () (let ((s (subvector (immutable! (vector 1 2 3)) 1)))
                    (list (immutable? s) (error-type (lambda () (vector-set! s 0 9))))))
       '(#t immutable-error))

;; ---- views made by reading with fewer indices ----
(check 'partial-index-views
       (lambda ()
         (let* ((v (make-vector '(2 3) 0)) (row (vector-ref v 1)))
           (vector-set! row 2 'z)
           (list (subvector? row) (subvector-position row) (eq? (subvector-vector row) v) row (v 1 2) (vector-rank row))))
       '(#t 3 #t #(0 0 z) z 1))
(check 'partial-index-3d
       (lambda ()
         (let* ((v (make-int-vector '(2 3 4) 0)) (plane (v 1)) (line (plane 2)))
           (int-vector-set! line 3 99)
           (list (vector-dimensions plane) (subvector-position plane) (subvector-position line) (eq? (subvector-vector line) plane)
                 (v 1 2 3) (length plane) (line 3))))
       '((3 4) 12 8 #t 99 12 99))

(check 'readable-round-trip
       (lambda () (let* ((v (make-vector '(2 2) (list 1))) (r (eval-string (object->string v :readable))))
                    (list (equal? v r) (vector-dimensions r))))
       '(#t (2 2)))

;; ---- views keep their vector alive ----
(check 'views-survive-collection
       (lambda ()
         (let ((views (let loop ((i 0) (acc ()))
                        (if (= i 20)
                            acc
                            (let ((v (make-vector '(3 100) i)))
                              (vector-set! v 2 99 (list i))
                              (loop (+ i 1) (cons (list (v 2) (subvector (subvector v 250 300) 40 50) (subvector (int-vector i i i) 1)) acc)))))))
           (gc) (make-vector 100000 1) (gc)
           (map (lambda (e) (list (car ((car e) 99)) (car ((cadr e) 9)) ((caddr e) 1))) views)))
       (let loop ((i 0) (acc ())) (if (= i 20) acc (loop (+ i 1) (cons (list i i i) acc)))))

(finish)
