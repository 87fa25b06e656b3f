;; Compiled float cells keep the written order of the operands of + and *:
;; when both operands are NaNs, the result is the first one's NaN, as eval
;; gives it, whichever cell computes the sum or product (opened reads of
;; vector elements, sums of products, fused stores, long sums). A NaN's sign
;; shows when it is written inside a float vector.

(load "lib/check.scm")

(define +n +nan.0)
(define -n (- +nan.0))

;; p and q are NaNs of opposite signs, also the elements of a (a[i] is p,
;; a[j] is q) and of the matrix m (m[i,i] is p, m[j,i] is q); out and s
;; receive values; k is 0, as the loops' counter is in their one pass
(define (bindings vp vq)
  `((p ,vp) (q ,vq) (x 1.0) (y 2.0) (i 0) (j 1) (a (float-vector ,vp ,vq))
    (m (let ((m (make-float-vector '(2 1) 0.0))) (float-vector-set! m 0 0 ,vp) (float-vector-set! m 1 0 ,vq) m))
    (out (make-float-vector 1 0.0)) (s 0.0) (k 0)))

;; The ways an expression e is compiled and run by zv-optimize: alone, as
;; the value stored by a counting loop, as the value a loop assigns to a
;; variable; and for a store e, as a loop body whose value is dropped (the
;; stored element is read back). Each must compile where the optimizer is
;; on; where it is off, eval gives the answer.
(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (value-ways e)
  (list e
        `(do ((k 0 (+ k 1))) ((= k 1) (float-vector-ref out 0)) (float-vector-set! out k ,e))
        `(do ((k 0 (+ k 1))) ((= k 1) s) (set! s ,e))))
(define (store-ways e)
  (list e `(do ((k 0 (+ k 1))) ((= k 1) (float-vector-ref a ,(caddr e))) ,e)))

(define (shown x) (object->string (float-vector x)))

;; form's value in a let of the bindings: compiled, or by eval when the
;; optimizer is off; 'not-compiled when it should have compiled
(define (run-compiled vp vq form)
  (eval `(let ,(bindings vp vq)
           (let ((r (zv-optimize (list ',form))))
             (cond ((not (eq? r #<undefined>)) (shown r))
                   (,compiling 'not-compiled)
                   (else (shown ,form)))))
        (rootlet)))

;; Each case is (e lead) or (e lead store): e's value (or the element it
;; stores) must be the NaN that lead (p or q) holds, with p and q of either
;; sign. The faults come back as (e p way got).
(define (order-faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (e (car c))
               (ways (if (pair? (cddr c)) (store-ways e) (value-ways e))))
          (loop (cdr cases)
                (let signs ((vs (list (list +n -n) (list -n +n))) (bad bad))
                  (if (null? vs)
                      bad
                      (let* ((vp (caar vs)) (vq (cadar vs))
                             (want (shown (if (eq? (cadr c) 'p) vp vq))))
                        (signs (cdr vs)
                               (let each ((ws ways) (bad bad))
                                 (if (null? ws)
                                     bad
                                     (let ((got (run-compiled vp vq (car ws))))
                                       (each (cdr ws)
                                             (if (equal? got want)
                                                 bad
                                                 (cons (list e (shown vp) (car ws) got) bad)))))))))))))))

(check 'sums-and-products-of-variables
       (lambda ()
         (order-faults '(((+ p q) p) ((+ q p) q) ((* p q) p) ((* q p) q)
                         ((+ p (* q x)) p) ((+ (* p x) q) p) ((* p (+ q x)) p) ((* (+ p x) q) p)
                         ((+ (* q x) (* p y)) q) ((* (+ p x) (+ q y)) p)
                         ((+ (abs x) (* (+ q x) (+ p y))) q)
                         ((+ p q x y x y) p) ((* q p x y x y) q) ((+ x y q x p y) q))))
       ())

(check 'opened-element-reads
       (lambda ()
         (order-faults '(((+ (float-vector-ref a i) q) p) ((+ q (float-vector-ref a i)) q)
                         ((* (float-vector-ref a j) p) q) ((* p (float-vector-ref a j)) p)
                         ((+ (float-vector-ref a i) +nan.0) p) ((+ (a j) +nan.0) q) ((+ (float-vector-ref a k) +nan.0) p)
                         ((+ (float-vector-ref a i) (float-vector-ref a j)) p)
                         ((* (float-vector-ref a j) (float-vector-ref a i)) q)
                         ((+ (a i) (* (a j) x)) p) ((+ (* (a j) x) (a i)) q)
                         ((+ (float-vector-ref a i) (* (float-vector-ref a j) x)) p)
                         ((+ p (float-vector-ref a (+ i 1))) p) ((+ (* q x) (float-vector-ref a (- j 1))) q)
                         ((+ (float-vector-ref m i i) q) p) ((* q (float-vector-ref m i i)) q)
                         ((+ (float-vector-ref m 0 i) q) p) ((* q (float-vector-ref m 0 i)) q)
                         ((* (float-vector-ref m j i) (float-vector-ref m i i)) q))))
       ())

(check 'sums-of-products-of-reads
       (lambda ()
         (order-faults '(((+ (* (float-vector-ref a i) x) (* (float-vector-ref a j) y)) p)
                         ((+ (* x (float-vector-ref a j)) (* y (float-vector-ref a i))) q)
                         ((+ (* (float-vector-ref a j) x) (* y (float-vector-ref a i))) q)
                         ((+ (+ (float-vector-ref a i) x) (+ (float-vector-ref a j) y)) p)
                         ((* (+ (float-vector-ref a j) x) (* (float-vector-ref a i) y)) q)
                         ((* (+ x (float-vector-ref a j)) (+ y (float-vector-ref a i))) q))))
       ())

(check 'fused-stores
       (lambda ()
         (order-faults '(((float-vector-set! a i (+ (float-vector-ref a j) p)) q store)
                         ((float-vector-set! a i (* (float-vector-ref a j) p)) q store)
                         ((float-vector-set! a j (+ (float-vector-ref a i) q)) p store)
                         ((float-vector-set! a j (* (float-vector-ref a i) q)) p store)
                         ((float-vector-set! a i (+ (float-vector-ref a i) (* (float-vector-ref a j) x))) p store)
                         ((float-vector-set! a i (+ (* (float-vector-ref a j) x) (float-vector-ref a i))) q store)
                         ((float-vector-set! a i (+ (a i) (* (a j) x))) p store)
                         ((float-vector-set! a j (* q (float-vector-ref a i))) q store))))
       ())

(finish)
