;; Substrings compared by string=? without a copy, and macro calls in
;; integer and float chains compiled as their expansions. Each compiled
;; outcome must be what eval gives for the expression in the same let,
;; errors included (#<undefined> where nothing compiles, and everywhere in a
;; build without the optimizer); the loops run three ways and must give the
;; general path's values, however the substrings they make are kept and
;; however the source strings change afterwards.

(load "lib/check.scm")

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

;; (compiled general) for expr in a let of bindings
(define (both bindings expr)
  (eval `(let ,bindings
           (list (outcome (lambda () (zv-optimize (list ',expr))))
                 (outcome (lambda () ,expr))))
        (rootlet)))

;; Each case is (bindings expr) or (bindings expr #t) for a case that must
;; compile; the faults are the cases whose compiled outcome differs from
;; eval's or that did not compile when they should.
(define (faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (want-chain (and compiling (pair? (cddr c)) (caddr c)))
               (r (both (car c) (cadr c)))
               (ok (if (eq? (car r) #<undefined>)
                       (not want-chain)
                       (and compiling (equal? (car r) (cadr r))))))
          (loop (cdr cases) (if ok bad (cons (list (car c) (cadr c) (car r) (cadr r)) bad)))))))

;; ---- substrings compared at once ----

;; every start and end around the string's bounds, as a variable and as a
;; constant or computed end: the value, or the general path's error
(check 'substring-bounds
       (lambda ()
         (faults
          (apply append
                 (map (lambda (i)
                        (map (lambda (e)
                               (list `((t "lo") (s "hello") (i ,i) (k 2)) `(string=? t (substring s i ,e)) #t))
                             '((+ i 2) (- i 1) (+ i k) 5 6 0 (+ i 9223372036854775807))))
                      '(-2 -1 0 1 3 4 5 6)))))
       ())

;; values of other types where the chain was compiled for strings and
;; integers: each is left to the general path
(check 'substring-other-types
       (lambda ()
         (faults
          (map (lambda (b) (list b '(string=? t (substring s i (+ j 2)))))
               '(((t "lo") (s "hello") (i 3) (j 3))
                 ((t 'lo) (s "hello") (i 3) (j 3))
                 ((t "lo") (s 'hello) (i 3) (j 3))
                 ((t "lo") (s "hello") (i 3.0) (j 3))
                 ((t "lo") (s "hello") (i 3) (j 3.0))
                 ((t "lo") (s "hello") (i 3) (j 1/2))
                 ((t (openlet (inlet 'string=? (lambda args 'method)))) (s "hello") (i 3) (j 3))
                 ((t "") (s "") (i 0) (j -2))))))
       ())

;; a string=? inside a counting loop, with lent substrings compared and
;; copied ones kept in between: the kept ones must hold their own bytes
;; after the source changes and after many more substrings were compared
(define (count-matches s t k)
  (let ((c 0) (n (- (string-length s) k)))
    (do ((i 0 (+ i 1))) ((> i n) c)
      (if (string=? t (substring s i (+ i k))) (set! c (+ c 1))))))

(define (kept-substrings s k)
  (let ((acc ()) (last #f) (n (- (string-length s) k)))
    (do ((i 0 (+ i 1))) ((> i n))
      (set! last (substring s i (+ i k)))
      (set! acc (cons (substring s i (+ i k)) acc))
      (if (string=? last (substring s i (+ i k))) (set! acc (cons i acc))))
    (list last acc)))

(check 'lent-in-loops
       (lambda ()
         (let* ((s (make-string 40 #\a)) (t (make-string 3 #\a)))
           (string-set! s 10 #\b)
           (string-set! s 30 #\b)
           (let ((kept (kept-substrings s 2))
                 (counts (list (count-matches s t 3) (count-matches s "ab" 2) (count-matches s s 40)
                               (count-matches s "" 0))))
             (gc)
             (fill! s #\z)
             (count-matches s "zz" 2)
             (gc)
             (list counts (car kept) (length (cadr kept)) (list-tail (cadr kept) 70) s))))
       (list (list 32 2 1 41) "aa" 78 '(3 "aa" 2 "aa" 1 "aa" 0 "aa") (make-string 40 #\z)))

;; the substring returned, stored in a vector and consed by a loop, then the
;; source mutated: no kept value shows the change
(define (substrings-kept s)
  (let ((v (make-vector 5 #f)) (l ()))
    (do ((i 0 (+ i 1))) ((= i 5))
      (vector-set! v i (substring s i (+ i 2)))
      (set! l (cons (substring s 0 (+ i 1)) l))
      (if (string=? (vector-ref v i) (substring s i (+ i 2))) (set! l (cons 'same l))))
    (string-set! s 0 #\X)
    (string-set! s 3 #\Y)
    (list v l (substring s 1 (+ 1 2)))))

(check 'substrings-kept
       (lambda () (substrings-kept (string-copy "abcdefg")))
       '(#("ab" "bc" "cd" "de" "ef") (same "abcde" same "abcd" same "abc" same "ab" same "a") "bc"))

;; an error inside the loop: the start, then the end out of range
(check 'lent-errors
       (lambda ()
         (list (outcome (lambda () (count-matches "abc" "b" -1)))
               (outcome (lambda () (let ((s "abc") (t "bc") (c 0))
                                     (do ((i 0 (+ i 1))) ((= i 3) c)
                                       (if (string=? t (substring s i (+ i 2))) (set! c (+ c 1)))))))))
       '((error out-of-range "substring third argument, -1, is out of range (it is less than the start position)")
         (error out-of-range "substring third argument, 4, is out of range (it is too large)")))

;; ---- macro calls in integer and float chains ----

(define-macro (inc1 a) `(+ ,a 1))
(define-macro (twice a) `(* 2 ,a))
(define-macro (sum . xs) `(+ ,@xs))
(define-macro (pair-of a b) (cons 'list (list a b)))
(define expansions 0)
(define-macro (counted a) (set! expansions (+ expansions 1)) `(+ ,a 1))

(check 'macro-outcomes
       (lambda ()
         (faults
          (append
           (map (lambda (b) (list b '(+ (inc1 i) (twice j)) (integer? (cadar b))))
                '(((i 5) (j 2)) ((i 9223372036854775807) (j 1)) ((i 1.5) (j 2)) ((i "a") (j 2)) ((i 1/2) (j 2))))
           (map (lambda (b) (list b '(* (inc1 x) (sum x 2.0 y)) (and (float? (cadar b)) (float? (cadadr b)))))
                '(((x 1.5) (y 2.0)) ((x 1.5) (y 2)) ((x 1.5) (y #\a)) ((x -1.5) (y -0.0))))
           '((((i 1)) (+ (sum i 2 3) 4) #t)
             (((i 1)) (+ (sum) i) #t)
             (((i 1)) (+ (inc1 i 2) 1))
             (((i 1)) (+ (inc1) 1))
             (((i 1)) (+ (counted i) 1))
             (((i 1)) (car (pair-of i 2)))))))
       ())

;; in loops: the values, a macro whose name is rebound part way through,
;; and one whose expansion has an effect (it runs at every evaluation, as on
;; the general path)
(define (macro-sums n)
  (let ((s 0) (f 0.0))
    (do ((i 0 (+ i 1))) ((= i n) (list s f))
      (set! s (+ s (inc1 (twice i))))
      (set! f (+ f (inc1 (* 0.5 i)))))))

(define (rebound-part-way)
  (let ((s 0))
    (do ((i 0 (+ i 1))) ((= i 4) s)
      (set! s (+ s (inc1 i)))
      (if (= i 1) (set! inc1 twice)))))

(define (counted-sum n)
  (let ((s 0))
    (do ((i 0 (+ i 1))) ((= i n) s)
      (set! s (+ s (counted i))))))

(check 'macro-loops
       (lambda ()
         (let* ((sums (macro-sums 10))
                (before expansions)
                (counted (counted-sum 5))
                (saved inc1)
                (rebound (rebound-part-way)))
           (set! inc1 saved)
           (list sums counted (- expansions before) rebound (macro-sums 3))))
       '((100 32.5) 15 5 13 (9 4.5)))

(finish)
