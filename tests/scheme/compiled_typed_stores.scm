;; Compiled typed stores: zv-optimize of int-vector-set!, byte-vector-set!
;; and float-vector-set! by one to three indices, and of the fused float
;; stores, must give what eval gives for the same expression in the same
;; let, errors included, and leave the same vector behind; a store that
;; fails stores nothing, and one in a loop stores up to the failing element.

(load "lib/check.scm")

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

;; (compiled-outcome compiled-state general-outcome general-state) for expr,
;; each run in a fresh let of bindings; state is the value of after there.
(define (both bindings expr after)
  (let ((run (lambda (compiled?)
               (eval `(let ,bindings
                        (let ((r (outcome (lambda ()
                                            ,(if compiled? `(zv-optimize (list ',expr)) expr)))))
                          (list r ,after)))
                     (rootlet)))))
    (append (run #t) (run #f))))

;; Each case is (bindings expr) or (bindings expr want-chain); the state is
;; the vector v. Gives the cases whose compiled outcome or state differs
;; from eval's, or that were to compile and did not.
(define (faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (r (both (car c) (cadr c) 'v))
               (compiled (car r))
               (want (and compiling (pair? (cddr c)) (caddr c)))
               (ok (if (eq? compiled #<undefined>)
                       (not want)
                       (and compiling (equal? compiled (caddr r)) (equal? (cadr r) (cadddr r))))))
          (loop (cdr cases) (if ok bad (cons (list (car c) (cadr c) r) bad)))))))

(define big (*zv* 'most-positive-fixnum))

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

(finish)
