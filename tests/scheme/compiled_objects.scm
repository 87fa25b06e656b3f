;; Compiled calls of two and three objects: zv-optimize of cons, assq,
;; member, set-car!, +, *, list, append, char-position, the two-index
;; implicit reads (m i j) and (L i j), and the list increment
;; (set! (L i) (+ (L i) k)) must give what eval gives for the same
;; expression in the same let, errors included, and leave the same state
;; behind.

(load "lib/check.scm")
(load "lib/compiled_state.scm")


(check 'two-objects
       (lambda ()
         (faults `((((x 1) (y 2)) (cons x y) x #t)
                   (((x (list 1 2)) (y 2)) (cons (car x) y) x #t)
                   (((y (list 1 2))) (cons 1 (cdr y)) y #t)
                   (((y (list 1 2))) (cons 'a '(b)) y #t)
                   (((y (list 1 2))) (cons (cdr y) (car y)) y #t)
                   (((x 1.5) (l (list 1 2))) (+ x (car l)) l #t)
                   (((x 'a) (l (list 1 2))) (+ x (car l)) l #t)
                   (((x 1.5) (l (list 1 'b))) (- x (cadr l)) l #t)
                   (((l (list 1.5 2))) (+ (car l) 1) l #t)
                   (((l (list 'a 2))) (+ (car l) 1) l #t)
                   (((l (list ,big 2))) (+ (car l) 1) l #t)
                   (((l (list 'a 2))) (- (car l) 1) l #t)
                   (((l (list 1 2))) (* (car l) 1/2) l #t)
                   (((l (list 1 2))) (* (cadr l) 2) l #t)
                   (((l (list 1 2.5))) (+ (cadr l) 2) l #t)
                   (((l (list 1 'a))) (+ (cadr l) 2) l #t)
                   (((l (list 1 ,big))) (+ (cadr l) 2) l #t)
                   (((l (list 1))) (* (cadr l) 2) l #t)
                   (((l 5)) (* (cadr l) 2) l #t)
                   (((l (list 1 2)) (m (list 3))) (append (cdr l) (cdr m)) l #t)
                   (((v (vector 1 2 3)) (l (list 1 2))) (vector-ref v (car l)) l #t)
                   (((i 1)) (vector-ref (vector 4 5 6) i) i #t)
                   (((i 5)) (vector-ref (vector 4 5 6) i) i #t)
                   (((i 1.5)) (vector-ref (vector 4 5 6) i) i #t)
                   (((x 2.5) (y "a")) (number->string x) x)
                   (((m (make-vector '(2 2) 0)) (x 1)) (equal? m x) m))))
       ())

;; A constant key searched in a list variable: the cheaper searches give the
;; search's own answer, errors included, whatever the variable holds.
(check 'searches
       (lambda ()
         (faults `((((a '((a . 1) (b . 2)))) (assq 'b a) a #t)
                   (((a 5)) (assq 'b a) a #t)
                   (((a ())) (assq 'b a) a #t)
                   (((a '(1 (b . 2)))) (assq 'b a) a #t)
                   (((a '((a . 1) (b . 2)))) (assoc "b" a) a #t)
                   (((a '(("a" . 1) ("b" . 2)))) (assoc "b" a) a #t)
                   (((a '((a . 1) (b . 2)))) (assoc 'b a) a #t)
                   (((a '(1 2))) (assoc 'b a) a #t)
                   (((a '(1 2 x))) (member 'x a) a #t)
                   (((a '(1 "x" 2))) (member "x" a) a #t)
                   (((a '(1 (2) 3))) (member '(2) a) a #t)
                   (((a 3)) (member 'x a) a #t)
                   (((a '(1 2 x))) (memq 'x a) a #t)
                   (((a 'x)) (memq 'x a) a #t))))
       ())

;; set-car! and set-cdr! store once, and give the built-ins' errors.
(check 'pair-stores
       (lambda ()
         (faults `((((p (list 1 2)) (q 3)) (set-car! p q) p #t)
                   (((p (list 1 2)) (q 3)) (set-car! p 'a) p #t)
                   (((p (list 1 2)) (q 3)) (set-cdr! p (+ q 1)) p #t)
                   (((p (list 1 2)) (q 3)) (set-car! p (list q q)) p #t)
                   (((p '(1 2)) (q 3)) (set-car! p q) p #t)
                   (((p '(1 2)) (q 3)) (set-cdr! p (list q)) p #t)
                   (((p 5) (q 3)) (set-car! p q) p #t)
                   (((p (list 1 2)) (q ,big)) (set-car! p (+ q 1)) p #t)
                   (((p (list 1 2)) (q 1)) (begin (set-car! p q) p) p))))
       ())

(check 'three-objects
       (lambda ()
         (faults `((((a 1.5) (b 2) (c 3)) (* a b c) a #t)
                   (((a 1.5) (b 2) (c 'x)) (* a b c) a #t)
                   (((a 1.5) (b 'y) (c 'x)) (* a b c) a #t)
                   (((a 1.5) (b 2) (c 3)) (+ a b c) a #t)
                   (((a 1.5) (b 2) (c 3)) (list a b c) a #t)
                   (((a 1.5)) (list 1 2 'x) a #t)
                   (((a (list 1)) (b (list 2)) (c (list 3))) (append a b c) a #t)
                   (((a (list 1)) (b (list 2)) (c 3)) (append a b c) a #t)
                   (((a (list 1)) (b 2) (c (list 3))) (append a b c) a #t)
                   (((a (list 1)) (c 3)) (append (list c) (cdr a) (list 4 5)) a #t)
                   (((a (list 1)) (b (list 2))) (append a b '(z)) a #t)
                   (((a (list 1)) (b (list 2))) (append a '(z) b) a #t)
                   (((a (list 1)) (b (list 2))) (append a (cdr b) b) a #t)
                   (((a (list 1)) (b (list 2))) (append a (list 'q) (cdr b)) a #t)
                   (((a (vector 1)) (b (vector 2)) (c (vector 3))) (vector-append a b c) a #t)
                   (((a (vector 1)) (b (vector 2))) (vector-append a 'x b) a #t)
                   (((a 1.5) (b 2)) (* a (+ b 1.5) b) a #t)
                   (((l (list 1 2 3))) (+ (car l) (cadr l) (caddr l)) l #t)
                   (((l (list 1 'x 3))) (* (car l) (cadr l) (caddr l)) l #t))))
       ())

;; list of three constants: a fresh list every run.
(check 'fresh-lists
       (lambda ()
         (let ((f (lambda () (zv-optimize (list '(list 1 2 'x))))))
           (let ((a (f)) (b (f)))
             (or (not compiling) (and (equal? a '(1 2 x)) (equal? b a) (not (eq? a b)))))))
       #t)

(check 'char-position
       (lambda ()
         (faults `((((s "abcabc") (i 0)) (char-position #\b s (+ i 2)) s #t)
                   (((s "abcabc") (i 0)) (char-position #\b s (+ i 20)) s #t)
                   (((s "abcabc") (i 0)) (char-position #\b s (- i 2)) s #t)
                   (((s 5) (i 0)) (char-position #\b s (+ i 2)) s #t)
                   (((s "abcabc") (c #\a)) (char-position c s 0) s))))
       ())

(check 'two-index-implicit
       (lambda ()
         (faults `((((m (make-vector '(2 3) 1)) (i 1) (j 2)) (m i j) m #t)
                   (((m (make-vector '(2 3) 1)) (i 1) (j 3)) (m i j) m #t)
                   (((m (make-vector '(2 3) 1)) (i -1) (j 0)) (m i j) m #t)
                   (((m (make-vector '(2 3) 1)) (i 1) (j 2)) (m (- i 1) (+ j 0)) m #t)
                   (((m (make-vector '(2 3) 1)) (i 1) (j 2)) (m (+ i 1) j) m #t)
                   (((m (make-vector '(2 3) 1)) (i 1) (j 2.5)) (m i j) m)
                   (((m (make-vector 3 1)) (i 1) (j 2)) (m i j) m)
                   (((L (list (list 1 2) (list 3 4))) (i 1) (j 1)) (L i j) L #t)
                   (((L (list (list 1 2) (list 3 4))) (i 1) (j 2)) (L i j) L #t)
                   (((L (list (list 1 2) (list 3 4))) (i 2) (j 0)) (L i j) L #t)
                   (((L (list (list 1 2) (list 3 4))) (i 0) (j -1)) (L (+ i 1) j) L #t)
                   (((L (list (list 1 2) (vector 3 4))) (i 1) (j 1)) (L i j) L #t)
                   (((L (list (list 1 2) 5)) (i 1) (j 1)) (L i j) L #t)
                   (((s "abc") (i 1) (j 1)) (s i j) s))))
       ())

(check 'list-increment
       (lambda ()
         (faults `((((L (list 1 2 3)) (i 1)) (set! (L i) (+ (L i) 2)) L #t)
                   (((L (list 1 2.5 3)) (i 1)) (set! (L i) (+ (L i) 2)) L #t)
                   (((L (list 1 ,big 3)) (i 1)) (set! (L i) (+ (L i) 2)) L #t)
                   (((L (list 1 'a 3)) (i 1)) (set! (L i) (+ (L i) 2)) L #t)
                   (((L (list 1 2 3)) (i 3)) (set! (L i) (+ (L i) 2)) L #t)
                   (((L (list 1 2 3)) (i -1)) (set! (L i) (+ (L i) 2)) L #t)
                   (((L (immutable! (list 1 2 3))) (i 0)) (set! (L i) (+ (L i) 2)) L)
                   (((L (list 1 2 3)) (i 0)) (set! (L i) (+ 2 (L i))) L #t)
                   (((L (list 1 2 3)) (i 0) (+ -)) (set! (L i) (+ (L i) 2)) L))))
       ())

;; A value made first waits while a second child makes more cells than the
;; collector's temporaries hold: it must come through whole.
;; zv-optimize of e where it compiles, else e's value on the general path.
(define-macro (compiled e)
  `(let ((r (zv-optimize (list ',e)))) (if (eq? r #<undefined>) ,e r)))

(check 'waiting-values
       (lambda ()
         (let ((n (* 4 (*zv* 'gc-temps-size))) (x 1) (y 2))
           (let ((pp (compiled (cons (list x y) (length (make-list n (list x))))))
                 (ppp (compiled (append (list x y) (list y x) (make-list n x))))
                 (fs (compiled (cons (list x y) n))))
             (list pp (length ppp) (list-tail ppp (- (length ppp) 1)) (car ppp) (cadr ppp) fs))))
       (list (cons '(1 2) 1024) 1028 '(1) 1 2 '((1 2) . 1024)))

;; The calls in the bodies of map and for-each over closures.
(check 'objects-in-loops
       (lambda ()
         (let ((L (list (list 1 2) (list 3 4))) (m (make-vector '(2 2) 0)) (acc ()) (al '((a . 1) (b . 2))))
           (for-each (lambda (i) (set! acc (cons (L i 1) acc))) '(0 1))
           (list acc
                 (map (lambda (k) (assq k al)) '(a b c))
                 (map (lambda (x) (cons x (list x x))) '(1 2))
                 (map (lambda (x) (* x 2 x)) '(1 2.5))
                 (outcome (lambda () (map (lambda (x) (* x 2 x)) '(1 a))))
                 (outcome (lambda () (for-each (lambda (i) (m i 0)) '(0 1 2)))))))
       (list '(4 2) '((a . 1) (b . 2) #f) '((1 1 1) (2 2 2)) '(2 12.5)
             (list 'error 'wrong-type-arg "* first argument, a, is a symbol but should be a number")
             (list 'error 'out-of-range "vector-ref second argument, 2, is out of range (it is too large)")))

(finish)
