;; Compiled typed stores: zv-optimize of int-vector-set!, byte-vector-set!
;; and float-vector-set! by one to three indices, and of the fused float
;; stores, must give what eval gives for the same expression in the same
;; let, errors included, and leave the same vector behind; a store that
;; fails stores nothing, and one in a loop stores up to the failing element.

(load "lib/check.scm")
(load "lib/compiled_state.scm")

;; Each case is (bindings expr) or (bindings expr want-chain); the state is
;; the vector v.
(define state-faults faults)
(define (faults cases)
  (state-faults (map (lambda (c) (append (list (car c) (cadr c) 'v) (cddr c))) cases)))

(check 'int-and-byte-vector-set
       (lambda ()
         (faults `((((v (int-vector 1 2 3)) (i 1)) (int-vector-set! v i 9) #t)
                   (((v (int-vector 1 2 3)) (i 1) (n 4)) (int-vector-set! v i (+ n 1)) #t)
                   (((v (int-vector 1 2 3)) (i 0)) (int-vector-set! v (+ i 2) (- i 7)) #t)
                   (((v (int-vector 1 2 3)) (i -1)) (int-vector-set! v i 0) #t)
                   (((v (int-vector 1 2 3)) (i 3)) (int-vector-set! v i 0) #t)
                   (((v (int-vector 1 2 3)) (i 0)) (int-vector-set! v (+ i 3) (* i 2)) #t)
                   (((v (int-vector 1 2 3)) (i 1.5)) (int-vector-set! v i 0))
                   (((v (int-vector 1 2 3)) (i 0)) (int-vector-set! v i 1.5))
                   (((v (int-vector 1 2 3)) (i 0) (x 2.5)) (int-vector-set! v i x))
                   (((v (int-vector 1 2 3)) (i 0) (n ,big)) (int-vector-set! v i (+ n 1)) #t)
                   (((v (immutable! (int-vector 1 2 3))) (i 0)) (int-vector-set! v i 5))
                   (((v (byte-vector 1 2 3)) (i 0)) (int-vector-set! v i 5))
                   (((v (float-vector 1 2 3)) (i 0)) (int-vector-set! v i 5))
                   (((v (make-int-vector '(2 2) 0)) (i 0)) (int-vector-set! v i 5))
                   (((v (byte-vector 1 2 3)) (i 2)) (byte-vector-set! v i 255) #t)
                   (((v (byte-vector 1 2 3)) (i 2)) (byte-vector-set! v i 300) #t)
                   (((v (byte-vector 1 2 3)) (i 2) (n 299)) (byte-vector-set! v i (+ n 1)) #t)
                   (((v (byte-vector 1 2 3)) (i 2) (n 0)) (byte-vector-set! v i (- n 1)) #t)
                   (((v (byte-vector 1 2 3)) (i 3)) (byte-vector-set! v i 1) #t)
                   (((v (int-vector 1 2 3)) (i 0)) (byte-vector-set! v i 1))
                   (((v (byte-vector 1 2 3)) (i 0) (int-vector-set! byte-vector-set!)) (int-vector-set! v i 300))
                   (((v (int-vector 1 2 3)) (i 0) (byte-vector-set! int-vector-set!)) (byte-vector-set! v i 300)))))
       ())

(check 'two-index-int-stores
       (lambda ()
         (faults `((((v (make-int-vector '(2 3) 0)) (i 1) (j 2)) (int-vector-set! v i j 7) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 1) (j 2) (k 4)) (int-vector-set! v i j k) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 1) (j 2) (k 4)) (int-vector-set! v i j (* k k)) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 1) (j 2)) (int-vector-set! v (- i 1) (- j 1) 7) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 2) (j 0)) (int-vector-set! v i j 7) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 0) (j 3)) (int-vector-set! v i j 7) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 0) (j -1)) (int-vector-set! v i j 7) #t)
                   (((v (make-int-vector '(2 3) 0)) (i 0) (j 0)) (int-vector-set! v i j 1.5))
                   (((v (make-byte-vector '(2 3) 0)) (i 1) (j 1)) (byte-vector-set! v i j 200) #t)
                   (((v (make-byte-vector '(2 3) 0)) (i 1) (j 1)) (byte-vector-set! v i j 256) #t)
                   (((v (int-vector 1 2 3)) (i 0) (j 0)) (int-vector-set! v i j 1)))))
       ())

(check 'float-vector-set
       (lambda ()
         (faults `((((v (float-vector 1 2 3)) (i 1) (x 0.5)) (float-vector-set! v i x) #t)
                   (((v (float-vector 1 2 3)) (i 1)) (float-vector-set! v i 2.5) #t)
                   (((v (float-vector 1 2 3)) (i 1)) (float-vector-set! v i 2))
                   (((v (float-vector 1 2 3)) (i 1)) (float-vector-set! v i 1/2))
                   (((v (float-vector 1 2 3)) (i 1) (n 2)) (float-vector-set! v i n))
                   (((v (float-vector 1 2 3)) (i 1) (x 0.5)) (float-vector-set! v i (* x 4.0)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (x 0.5)) (float-vector-set! v (+ i 1) x) #t)
                   (((v (float-vector 1 2 3)) (i 3) (x 0.5)) (float-vector-set! v i x) #t)
                   (((v (float-vector 1 2 3)) (i -1) (x 0.5)) (float-vector-set! v i x) #t)
                   (((v (float-vector 1 2 3)) (i 1) (x 'a)) (float-vector-set! v i x))
                   (((v (immutable! (float-vector 1 2 3))) (i 1) (x 0.5)) (float-vector-set! v i x))
                   (((v (int-vector 1 2 3)) (i 1) (x 0.5)) (float-vector-set! v i x))
                   (((v (make-float-vector '(2 2) 0.0)) (i 1) (x 0.5)) (float-vector-set! v i x))
                   (((v (float-vector 1 2 3)) (w (float-vector 4 5 6)) (i 0) (j 2)) (float-vector-set! v i (float-vector-ref w j)) #t)
                   (((v (float-vector 1 2 3)) (w (float-vector 4 5 6)) (i 0) (j 3)) (float-vector-set! v i (float-vector-ref w j)) #t)
                   (((v (float-vector 1 2 3)) (w (float-vector 4 5 6)) (i 3) (j 0)) (float-vector-set! v i (float-vector-ref w j)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j 2) (x 0.5)) (float-vector-set! v i (* (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j 2) (x 0.5)) (float-vector-set! v i (+ (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j 2) (x 0.5)) (float-vector-set! v i (- (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j 2) (x 0.5)) (float-vector-set! v i (/ (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 3) (j 2) (x 0.5)) (float-vector-set! v i (* (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j 3) (x 0.5)) (float-vector-set! v i (+ (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j -1) (x 0.5)) (float-vector-set! v i (- (float-vector-ref v j) x)) #t)
                   (((v (float-vector 1 2 3)) (i 0) (j 1) (x 1)) (float-vector-set! v i (+ (float-vector-ref v j) x)))
                   (((v (float-vector 1 2 3)) (i 0) (float-vector-set! vector-set!) (x 0.5)) (float-vector-set! v i x)))))
       ())

(check 'two-and-three-index-float-stores
       (lambda ()
         (faults `((((v (make-float-vector '(2 3) 0.0)) (i 1) (j 2)) (float-vector-set! v i j 0.5) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (j 2) (x 1.5)) (float-vector-set! v 1 j x) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (j 2) (x 1.5)) (float-vector-set! v 2 j x) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (i 1) (j 2) (x 1.5)) (float-vector-set! v i j (* x x)) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (i 1) (j 3) (x 1.5)) (float-vector-set! v i j (* x x)) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (i 1) (j 2) (x 1.5)) (float-vector-set! v (- i 1) (- j 1) x) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (i 2) (j 0) (x 1.5)) (float-vector-set! v i j x) #t)
                   (((v (make-float-vector '(2 3) 0.0)) (i 0) (j 0)) (float-vector-set! v i j 1))
                   (((v (make-float-vector '(2 3 4) 0.0)) (i 1) (j 2) (k 3) (x 1.5)) (float-vector-set! v i j k x) #t)
                   (((v (make-float-vector '(2 3 4) 0.0)) (i 1) (j 2) (k 4) (x 1.5)) (float-vector-set! v i j k x) #t)
                   (((v (make-float-vector '(2 3 4) 0.0)) (i 1) (j 2) (k 3) (x 1.5)) (float-vector-set! v i j (+ k 1) x)))))
       ())

;; Stores in the bodies of map and for-each over closures: a loop that runs
;; past the end stores every element before the failing one.
(check 'typed-stores-in-loops
       (lambda ()
         (let ((iv (make-int-vector 3 0)) (bv (make-byte-vector 3 0)) (fv (float-vector 1 2 3 4)) (x 0.5))
           (let ((r1 (outcome (lambda () (for-each (lambda (i) (int-vector-set! iv i (* i 10))) '(0 1 2 3)))))
                 (r2 (outcome (lambda () (for-each (lambda (i) (byte-vector-set! bv i (* i 150))) '(0 1 2)))))
                 (r3 (outcome (lambda () (for-each (lambda (i) (float-vector-set! fv i (+ (float-vector-ref fv 0) x)))
                                                   '(1 2 3 4)))))
                 (r4 (map (lambda (i) (float-vector-set! fv i (* (float-vector-ref fv i) x))) '(0 1))))
             (list iv r1 bv r2 fv r3 r4))))
       (list (int-vector 0 10 20)
             (list 'error 'out-of-range "int-vector-set! second argument, 3, is out of range (it is too large)")
             (byte-vector 0 150 0)
             (list 'error 'wrong-type-arg "byte-vector-set! third argument, 300, is an integer but should be a byte")
             (float-vector 0.5 0.75 1.5 1.5)
             (list 'error 'out-of-range "float-vector-set! second argument, 4, is out of range (it is too large)")
             (list 0.5 0.75)))

;; set! of a real variable to a sum or difference of two products of
;; float-vector elements and real variables (one fused store): the value,
;; the read errors in order (the first product's read first), and a store
;; that fails leaves the variable as it was.
(check 'set-sums-of-products
       (lambda ()
         (let ((fvs '((a (float-vector 1.5 2.5 -3.0)) (b (float-vector 4 8 0.125)) (x 2.0) (y 0.5) (s 0.0))))
           (state-faults
            (map (lambda (c)
                   (let ((base (let drop ((b fvs))
                                 (cond ((null? b) ())
                                       ((assq (caar b) (car c)) (drop (cdr b)))
                                       (else (cons (car b) (drop (cdr b))))))))
                     (list (append base (car c)) (cadr c) 's #t)))
                 '((((i 1) (j 0)) (set! s (+ (* (float-vector-ref a i) x) (* (float-vector-ref b j) y))))
                   (((i 1) (j 2)) (set! s (- (* x (float-vector-ref a i)) (* (float-vector-ref b j) y))))
                   (((i 2) (j 1)) (set! s (- (* (float-vector-ref a i) x) (* y (float-vector-ref a j)))))
                   (((i 0) (j 0)) (set! s (* (* (float-vector-ref a i) x) (* (float-vector-ref b j) y))))
                   (((i 3) (j 0)) (set! s (+ (* (float-vector-ref a i) x) (* (float-vector-ref b j) y))))
                   (((i 0) (j -1)) (set! s (+ (* (float-vector-ref a i) x) (* (float-vector-ref b j) y))))
                   (((i 5) (j -1)) (set! s (- (* (float-vector-ref a i) x) (* (float-vector-ref b j) y))))
                   (((i 0) (j 1) (x -0.0) (y 0.0)) (set! s (- (* (float-vector-ref a i) x) (* (float-vector-ref b j) y)))))))))
       ())

;; The same store in a loop whose variables change kind between runs: a
;; run that meets an integer, a vector of another kind or an index past
;; the end gives the general path's value or error. (Only the type of the
;; last error: its text names the argument differently at top level and in
;; a body, in both builds.)
(check 'set-sums-of-products-in-loops
       (lambda ()
         (let ((a (float-vector 1 2 3)) (b (float-vector 0.5 0.25 4)) (x 2.0) (y 3.0) (s 0.0) (trail ()))
           (let ((run (lambda (is xs bs)
                        (outcome
                         (lambda ()
                           (for-each (lambda (i xv bv)
                                       (set! x xv)
                                       (set! b bv)
                                       (let ((j (- 2 i)))
                                         (set! s (+ (* (float-vector-ref a i) x) (* y (float-vector-ref b j)))))
                                       (set! trail (cons s trail)))
                                     is xs bs))))))
             (let* ((r1 (run '(0 1 2 1) (list 2.0 3 0.5 0.5) (list b b b (vector 1 2 3))))
                    (r2 (run '(0 3) '(1.0 1.0) (list a a))))
               (list (reverse trail) s r1 (cadr r2))))))
       (list (list 14.0 6.75 3.0 10.0) 10.0
             (list 'error 'wrong-type-arg "float-vector-ref first argument, #(1 2 3), is a vector but should be a float-vector")
             'out-of-range))

;; set! that changes a variable's kind in the body of a counting loop: the
;; store compiles as an object store, and every later reader of the
;; variable, in the same pass or the next, sees the new value.
(define (kind-change-1 n) (let ((x 0)) (do ((i 0 (+ i 1))) ((= i n) x) (set! x 1.5))))
(define (kind-change-2 n)
  (let ((x 0) (s 0)) (do ((i 0 (+ i 1))) ((= i n) (list x s)) (set! s (+ s x)) (set! x (* 1.5 i)))))
(define (kind-change-3 n) (let ((x 0.5)) (do ((i 0 (+ i 1))) ((= i n) x) (set! x (if (even? i) "s" 'y)))))
(define (kind-change-4 n)
  (let ((x 0) (s 0)) (do ((i 0 (+ i 1))) ((= i n) (list x s)) (set! x (+ x 1/2)) (set! s (+ s x)) (set! x (+ x 1)))))
(define (kind-change-5 n) (let ((x 0) (c 0)) (do ((i 0 (+ i 1))) ((= i n) (list x c)) (set! x (/ i 2)) (set! c (+ c x)))))
(define (kind-change-6 n) (let ((x 1.5) (v (vector 0 0))) (do ((i 0 (+ i 1))) ((= i n) (list x v)) (vector-set! v 0 (+ x 1)) (set! x i) (vector-set! v 1 (* x 2)))))
(define (kind-change-7 n) (let ((x 0)) (do ((i 0 (+ i 1))) ((= i n) x) (set! x (+ x (vector-ref #(1 2.5 1/3) i))))))

(check 'set-changing-a-variables-kind
       (lambda ()
         (list (kind-change-1 3) (kind-change-2 4) (kind-change-3 3) (kind-change-4 4) (kind-change-5 5)
               (kind-change-6 3) (kind-change-7 3)
               (let ((x 0)) (list (begin (set! x 1.5) (+ x 1)) x))
               (let ((x 0)) (zv-optimize (list '(begin (set! x 1.5) (+ x 1)))))))
       (list 1.5 '(4.5 4.5) "s" '(6 11) '(2 5) '(2 #(2 4))
             (+ 1 2.5 1/3) '(2.5 1.5) #<undefined>))

(finish)
