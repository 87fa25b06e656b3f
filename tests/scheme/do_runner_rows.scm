;; Counting loops of one element store at the counter, run by zv-optimize of
;; the whole do form and by eval, each in fresh bindings: both must give the
;; same value or error (type and text) and leave the objects alike. The
;; stores: (vector-set! v i <expression>) and (float-vector-set! f i <float
;; expression>), each written element by element into the vector read
;; before the passes; (list-set! dst i (list-ref src i)) and (list-set! dst
;; i c), made in one walk of the lists. The edges: ranges past either
;; object, starts inside, objects that refuse the store (immutable, typed,
;; another kind, more dimensions), improper and circular lists, and lists
;; that share structure.

(load "lib/check.scm")
(load "lib/compiled_output.scm")

;; Each case is (bindings expr after) or (bindings expr after want-chain);
;; the bindings are let* bindings, after is read once the loop has run. The
;; faults come back as (expr compiled general), each (outcome after).
(define (row-faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (run (lambda (e) (eval `(let* ,(car c) (let ((r (outcome (lambda () ,e)))) (list r ,(caddr c)))) (rootlet))))
               (compiled (run `(zv-optimize (list ',(cadr c)))))
               (general (run (cadr c)))
               (want (and compiling (pair? (cdddr c)) (cadddr c)))
               (ok (if (eq? (caar compiled) #<undefined>)
                       (not want)
                       (and compiling (equal? compiled general)))))
          (loop (cdr cases) (if ok bad (cons (list (cadr c) compiled general) bad)))))))

(check 'vector-store-row
       (lambda ()
         (row-faults
          '((((v (make-vector 5 0))) (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i (* i 2))) v #t)
            (((v (make-vector 5 0)) (n 4)) (do ((i 1 (+ i 1))) ((>= i n)) (vector-set! v i (- i 10))) v #t)
            (((v (make-vector 5 0)) (w (vector 1 2 3 4 5))) (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i (+ (vector-ref w i) 1))) v #t)
            ;; past the end: the valid part, then the loop's out-of-range error
            (((v (make-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 6)) (vector-set! v i (* i 2))) v #t)
            (((v (make-vector 3 0)) (w (vector 1 2))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (+ (vector-ref w i) 1))) v #t)
            (((v (make-vector 3 0))) (do ((i -1 (+ i 1))) ((= i 3)) (vector-set! v i (* i 2))) v #t)
            (((v (make-vector 3 0))) (do ((i 4 (+ i 1))) ((>= i 3)) (vector-set! v i (* i 2))) v #t)
            ;; objects the store refuses, and stores the typer or kind refuses
            (((v (immutable! (vector 1 2 3)))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (* i 2))) v #t)
            (((v (make-vector 3 'a symbol?))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (* i 2))) v #t)
            (((v (make-vector 3 'a symbol?))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (if (= i 1) 'b 'c))) v #t)
            ;; a fill and a copy into a typed vector go through its typer
            (((v (make-vector 3 'a symbol?))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i 1)) v #t)
            (((v (make-vector 3 'a symbol?)) (w (vector 'b 2 'c))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (vector-ref w i))) v #t)
            (((v (make-int-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (* i 2))) v #t)
            (((v (make-int-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (if (= i 1) 'b 2))) v #t)
            (((v (make-vector '(2 3) 0))) (do ((i 0 (+ i 1))) ((= i 2)) (vector-set! v i (* i 2))) v #t)
            (((v (list 1 2 3))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (* i 2))) v #t)
            ;; a value child that assigns the vector's variable stays general
            (((v (make-vector 5 0)) (w (make-vector 5 1))) (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i (begin (if (= i 2) (set! v w)) i))) (list v w)))))
       ())

(check 'float-store-row
       (lambda ()
         (row-faults
          '((((f (make-float-vector 5 0.0)) (g (float-vector 1 2 3 4 5))) (do ((i 0 (+ i 1))) ((= i 5)) (float-vector-set! f i (* 2.0 (float-vector-ref g i)))) f #t)
            (((f (make-float-vector 5 0.0)) (x 0.5)) (do ((i 2 (+ i 1))) ((= i 5)) (float-vector-set! f i (+ x 1.0))) f #t)
            ;; past the target's end, past the source's end
            (((f (make-float-vector 3 0.0)) (g (float-vector 1 2 3 4 5))) (do ((i 0 (+ i 1))) ((= i 5)) (float-vector-set! f i (* 2.0 (float-vector-ref g i)))) f #t)
            (((f (make-float-vector 5 0.0)) (g (float-vector 1 2))) (do ((i 0 (+ i 1))) ((= i 5)) (float-vector-set! f i (* 2.0 (float-vector-ref g i)))) f #t)
            (((f (make-float-vector 3 0.0)) (x 0.5)) (do ((i -2 (+ i 1))) ((= i 3)) (float-vector-set! f i (+ x 1.0))) f #t)
            ;; objects the store refuses
            (((f (immutable! (float-vector 1 2 3))) (x 0.5)) (do ((i 0 (+ i 1))) ((= i 3)) (float-vector-set! f i (+ x 1.0))) f #t)
            (((f (make-float-vector '(2 2) 0.0)) (x 0.5)) (do ((i 0 (+ i 1))) ((= i 2)) (float-vector-set! f i (+ x 1.0))) f #t)
            (((f (make-vector 3 0)) (x 0.5)) (do ((i 0 (+ i 1))) ((= i 3)) (float-vector-set! f i (+ x 1.0))) f #t)
            (((f (make-float-vector 5 0.0)) (g (float-vector 1 2 3 4 5)) (h (make-float-vector 5 2.0)))
             (do ((i 0 (+ i 1))) ((= i 5)) (float-vector-set! f i (begin (if (= i 2) (set! f h)) (float-vector-ref g i)))) (list f h)))))
       ())

(check 'list-copies
       (lambda ()
         (row-faults
          '((((a (list 1 2 3 4)) (b (list 0 0 0 0))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) (list a b) #t)
            (((a (list 1 2 3 4)) (b (list 0 0 0 0)) (n 3)) (do ((i 1 (+ i 1))) ((>= i n)) (list-set! b i (list-ref a i))) (list a b) #t)
            ;; a short source, a short target, improper lists, a circular source
            (((a (list 1 2)) (b (list 0 0 0 0))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) (list a b) #t)
            (((a (list 1 2 3 4)) (b (list 0 0))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) (list a b) #t)
            (((a (cons 1 (cons 2 3))) (b (list 0 0 0 0))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) (list a b) #t)
            (((a (list 1 2 3 4)) (b (cons 0 (cons 0 'z)))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) (list a b) #t)
            (((a (let ((c (list 1 2))) (set-cdr! (cdr c) c) c)) (b (list 0 0 0 0 0))) (do ((i 0 (+ i 1))) ((= i 5)) (list-set! b i (list-ref a i))) b #t)
            (((a (list 1 2 3)) (b (vector 0 0 0))) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! b i (list-ref a i))) b #t)
            (((a (list 1 2 3)) (b (list 0 0 0))) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! b i (list-ref a i))) (list a b) #t)
            ;; shared structure: the same list, the target inside the source
            ;; and the source inside the target
            (((a (list 1 2 3 4))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! a i (list-ref a i))) a #t)
            (((a (list 1 2 3 4 5)) (b (cdr a))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) a #t)
            (((b (list 1 2 3 4 5)) (a (cdr b))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i))) b #t)
            (((a (list 1 2 3 4 5)) (b (cdr a))) (do ((i 0 (+ i 1))) ((= i 5)) (list-set! b i (list-ref a i))) a #t)
            ;; immutable targets, a constant list
            (((a (list 1 2 3)) (b (immutable! (list 0 0 0)))) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! b i (list-ref a i))) b #t)
            (((a (list 1 2 3)) (b (let ((l (list 0 0 0))) (immutable! (cdr l)) l))) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! b i (list-ref a i))) b #t)
            (((a (list 1 2 3)) (b '(0 0 0))) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! b i (list-ref a i))) b #t))))
       ())

(check 'list-fills
       (lambda ()
         (row-faults
          '((((b (list 0 0 0 0))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i 'x)) b #t)
            (((b (list 0 0 0 0))) (do ((i 2 (+ i 1))) ((= i 4)) (list-set! b i "s")) b #t)
            (((b (list 0 0))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i 'x)) b #t)
            (((b (cons 0 (cons 0 'z)))) (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i 'x)) b #t)
            (((b (let ((l (list 0 0 0))) (immutable! (cddr l)) l))) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! b i 'x)) b #t)
            (((b (list 0 0 0))) (do ((i -1 (+ i 1))) ((= i 3)) (list-set! b i 'x)) b #t))))
       ())

;; The same stores by a do inside compiled loops (each inner loop run again
;; with other objects in its variables), and loops counting down, whose
;; passes go from the top: values fixed by the element loop.
(define (caught thunk) (catch #t thunk (lambda (type info) type)))

(check 'rows-in-a-body
       (lambda ()
         (let* ((v (make-vector 3 0)) (v0 v) (w (make-vector 4 9)) (f (make-float-vector 3 0.0)) (g (float-vector 1 2 3))
                (a (list 1 2 3 4 5)) (e #f))
           (do ((r 0 (+ r 1))) ((= r 2))
             (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i (* r i)))
             (do ((i 0 (+ i 1))) ((= i 3)) (float-vector-set! f i (+ 1.0 (float-vector-ref g i))))
             (set! v w))
           (let ((b (cdr a)))
             (do ((r 0 (+ r 1))) ((= r 1))
               (do ((i 0 (+ i 1))) ((= i 4)) (list-set! b i (list-ref a i)))))
           (let* ((c (list 1 2 3 4 5)) (b (cdr c)) (d (list 0 0)))
             (do ((r 0 (+ r 1))) ((= r 1))
               (do ((i 3 (- i 1))) ((< i 0)) (list-set! b i (list-ref c i))))
             (set! e (list c (caught (lambda () (do ((r 0 (+ r 1))) ((= r 1)) (do ((i 0 (+ i 1))) ((= i 3)) (list-set! d i 'y)))))
                           (copy d)
                           (caught (lambda () (do ((r 0 (+ r 1))) ((= r 1)) (do ((i 2 (- i 1))) ((< i 0)) (list-set! d i 'z)))))
                           d)))
           (list v0 w f a e)))
       '(#(0 0 0) #(0 1 2 9) #r(2.0 3.0 4.0) (1 1 1 1 1) ((1 1 2 3 4) out-of-range (y y) out-of-range (y y))))

;; byte-vector fills and copies (in one operation) against the element loop
(check 'byte-vector-stores
       (lambda ()
         (row-faults
          '((((b (make-byte-vector 5 0))) (do ((i 0 (+ i 1))) ((= i 5)) (byte-vector-set! b i 7)) b #t)
            (((b (make-byte-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 5)) (byte-vector-set! b i 7)) b #t)
            (((b (make-byte-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 3)) (byte-vector-set! b i 300)) b #t)
            (((b (make-byte-vector 4 0)) (a (byte-vector 1 2 3 4))) (do ((i 0 (+ i 1))) ((= i 4)) (byte-vector-set! b i (byte-vector-ref a i))) b #t)
            (((b (make-byte-vector 4 0)) (a (byte-vector 1 2))) (do ((i 0 (+ i 1))) ((= i 4)) (byte-vector-set! b i (byte-vector-ref a i))) b #t)
            (((b (make-byte-vector 2 0)) (a (byte-vector 1 2 3 4))) (do ((i 0 (+ i 1))) ((= i 4)) (byte-vector-set! b i (byte-vector-ref a i))) b #t)
            (((b (immutable! (byte-vector 0 0))) (a (byte-vector 1 2))) (do ((i 0 (+ i 1))) ((= i 2)) (byte-vector-set! b i (byte-vector-ref a i))) b #t)
            (((b (make-byte-vector 3 0)) (a (make-int-vector 3 1))) (do ((i 0 (+ i 1))) ((= i 3)) (byte-vector-set! b i (byte-vector-ref a i))) b #t))))
       ())
(define (byte-copy b a n) (do ((i 0 (+ i 1))) ((= i n) b) (byte-vector-set! b i (byte-vector-ref a i))))
(define (byte-fill b x n) (do ((i 0 (+ i 1))) ((= i n) b) (byte-vector-set! b i x)))
(check 'byte-vector-stores-in-a-body
       (lambda ()
         (let ((b (make-byte-vector 3 0)))
           (list (byte-copy (make-byte-vector 4 0) (byte-vector 5 6 7 8) 4)
                 (caught (lambda () (byte-copy b (byte-vector 5 6) 3)))
                 b
                 (byte-fill (make-byte-vector 3 0) 9 3)
                 (caught (lambda () (byte-fill (make-byte-vector 3 0) 256 3))))))
       (list (byte-vector 5 6 7 8) 'out-of-range (byte-vector 5 6 0) (byte-vector 9 9 9) 'wrong-type-arg))

(finish)
