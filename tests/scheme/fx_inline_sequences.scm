;; Built-ins done inline on variables and constants: eq?, memq, assq and
;; char=?; vector-ref, string-ref, hash-table-ref, length and the length
;; tests, iterate; floor of sqrt, random, real-part and imag-part. Each runs
;; as an argument of a call, in a function body and at top level, over one
;; set of operands, and must give what the built-in itself gives when
;; applied (the oracle below): value, error type and message alike.

(load "lib/check.scm")

(for-each immutable!
          '(car caar cons list not eq? memq assq char=? vector-ref string-ref hash-table-ref length < = iterate
            floor sqrt random + real-part imag-part))

;; the value of expr or the error it raises, as (type message); expr is
;; an argument among others, where its own inline evaluator computes it
(define-expansion (outcome expr)
  `(catch #t (lambda () (car (list ,expr 1 2 3))) (lambda (type info) (list type (apply format #f info)))))

;; the general path's answer: the built-ins applied
(define (general thunk)
  (catch #t thunk (lambda (type info) (list type (apply format #f info)))))
(define (applied f . args) (general (lambda () (apply f args))))

;; ---- the probes, classified before any let binds a built-in's name ----

(define (identity-of x y)
  (list (outcome (eq? x y)) (outcome (eq? x 'a)) (outcome (eq? x 8191)) (outcome (not (eq? x y)))
        (outcome (not (eq? x 'a))) (outcome (eq? (car y) 'a)) (outcome (eq? (caar y) 'a))
        (outcome (not (eq? (car y) 'a))) (outcome (memq x y)) (outcome (memq x '(a b))) (outcome (memq x '(a b c)))
        (outcome (memq x '(1 a b 3 c))) (outcome (assq x y)) (outcome (char=? x #\a))))

(define (general-identity x y)
  (list (applied eq? x y) (applied eq? x 'a) (applied eq? x 8191) (applied (lambda () (not (eq? x y))))
        (applied (lambda () (not (eq? x 'a)))) (general (lambda () (eq? (apply car (list y)) 'a)))
        (general (lambda () (eq? (apply caar (list y)) 'a))) (general (lambda () (not (eq? (apply car (list y)) 'a))))
        (applied memq x y) (applied memq x '(a b)) (applied memq x '(a b c)) (applied memq x '(1 a b 3 c))
        (applied assq x y) (applied char=? x #\a)))

(define (access-of v0 i0)
  (let ((v v0) (i i0))
   (list (outcome (vector-ref v i)) (outcome (string-ref v i)) (outcome (hash-table-ref v i))
        (outcome (hash-table-ref v (car i))))))

(define (general-access v i)
  (list (applied vector-ref v i) (applied string-ref v i) (applied hash-table-ref v i)
        (general (lambda () (hash-table-ref v (apply car (list i)))))))

(define (length-of x0)
  (let ((x x0))
   (list (outcome (length x)) (outcome (< (length x) 3)) (outcome (= (length x) 2)) (outcome (= (length x) 8)))))

(define (general-length x)
  (list (applied length x) (general (lambda () (apply < (list (apply length (list x)) 3))))
        (general (lambda () (apply = (list (apply length (list x)) 2))))
        (general (lambda () (apply = (list (apply length (list x)) 8))))))

;; iterate changes an iterator: each way is given a fresh one
(define (iterate-of x) (list (outcome (iterate x)) (outcome (iterate x)) (outcome (iterate x))))

;; as text, so that a NaN compares equal to itself
(define (numeric-of x)
  (object->string (list (outcome (floor (sqrt x))) (outcome (real-part x)) (outcome (imag-part x)))))

(define (general-numeric x)
  (object->string (list (general (lambda () (apply floor (list (apply sqrt (list x)))))) (applied real-part x)
                        (applied imag-part x))))

(for-each (lambda (f) (f '((a) b) '((a) b))) (list identity-of access-of))
(length-of '(1 2))
(iterate-of (make-iterator '(1)))
(numeric-of 17)

;; ---- the documented answers, spelled out ----

(check 'identity-answers
       (lambda ()
         (let ((s 'a) (u #<unspecified>) (v (if #f #f)) (p "ab") (q (string #\a #\b)) (k 'b) (z 'z) (c #\a) (d #\b)
               (n 5))
           (list (outcome (eq? s s)) (outcome (eq? p q)) (outcome (eq? u v)) (outcome (memq k '(a b)))
                 (outcome (memq z '(a b))) (outcome (memq k '(a b c))) (outcome (assq k '((a . 1) 2 (b . 3))))
                 (outcome (char=? c #\a)) (outcome (char=? d #\a)) (outcome (char=? n #\a)) (outcome (memq s n))
                 (outcome (not (eq? s 'a))))))
       '(#t #f #t (b) #f (b c) (b . 3) #t #f
         (wrong-type-arg "char=? first argument, 5, is an integer but should be a character")
         (wrong-type-arg "memq second argument, 5, is an integer but should be a list") #f))

;; a quoted list that the program changes: memq's answer for what it became
(define (member-of-changed x) (list (memq x '(a b)) (memq x '(c d e))))
(check 'changed-quoted-list
       (lambda ()
         (let ((first (member-of-changed 'q)))
           (set-cdr! (cdr (procedure-source member-of-changed)) '())
           (list first (member-of-changed 'a))))
       '((#f #f) ((a b) #f)))

(define circular-iterator (make-iterator (let ((p (list 1 2))) (set-cdr! (cdr p) p) p)))
(check 'length-answers
       (lambda ()
         (let ((a '(1 2)) (c (let ((p (list 1 2))) (set-cdr! (cdr p) p) p)) (d '(1 2 . 3)) (s "abc") (h (make-hash-table 8))
               (n 5) (e '()) (v (float-vector 1.0 2.0)) (l (inlet 'x 1 'y 2)) (o (open-input-string "ab"))
               (i circular-iterator))
           (list (outcome (< (length a) 3)) (outcome (< (length c) 3)) (outcome (< (length d) 3)) (outcome (< (length s) 3))
                 (outcome (= (length h) 8)) (outcome (< (length n) 3)) (outcome (= (length e) 0)) (outcome (= (length v) 2))
                 (outcome (= (length l) 2)) (outcome (= (length o) 2)) (outcome (< (length i) 5)) (outcome (= (length n) 3)))))
       (list #t #f #t #f (= (length (make-hash-table 8)) 8)
             '(wrong-type-arg "< first argument, #f, is boolean but should be a real") #t #t #t #t #f
             '(wrong-type-arg "= first argument, #f, is boolean but should be a number")))

;; the key's car is taken (or its error raised) before the table is looked at
(define table-of-keys (let ((h (make-hash-table))) (hash-table-set! h 'k 'found) h))
(check 'hash-table-ref-of-car
       (lambda ()
         (let ((h table-of-keys) (v (vector 1)) (p '(k)) (q '(z)) (e '()))
           (list (outcome (hash-table-ref h (car p))) (outcome (hash-table-ref h (car q))) (outcome (hash-table-ref v (car e)))
                 (outcome (hash-table-ref v (car p))))))
       '(found #f (wrong-type-arg "car argument, (), is nil but should be a pair")
         (wrong-type-arg "hash-table-ref first argument, #(1), is a vector but should be a hash-table")))

(check 'floor-of-root-answers
       (lambda ()
         (let ((a 17) (b 16.0) (c 0) (d (expt 2.0 120)) (e 9223372030926249001) (f 9007199254740993))
           (list (outcome (floor (sqrt a))) (outcome (floor (sqrt b))) (outcome (floor (sqrt c)))
                 (outcome (floor (sqrt d))) (outcome (floor (sqrt e))) (outcome (floor (sqrt f))))))
       '(4 4 0 (out-of-range "floor argument, 1152921504606847000.0, is out of range (it is too large)") 3037000499
         94906265))

;; integer results up to 8191 are the shared cells, larger ones new cells
(check 'shared-small-integers
       (lambda ()
         (let ((s (make-string 8191)) (t (make-vector 8192)) (u (* 8192 8192)))
           (let ((r (list (length s) (length t) (floor (sqrt u)) (random 1))))
             (list (eq? (car r) 8191) (eq? (cadr r) 8192) (= (cadr r) 8192) (eq? (caddr r) 8192) (eq? (cadddr r) 0)))))
       '(#t #f #t #f #t))

;; the default random state drawn as random itself draws it
(check 'random-draws
       (lambda ()
         (set! (*zv* 'default-random-state) (random-state 0 1))
         (let ((a (list (random 100) (random 1) (random 0) (random -10) (+ 5 (random 10)) (random 1000000)
                        (+ 9223372036854775807 (random 100)) (random 100))))
           (list a (random-state->list (*zv* 'default-random-state)))))
       (let* ((s (random-state 0 1))
              (a (list (random 100 s) (random 1 s) (random 0 s) (random -10 s) (+ 5 (random 10 s)) (random 1000000 s)
                       (+ 9223372036854775807 (random 100 s)) (random 100 s))))
         (list a (random-state->list s))))

;; an iterator's next values, then the iterate method or error of anything else
(check 'iterate-answers
       (lambda ()
         (list (iterate-of (make-iterator '(x y))) (iterate-of (make-iterator (vector 1))) (iterate-of 5)))
       '((x y #<eof>) (1 #<eof> #<eof>)
         ((wrong-type-arg "iterate argument, 5, is an integer but should be an iterator")
          (wrong-type-arg "iterate argument, 5, is an integer but should be an iterator")
          (wrong-type-arg "iterate argument, 5, is an integer but should be an iterator"))))

;; ---- over the operands, open lets among them ----

(define circular (let ((p (list 1 2))) (set-cdr! (cdr p) p) p))
(define table (let ((h (make-hash-table 8))) (hash-table-set! h 'a 1) (hash-table-set! h 1 'one) h))
(define answering
  (openlet (inlet 'memq (lambda (x y) 'memq-method) 'assq (lambda (x y) 'assq-method)
                  'car (lambda (x) '(a)) 'caar (lambda (x) 'a) 'char=? (lambda (x y) 'char-method)
                  'vector-ref (lambda (v i) 'vref-method) 'string-ref (lambda (v i) 'sref-method)
                  'hash-table-ref (lambda (v i) 'href-method) 'iterate (lambda (x) 'iterate-method)
                  'real-part (lambda (x) 'real-method) 'imag-part (lambda (x) 'imag-method)
                  'sqrt (lambda (x) 16) 'length (lambda (x) 2))))
(define silent (openlet (inlet 'size 1)))

(define operands
  (list '() #f 0 -1 2 3 8191 8192 9223372036854775807 -9223372036854775808 1/2 -0.0 +nan.0 +inf.0 -inf.0 1.0 16.0
        1e40 1+2i 'a 'b :key "str" "" #\a #\b (vector 'a 'b 'c) (float-vector 1.0 2.0) (int-vector 1 2)
        (byte-vector 1 2) table #<unspecified> #<eof> circular '(a) '(1 . 2) '((a) b) '((a . 1) 2 (b . 3)) '(1 2)
        (make-iterator '(x y)) (make-iterator circular) (inlet 'x 1) (open-input-string "abc") answering silent))

(for-each
 (lambda (x)
   (for-each
    (lambda (y)
      (check (list 'identity x y) (lambda () (identity-of x y)) (general-identity x y)))
    (list '(a b) '((a . 1) 2 (b . 3)) '() 5 circular answering)))
 operands)

(for-each
 (lambda (v)
   (for-each
    (lambda (i)
      (check (list 'access v i) (lambda () (access-of v i)) (general-access v i)))
    (list 0 2 3 -1 1.0 8192 'a '(1) '() answering)))
 (list (vector 'a 'b 'c) (float-vector 1.0 2.0 3.0) "abc" table 5 answering silent))

(for-each
 (lambda (x)
   (check (list 'length x) (lambda () (length-of x)) (general-length x))
   (unless (iterator? x)
     (check (list 'iterate x) (lambda () (iterate-of x)) (let ((g (applied iterate x))) (list g g g))))
   (check (list 'numeric x) (lambda () (numeric-of x)) (general-numeric x)))
 operands)

(finish)
