;; Element reads through zv-optimize: typed vectors of one to three
;; indices, vector-, string-, list-, hash-table- and let-ref, and implicit
;; indexing. Each expression's compiled outcome must be what eval gives for
;; it in the same let, errors (type and message) included; #<undefined> where
;; nothing compiles, and for every expression in a build without the
;; optimizer. A case marked #t must compile.

(load "lib/check.scm")

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

(define (both bindings expr)
  (eval `(let ,bindings
           (list (outcome (lambda () (zv-optimize (list ',expr))))
                 (outcome (lambda () ,expr))))
        (rootlet)))

;; NaN equals itself here, so a NaN element compares as read.
(define (same? a b)
  (or (equal? a b) (and (real? a) (real? b) (nan? a) (nan? b))))

(define (faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (want-chain (and compiling (pair? (cddr c)) (caddr c)))
               (r (both (car c) (cadr c)))
               (ok (if (eq? (car r) #<undefined>)
                       (not want-chain)
                       (and compiling (same? (car r) (cadr r))))))
          (loop (cdr cases) (if ok bad (cons (list (car c) (cadr c) (car r) (cadr r)) bad)))))))

;; (bindings expr) for each index in indices, each expression in exprs
(define (index-cases bindings indices exprs)
  (apply append
         (map (lambda (i) (map (lambda (e) (list (cons (list (quote i) i) bindings) e (integer? i))) exprs))
              indices)))

;; in range, negative, too large, wrong index type
(define indices (list 0 2 -1 3 1.5 "x" #\a))

(check 'int-and-byte-vectors
       (lambda ()
         (faults (append
                  (index-cases '((v (int-vector 5 -6 9223372036854775807)))
                               indices '((int-vector-ref v i) (v i) (+ 1 (int-vector-ref v i)) (int-vector-ref v (+ i 1))))
                  (index-cases '((v (byte-vector 0 128 255)))
                               indices '((byte-vector-ref v i) (v i) (- (byte-vector-ref v i) 1) (byte-vector-ref v (* i 1))))
                  (index-cases '((v (byte-vector 0 128 255))) '(0) '((int-vector-ref v i)))
                  (index-cases '((v (int-vector 1 2))) '(0) '((byte-vector-ref v i) (float-vector-ref v i)))
                  (index-cases '((v (vector 1 2)) (s "ab") (n 12)) '(0)
                               '((int-vector-ref v i) (int-vector-ref s i) (int-vector-ref n i)))
                  (index-cases '((m (make-int-vector '(2 3) 7)) (j 1)) '(0 1 2 -1)
                               '((int-vector-ref m i j) (m i j) (int-vector-ref m j i) (m (+ i 1) j) (int-vector-ref m i (+ j 1))
                                 (int-vector-ref m i)))
                  (index-cases '((m (make-byte-vector '(2 3) 7)) (j 2)) '(0 1 2)
                               '((byte-vector-ref m i j) (m i j) (m (+ i 0) j)))
                  (index-cases '((c (make-int-vector '(2 2 2) 3)) (j 1)) '(0 1 2)
                               '((int-vector-ref c i j 1) (int-vector-ref c i j 2) (int-vector-ref c i j i)
                                 (int-vector-ref c (+ i 0) 1 1) (c i j 1))))))
       ())

(check 'float-vectors
       (lambda ()
         (faults (append
                  (index-cases '((v (float-vector 1.5 +nan.0 -0.0 +inf.0)))
                               '(0 1 2 3 4 -1 1.0)
                               '((float-vector-ref v i) (v i) (* 2.0 (float-vector-ref v i)) (float-vector-ref v (+ i 1))
                                 (float-vector-ref v 2) (+ 0.0 (v i)) (vector-ref v i)))
                  (index-cases '((m (make-float-vector '(2 3) -0.0)) (j 2)) '(0 1 2 -1)
                               '((float-vector-ref m i j) (m i j) (float-vector-ref m 0 j) (float-vector-ref m (+ i 1) j)
                                 (m i (+ j 1)) (float-vector-ref m i)))
                  (index-cases '((c (make-float-vector '(2 2 2) 0.25)) (j 1) (k 1)) '(0 1 2)
                               '((float-vector-ref c i j k) (c i j k) (float-vector-ref c i j 0))))))
       ())

(check 'objects-by-an-integer
       (lambda ()
         (faults (append
                  (index-cases '((v (vector 1 'a "s")) (fv (float-vector 0.5 1.5 2.5)) (iv (int-vector 4 5 6)) (bv (byte-vector 7 8 9)))
                               indices '((vector-ref v i) (v i) (vector-ref fv i) (vector-ref iv i) (vector-ref bv i)
                                         (iv i) (bv i) (vector-ref v 1) (vector-ref v (+ i 1))))
                  (index-cases '((s "abc")) indices '((string-ref s i) (s i) (string-ref s (+ i 1)) (string-ref s 2)))
                  (index-cases '((l (list 1 2 3)) (d (cons 1 (cons 2 3)))) indices
                               '((list-ref l i) (l i) (list-ref l (+ i 1)) (list-ref l 2) (list-ref d i) (d i)))
                  (index-cases '((v (vector 1 2)) (s "ab") (l (list 1 2)) (h (hash-table 'a 1)) (n 12)) '(0)
                               '((vector-ref s i) (string-ref v i) (list-ref v i) (vector-ref n i) (vector-ref h i)))
                  '((((m (make-vector '(2 2) 1)) (i 1)) (vector-ref m i)) (((m (make-vector '(2 2) 1)) (i 1)) (m i))))))
       ())

(check 'keys
       (lambda ()
         (faults `((((h (hash-table 'a 1 "b" 2)) (k 'a)) (hash-table-ref h k) #t)
                   (((h (hash-table 'a 1 "b" 2)) (k 'a)) (h k) #t)
                   (((h (hash-table 'a 1 "b" 2)) (k 'a)) (h 'b))
                   (((h (hash-table 'a 1 "b" 2)) (k "b")) (h k))
                   (((h (hash-table 'a 1 "b" 2)) (k 'a)) (hash-table-ref h (car (list k))))
                   (((h (let ((t (make-hash-table 8 (cons (lambda (a b) (eq? a b)) (lambda (x) 0))))) (hash-table-set! t 'a 3) t))
                     (k 'a))
                    (h k))
                   (((h (vector 1)) (k 'a)) (hash-table-ref h k))
                   (((e (inlet 'a 1 'b 2)) (k 'b)) (let-ref e k) #t)
                   (((e (inlet 'a 1 'b 2)) (k 'b)) (e k) #t)
                   (((e (inlet 'a 1 'b 2)) (k 'b)) (e 'a))
                   (((e (inlet 'a 1 'b 2)) (k 'b)) (e 'zz))
                   (((e (inlet 'a 1 'b 2)) (k 'b)) (e :a))
                   (((e (inlet 'a 1 'b 2)) (k 1)) (e k))
                   (((e (inlet 'a 1 'b 2)) (k "b")) (let-ref e k))
                   (((e (openlet (inlet 'a 1 'let-ref-fallback (lambda (e k) 99)))) (k 'zz)) (e k))
                   (((e (openlet (inlet 'a 1 'let-ref-fallback (lambda (e k) 99)))) (k 'zz)) (let-ref e k))
                   (((e (inlet 'a 1)) (k 'a)) (let-ref e (car (list k)))))))
       ())

;; implicit reads by three and more indices: vectors with as many
;; dimensions, and nested lists; anything else is the general path's
(check 'many-index-implicit
       (lambda ()
         (faults (append
                  (index-cases '((c (let ((c (make-vector '(2 3 2) 0))) (vector-set! c 1 2 1 'z) c)) (j 2) (k 1))
                               indices '((c i j k) (c i 2 1) (c i (+ j 0) k) (list (c i j k)) (c j i k)))
                  (index-cases '((c (make-int-vector '(2 2 2) 3)) (f (make-float-vector '(2 2 2) 0.5))
                                 (b (make-byte-vector '(2 2 2) 200)))
                               '(0 1 2 -1) '((list (c i 1 i)) (list (f 1 i 0)) (list (b i i i))))
                  (index-cases '((L '((1 (2 3)) (4 (5 6)))) (d '((1 . 2))))
                               indices '((L i 1 0) (L 1 i 1) (L i 1 2) (d 0 i) (L i 0 0)))
                  (index-cases '((m9 (make-vector '(1 1 1 1 1 1 1 1 1) 'n))) '(0 1) '((m9 0 0 0 0 0 0 0 0 i)))
                  '((((c (make-vector '(2 3 2) 0)) (i 1)) (c i 1))
                    (((c (make-vector '(2 3 2) 0)) (i 1)) (c i 1 1 0))
                    (((m10 (make-vector '(1 1 1 1 1 1 1 1 1 1) 'n))) (m10 0 0 0 0 0 0 0 0 0 0))
                    (((h (hash-table 'a (vector 1 2)))) (h 'a 1))
                    (((s "abc") (i 0)) (s i 0))))))
       ())

;; a rebound accessor name reads as what it holds
(check 'rebound-names
       (lambda ()
         (faults '((((int-vector-ref byte-vector-ref) (v (int-vector 1 2))) (int-vector-ref v 0))
                   (((int-vector-ref byte-vector-ref) (v (byte-vector 1 2))) (int-vector-ref v 1))
                   (((vector-ref string-ref) (v "ab") (i 1)) (vector-ref v i))
                   (((vector-ref string-ref) (v (vector 1 2)) (i 1)) (vector-ref v i)))))
       ())

;; reads in the bodies of map and for-each over closures, a chain per element
(check 'in-map-bodies
       (lambda ()
         (let ((v (float-vector 1.0 -0.0 2.5)) (iv (int-vector 3 4 5)) (s "xyz") (h (hash-table 'a 1)))
           (list (map (lambda (i) (zv-optimize (list '(+ (v i) (float-vector-ref v i))))) '(0 1 2))
                 (map (lambda (i) (zv-optimize (list '(* (iv i) 2)))) '(0 1 2))
                 (let ((out ())) (for-each (lambda (i) (set! out (cons (zv-optimize (list '(s i))) out))) '(0 1 2)) out)
                 (map (lambda (k) (zv-optimize (list '(h k)))) '(a b))
                 (let ((c (make-vector '(2 2 2) 'x)) (L '((a (b c)) (d (e f)))))
                   (map (lambda (i) (list (zv-optimize (list '(c i 1 i))) (zv-optimize (list '(L i 1 1))))) '(0 1))))))
       (if compiling
           '((2.0 -0.0 5.0) (6 8 10) (#\z #\y #\x) (1 #f) ((x c) (x f)))
           '((#<undefined> #<undefined> #<undefined>) (#<undefined> #<undefined> #<undefined>)
             (#<undefined> #<undefined> #<undefined>) (#<undefined> #<undefined>)
             ((#<undefined> #<undefined>) (#<undefined> #<undefined>)))))

(finish)
