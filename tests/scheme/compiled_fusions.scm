;; Fused cells that read a child's vector element themselves: an integer or
;; float operation over an int- or float-vector read, and abs of a read.
;; zv-optimize of each form (and of a do loop over it, where the index is
;; proven in range) must give what eval gives in the same let: the value,
;; or the error's type and text, when the vector is of another kind, the
;; index out of range, negative or not an integer, or the sum overflows.

(load "lib/check.scm")
(load "lib/compiled_output.scm")

(define big (*zv* 'most-positive-fixnum))

;; (bindings expr) for each binding of the variable in vals
(define (over var vals bindings exprs)
  (apply append
         (map (lambda (v) (map (lambda (e) (list (cons (list var v) bindings) e)) exprs)) vals)))

(check 'integer-read-and-constant
       (lambda ()
         (faults
          (append
           (over 'i '(0 2 -1 3 1.5 "x")
                 `((iv (int-vector 5 -6 ,big)))
                 '((+ (int-vector-ref iv i) 1) (- (int-vector-ref iv i) 7) (* (int-vector-ref iv i) 3)
                   (quotient (int-vector-ref iv i) 2) (remainder (int-vector-ref iv i) 0) (iv i)
                   (+ (iv i) 1)))
           (over 'iv `((int-vector 1 2 3) (float-vector 1.0 2.0 3.0) (vector 1 2 3) (byte-vector 1 2 3) "abc" 12)
                 '((i 1))
                 '((+ (int-vector-ref iv i) 1) (* (int-vector-ref iv i) 2)))
           ;; counting loops: the index is proven in range, the read folds
           `((((iv (int-vector 1 2 3 ,big))) (do ((i 0 (+ i 1)) (s 0 (+ s (+ (int-vector-ref iv i) 1)))) ((= i 3) s)) #t)
             (((iv (int-vector 1 2 ,big))) (do ((i 0 (+ i 1)) (s 0 (+ (int-vector-ref iv i) 1))) ((= i 3) s)))
             (((iv (int-vector 1 2 3))) (do ((i 0 (+ i 1)) (s 0 (+ (int-vector-ref iv i) 1))) ((= i 4) s)))
             (((iv (int-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 3)) (display (+ (int-vector-ref iv i) 1))) #t)
             (((iv (int-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 3)) (set! iv (float-vector 1 2 3)) (display (+ (int-vector-ref iv i) 1))))
             (((iv (int-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 3)) (display (+ (int-vector-ref iv i) 1)) (set! iv (int-vector 4))))))))
       ())

(check 'float-reads-taken-over
       (lambda ()
         (faults
          (append
           (over 'i '(0 2 -1 3 1.5)
                 '((fv (float-vector 1.5 -2.5 -0.0)) (fm (make-float-vector '(2 3) -1.25)) (x 2.0))
                 '((abs (float-vector-ref fv i)) (+ (float-vector-ref fv i) 1.5) (+ (float-vector-ref fv i) 1)
                   (* x (float-vector-ref fm 1 i)) (+ (float-vector-ref fm 1 i) x) (+ (float-vector-ref fm 2 i) x)
                   (+ (abs x) (float-vector-ref fv (+ i 1))) (+ (* x x) (float-vector-ref fv (- i 1)))))
           (over 'fv '((float-vector 1.0 2.0 3.0) (int-vector 1 2 3) (vector 1.0 2.0 3.0) (make-float-vector '(3 1) 1.0) 2.0)
                 '((i 1) (x 0.5))
                 '((abs (float-vector-ref fv i)) (+ (float-vector-ref fv i) 1.5) (+ x (float-vector-ref fv (+ i 0)))
                   (* x (float-vector-ref fv 0 i)) (+ (float-vector-ref fv 0 i) x)))
           (over 'x '(2.0 2 "x")
                 '((i 1) (fm (make-float-vector '(2 3) 4.0)))
                 '((* x (float-vector-ref fm 1 i)) (+ (float-vector-ref fm 1 i) x)))
           `((((fv (float-vector -1.0 2.5 -0.0))) (do ((i 0 (+ i 1)) (s 0.0 (+ s (abs (float-vector-ref fv i))))) ((= i 3) s)) #t)
             (((fv (float-vector -1.0 2.5 -0.0))) (do ((i 0 (+ i 1))) ((= i 3)) (display (abs (float-vector-ref fv i)))) #t)
             (((fv (float-vector -1.0 2.5 -0.0))) (do ((i 0 (+ i 1))) ((= i 3)) (display (+ (float-vector-ref fv i) 0.5))) #t)
             (((fv (float-vector -1.0 2.5))) (do ((i 0 (+ i 1))) ((= i 3)) (display (abs (float-vector-ref fv i)))))
             (((fv (float-vector -1.0 2.5 3.0))) (do ((i 0 (+ i 1))) ((= i 3)) (display (+ (float-vector-ref fv i) 0.5)) (set! fv (int-vector 1 2 3))))))))
       ())

;; Two two-index reads multiplied, and a read of a literal float vector:
;; the reads keep their tests, so a vector of another kind or rank, an
;; index out of range or not an integer, a vector that shrinks in a loop
;; and a rebound name all end as the general path ends.
(check 'float-reads-of-two-indices-and-literals
       (lambda ()
         (faults
          (append
           (over 'i '(0 1 2 -1 3 1.5)
                 '((fm (make-float-vector '(3 2) 1.5)) (j 1) (x 2.0))
                 '((* (float-vector-ref fm i j) (float-vector-ref fm j i))
                   (* (float-vector-ref fm j i) (float-vector-ref fm i j))
                   (float-vector-ref #r(1.5 -2.5 -0.0) i)
                   (float-vector-ref #r(1.5 -2.5 -0.0) (+ i 1))
                   (* x (float-vector-ref #r(1.5 -2.5 -0.0) i))))
           (over 'fm `((make-float-vector '(2 2) -0.5) (float-vector 1.0 2.0) (make-int-vector '(2 2) 3)
                       (make-vector '(2 2) 1.0) (make-float-vector '(2 2 2) 1.0) 2.0)
                 '((i 1) (j 0))
                 '((* (float-vector-ref fm i j) (float-vector-ref fm j i))))
           `((((fm (make-float-vector '(2 2) 2.0)) (i 0) (j 1)) (* (float-vector-ref fm i j) (float-vector-ref fm j i)) #t)
             (((i 1)) (float-vector-ref #r(1.5 -2.5 -0.0) i) #t)
             (((i 1) (float-vector-ref (lambda (v k) 7.5))) (float-vector-ref #r(1.5 -2.5 -0.0) i))
             (((fm (make-float-vector '(2 2) 2.0)) (i 0) (j 1) (float-vector-ref (lambda (v a b) 0.5)))
              (* (float-vector-ref fm i j) (float-vector-ref fm j i)))
             ;; loops over the reads, one whose matrix shrinks on the way
             (((fm (make-float-vector '(3 3) 1.25)) (j 1))
              (do ((i 0 (+ i 1)) (s 0.0 (+ s (* (float-vector-ref fm i j) (float-vector-ref fm j i))))) ((= i 3) s)))
             (((fm (make-float-vector '(3 3) 1.25)) (j 1))
              (do ((i 0 (+ i 1)) (s 0.0 (+ s (* (float-vector-ref fm i j) (float-vector-ref fm j i)))))
                  ((= i 3) s)
                (if (= i 1) (set! fm (make-float-vector '(2 2) 0.5)))))
             (((s 0.0)) (do ((i 0 (+ i 1))) ((= i 4) s) (set! s (+ s (float-vector-ref #r(1.0 2.0 3.0) i)))))))))
       ())

(finish)
