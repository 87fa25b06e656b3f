;; sort! on lists, strings, byte-vectors and vectors of every kind, with
;; built-in orders, C functions and closures as comparators; the argument
;; errors; non-strict and inconsistent comparators; comparators that raise
;; or escape mid-sort, which must leave the data as it was; and comparators
;; run by the evaluator loop: sorting inside them, deep nesting, and
;; continuations captured in them and re-entered.

(load "lib/check.scm")

(define (sorted? seq less?)
  (let ((l (if (string? seq) (string->list seq) (if (list? seq) seq (vector->list seq)))))
    (or (null? l) (null? (cdr l))
        (let loop ((a (car l)) (r (cdr l)))
          (or (null? r) (and (or (less? a (car r)) (not (less? (car r) a))) (loop (car r) (cdr r))))))))

(define (elements seq)
  (cond ((string? seq) (map char->integer (string->list seq)))
        ((list? seq) seq)
        (else (vector->list seq))))

;; the same multiset of numbers (or characters)
(define (same-elements? a b)
  (equal? (sort! (map (lambda (x) (if (char? x) (char->integer x) x)) (elements a)) <)
          (sort! (map (lambda (x) (if (char? x) (char->integer x) x)) (elements b)) <)))

;; ---- results by kind and order ----
(check 'sort-table
       (lambda ()
         (list (sort! (vector 3 1 2) >) (sort! (vector 3 1.5 2) <) (sort! (vector 2.5 -1.0 0.5) >)
               (sort! (vector #\c #\a #\b) char>?) (sort! (vector #\c #\a #\b) char<?)
               (sort! (string #\c #\a #\b) char<?) (sort! (string #\c #\a #\b) char>?)
               (sort! (vector "b" "c" "a") string<?) (sort! (vector "b" "c" "a") string>?)
               (sort! (int-vector 5 -2 9 1) <) (sort! (int-vector 5 -2 9 1) >)
               (sort! (float-vector 2.0 -1.5 3.0) >) (sort! (byte-vector 3 200 1) <) (sort! (byte-vector 3 200 1) >)
               (sort! (int-vector 4 1 3) (lambda (a b) (> a b))) (sort! (float-vector 4.0 1.0) (lambda (a b) (< a b)))
               (sort! (byte-vector 9 2 5) (lambda (a b) (< a b))) (sort! (string #\b #\c #\a) (lambda (a b) (char>? a b)))
               (sort! (vector '(3 . c) '(1 . a) '(2 . b)) (lambda (a b) (< (car a) (car b))))))
       (list #(3 2 1) #(1.5 2 3) #(2.5 0.5 -1.0) #(#\c #\b #\a) #(#\a #\b #\c) "abc" "cba" #("a" "b" "c") #("c" "b" "a")
             #i(-2 1 5 9) #i(9 5 1 -2) #r(3.0 2.0 -1.5) #u(1 3 200) #u(200 3 1) #i(4 3 1) #r(1.0 4.0) #u(2 5 9) "cba"
             #((1 . a) (2 . b) (3 . c))))

(check 'sort-list-same-object
       (lambda () (let* ((l (list 3 1 2)) (r (sort! l <))) (list (eq? l r) r)))
       '(#t (1 2 3)))
(check 'sort-short
       (lambda () (list (sort! () <) (sort! (list 1) <) (sort! (vector) <) (sort! (vector 7) >)
                        (sort! (int-vector) <) (sort! (float-vector 1.0) <)))
       (list () '(1) #() #(7) #i() #r(1.0)))
(check 'sort-views-and-shapes
       (lambda ()
         (let* ((v (vector 9 8 7 6 5 4)) (s (subvector v 1 5)) (m (make-int-vector '(2 2) 0)))
           (sort! s <)
           (vector-set! m 0 0 4) (vector-set! m 1 1 -1)
           (sort! m <)
           (list v s m (vector-dimensions m))))
       '(#(9 5 6 7 8 4) #(5 6 7 8) #i2d((-1 0) (0 4)) (2 2)))
(check 'sort-nan-permutation
       (lambda () (let ((v (sort! (float-vector 3.0 +nan.0 1.0) <)))
                    (list (length v) (= (v 0) 1.0) (= (v 1) 3.0) (nan? (v 2)))))
       '(3 #t #t #t))

;; ---- larger data through each mechanism ----
(define (pseudo-random-list n)
  (let loop ((i 0) (x 12345) (acc ()))
    (if (= i n) acc (loop (+ i 1) (modulo (+ (* x 1103515245) 12345) 2147483648) (cons (modulo x 1000) acc)))))
(define data (pseudo-random-list 300))
(check 'sort-large
       (lambda ()
         (map (lambda (seq less?) (let* ((orig (copy seq)) (r (sort! seq less?))) (and (sorted? r less?) (same-elements? r orig))))
              (list (apply vector data) (copy data) (apply vector data) (apply int-vector data)
                    (apply vector (map (lambda (x) (* x 1.5)) data)) (copy data) (apply vector (map (lambda (x) (* x 1/2)) data)))
              (list < > (lambda (a b) (< a b)) <= (lambda (a b) (>= a b)) >= <)))
       '(#t #t #t #t #t #t #t))

;; ---- non-strict and inconsistent comparators end with all elements ----
(check 'sort-non-strict
       (lambda ()
         (map (lambda (seq less?) (let ((orig (copy seq))) (let ((r (sort! seq less?))) (and (sorted? r less?) (same-elements? r orig)))))
              (list (vector 3 1 2 3 3 0 1) (list 2 2 2 2) (int-vector 5 5 1 5) (float-vector 1.0 1.0 0.5)
                    (string #\b #\a #\b #\a) (byte-vector 7 7 7 1) (vector 4 4 4 4 4))
              (list (lambda (a b) (<= a b)) <= (lambda (a b) (<= a b)) (lambda (a b) (>= a b))
                    (lambda (a b) (char<=? a b)) (lambda (a b) (<= a b)) (lambda (a b) #t))))
       '(#t #t #t #t #t #t #t))
(check 'sort-always-true-ends
       (lambda () (let ((v (apply vector data))) (sort! v (lambda (a b) #t)) (same-elements? v data)))
       #t)
(check 'sort-coin-flip-ends
       (lambda ()
         (let ((v (apply vector data)) (k 0))
           (sort! v (lambda (a b) (set! k (+ k 1)) (odd? (quotient k 3))))
           (same-elements? v data)))
       #t)

;; ---- a comparator that raises or escapes leaves the data as it was ----
(define (trigger? x) (if (char? x) (char=? x #\0) (zero? x)))
(define (raising-less a b)
  (if (or (trigger? a) (trigger? b)) (error 'comparison "refused") (< (if (char? a) (char->integer a) a) (if (char? b) (char->integer b) b))))
(define (unchanged-after-failure make-seq escape?)
  (let* ((seq (make-seq)) (orig (copy seq)))
    (if escape?
        (call-with-exit
         (lambda (k) (sort! seq (lambda (a b) (if (or (trigger? a) (trigger? b)) (k #f) (raising-less a b))))))
        (catch #t (lambda () (sort! seq raising-less)) (lambda args #f)))
    (equal? seq orig)))
(define makers
  (list (lambda () (vector 9 8 7 6 5 4 3 2 1 0 11 10)) (lambda () (list 9 8 7 6 5 0 4 3 2 1))
        (lambda () (int-vector 9 8 7 0 6 5)) (lambda () (float-vector 9.0 8.0 0.0 6.0)) (lambda () (byte-vector 9 8 0 7 6))
        (lambda () (string #\9 #\8 #\0 #\7))))
(check 'sort-error-keeps-elements (lambda () (map (lambda (m) (unchanged-after-failure m #f)) makers)) '(#t #t #t #t #t #t))
(check 'sort-escape-keeps-elements (lambda () (map (lambda (m) (unchanged-after-failure m #t)) makers)) '(#t #t #t #t #t #t))
(check 'sort-builtin-error-keeps-elements
       (lambda () (let ((v (vector 3 'a 1 2)))
                    (list (error-type (lambda () (sort! v <))) v (error-type (lambda () (sort! (list 1 "x" 2) char<?))))))
       '(wrong-type-arg #(3 a 1 2) wrong-type-arg))
(check 'sort-nested
       (lambda () (let ((v (vector 3 1 2)))
                    (sort! v (lambda (a b) (sort! (vector b a) <) (< a b)))))
       #(1 2 3))

;; ---- comparisons the evaluator loop applies ----
(check 'sort-loop-comparators
       (lambda ()
         (let* ((seen ())
                (keeper (lambda args (set! seen (cons (list args (apply < args)) seen)) (apply < args)))
                (r (list (sort! (list 3 1 2) (lambda (a b) (if (> a b) 1 #f)))   ; any true value counts
                         (sort! (vector 2 3 1) keeper)                          ; a rest parameter keeps its list
                         (sort! (string #\b #\C #\a) char-ci<?)                 ; a C function with no typed order
                         (sort! (vector "b" "C" "a") string-ci<?)
                         (sort! (list 5 4 3 2 1 0) (lambda (a b) (let ((x (* a 2))) (< x (* b 2))))))))
           (list r (let loop ((s seen)) (or (null? s) (and (eq? (apply < (caar s)) (cadar s)) (= (length (caar s)) 2) (loop (cdr s))))))))
       '(((3 2 1) #(1 2 3) "abC" #("a" "b" "C") (0 1 2 3 4 5)) #t))

(check 'sort-loop-same-object
       (lambda ()
         (map (lambda (seq) (eq? seq (sort! seq (lambda (a b) (char<? (if (char? a) a (integer->char a)) (if (char? b) b (integer->char b)))))))
              (list (list 66 65) (vector 66 65) (int-vector 66 65) (byte-vector 66 65) (string #\B #\A))))
       '(#t #t #t #t #t))

;; sizes 2 to 12 with strict, non-strict and constant answers: the sift-step
;; limit of safety 1 never stops a sort that ends
(check 'sort-safety-limit-quiet
       (lambda ()
         (let ((old (*zv* 'safety)))
           (dynamic-wind
            (lambda () (set! (*zv* 'safety) 1))
            (lambda ()
              (let loop ((n 2) (ok #t))
                (if (> n 12) ok
                    (let ((l (reverse (pseudo-random-list n))))
                      (loop (+ n 1)
                            (and ok
                                 (sorted? (sort! (copy l) (lambda (a b) (< a b))) <)
                                 (sorted? (sort! (apply vector l) (lambda (a b) (<= a b))) <=)
                                 (same-elements? (sort! (copy l) (lambda (a b) #t)) l)))))))
            (lambda () (set! (*zv* 'safety) old)))))
       #t)

(check 'sort-closure-inside-closure
       (lambda ()
         (let ((v (vector 5 3 9 1 7 2)))
           (sort! v (lambda (a b) (equal? (sort! (list b a) (lambda (x y) (< x y))) (list a b))))))
       #(1 2 3 5 7 9))

;; nesting without end grows the evaluator's stack until max-stack-size
;; stops it (here: when the stack would have to grow)
(define (endless-less a b) (sort! (vector 3 2 1) endless-less) (< a b))
(check 'sort-runaway-nesting
       (lambda ()
         (let ((old (*zv* 'max-stack-size)))
           (dynamic-wind
            (lambda () (set! (*zv* 'max-stack-size) (*zv* 'stack-size)))
            (lambda () (list (error-type (lambda () (sort! (vector 3 2 1) endless-less)))
                             (sort! (vector 3 2 1) (lambda (a b) (< a b)))))
            (lambda () (set! (*zv* 'max-stack-size) old)))))
       '(stack-too-big #(1 2 3)))

;; every level sorts inside the comparison of the level above: with a nested
;; evaluation per comparison this would need thousands of C stack frames
(define (sort-at-depth d)
  (if (= d 0)
      'bottom
      (let ((r #f))
        (sort! (list 2 1) (lambda (a b) (if (not r) (set! r (sort-at-depth (- d 1)))) (< a b)))
        r)))
(check 'sort-inside-comparisons-5000-deep (lambda () (sort-at-depth 5000)) 'bottom)

(check 'sort-comparison-errors
       (lambda ()
         (list (error-message (lambda () (sort! (list 1 2 3) (lambda (a b) (error 'no-order "refused ~A" 'here)))))
               (error-type (lambda () (sort! (vector 1 2) (lambda (a b) (car a)))))
               (error-type (lambda () (sort! (vector 1 'x 2) (lambda (a b) (< a b)))))
               (let ((l (list 3 2 1)))
                 (immutable! (cddr l))
                 (list (error-type (lambda () (sort! l (lambda (a b) (< a b))))) l))))
       '((no-order "refused here") wrong-type-arg wrong-type-arg (immutable-error (3 2 1))))

;; ---- continuations captured in a comparison ----

;; every comparison escapes out of sort! and is resumed later with its answer:
;; the sort carries on where it was and ends sorted
(define (paused-sort seq less)
  (let ((pending #f) (pauses 0))
    (let ((r (call/cc (lambda (out)
                        (sort! seq (lambda (a b) (call/cc (lambda (c) (set! pending (list c (less a b))) (out 'paused)))))
                        'done))))
      (if (eq? r 'paused)
          (begin (set! pauses (+ pauses 1)) ((car pending) (cadr pending)))
          (list (> pauses 0) seq)))))
(check 'sort-paused-and-resumed
       (lambda ()
         (list (paused-sort (list 5 2 8 1 9 3 7) <) (paused-sort (vector 4 1 3 2) >) (paused-sort (int-vector 3 1 2) <)
               (paused-sort (float-vector 2.5 0.5 1.5) <) (paused-sort (byte-vector 9 7 8) <)
               (paused-sort (string #\c #\a #\b) char<?)))
       '((#t (1 2 3 5 7 8 9)) (#t #(4 3 2 1)) (#t #i(1 2 3)) (#t #r(0.5 1.5 2.5)) (#t #u(7 8 9)) (#t "abc")))

;; a comparison's continuation re-entered after sort! returned: the sort
;; resumes from its finished state, writes its elements back and returns
;; again; nothing is lost or duplicated
(define (as-number x) (if (char? x) (char->integer x) x))
(define (reentered-after-return make-seq answers)
  (let* ((seq (make-seq)) (orig (copy seq)) (k #f) (returns 0) (ok #t)
         (less (lambda (a b) (< (as-number a) (as-number b)))))
    (let ((r (sort! seq (lambda (a b) (if k (less a b) (call/cc (lambda (c) (set! k c) (less a b))))))))
      (set! returns (+ returns 1))
      (set! ok (and ok (eq? r seq) (same-elements? seq orig)))
      (if (< returns (length answers)) (k (list-ref answers returns)))
      (list returns ok))))
(define reentry-makers
  (list (lambda () (list 2 1)) (lambda () (list 9 8 7 6 5 0 4 3 2 1)) (lambda () (vector 9 8 7 6 5 4 3 2 1 0 11 10))
        (lambda () (int-vector 9 8 7 0 6 5)) (lambda () (float-vector 9.0 8.0 0.0 6.0)) (lambda () (byte-vector 9 8 0 7 6))
        (lambda () (string #\9 #\8 #\0 #\7))))
(check 'sort-reentered-after-return
       (lambda () (map (lambda (m) (reentered-after-return m '(x #t #f #t 1 #t))) reentry-makers))
       (make-list 7 '(6 #t)))

;; the end step refuses a sequence made immutable before the re-entry
(check 'sort-reentered-into-immutable
       (lambda ()
         (map (lambda (make-seq)
                (let* ((seq (make-seq)) (k #f) (n 0)
                       (r (catch #t
                            (lambda ()
                              (sort! seq (lambda (a b)
                                           (let ((a (as-number a)) (b (as-number b)))
                                             (if k (< a b) (call/cc (lambda (c) (set! k c) (< a b)))))))
                              'sorted)
                            (lambda (type info) type))))
                  (set! n (+ n 1))
                  (if (= n 1) (begin (immutable! seq) (k #t)))
                  (list n r (elements seq))))
              (list (lambda () (list 3 1 2)) (lambda () (vector 3 1 2)) (lambda () (int-vector 3 1 2)) (lambda () (string #\3 #\1 #\2)))))
       '((2 immutable-error (1 2 3)) (2 immutable-error (1 2 3)) (2 immutable-error (1 2 3)) (2 immutable-error (49 50 51))))

;; 10^5 elements by a closure, sorted once (about 3.4 million comparisons
;; applied by the loop). Stress builds collect every heap-size/512
;; allocations: a larger heap keeps them affordable there.
(set! (*zv* 'heap-size) 1000000)
(define unsorted-100000
  (let ((v (make-vector 100000)))
    (do ((i 0 (+ i 1))) ((= i 100000) v) (vector-set! v i (modulo (* i 7919) 100003)))))
(define sorted-100000 (sort! (copy unsorted-100000) (lambda (a b) (< a b))))
(check 'sort-100000-by-closure
       (lambda () (list (length sorted-100000) (equal? sorted-100000 (sort! (copy unsorted-100000) <))))
       '(100000 #t))

;; ---- argument errors ----
(check 'sort-errors
       (lambda ()
         (map error-type
              (list (lambda () (sort! () 1)) (lambda () (sort! () car)) (lambda () (sort! 5 <)) (lambda () (sort! (vector 1 2) 1))
                    (lambda () (sort! (vector 1 2) car)) (lambda () (sort! (vector 2 1) +)) (lambda () (sort! '(3 1 . 2) <))
                    (lambda () (sort! (hash-table 'a 1) <)) (lambda () (sort! (immutable! (vector 2 1)) <))
                    (lambda () (sort! (list 2 1) (lambda (a) #t))))))
       '(wrong-type-arg wrong-type-arg immutable-error wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg
         wrong-type-arg immutable-error wrong-type-arg))
(check 'sort-error-texts
       (lambda ()
         (map error-text
              (list (lambda () (sort! () 1)) (lambda () (sort! '(3 1 . 2) <)) (lambda () (sort! (vector 2 1) +))
                    (lambda () (sort! (vector 1 2) 1)))))
       '("sort! second argument, 1, is an integer but should be a procedure"
         "sort! first argument should be a proper list: (3 1 . 2)"
         "sort! second argument, +, is a c-function but should be sort! function should return a boolean"
         "sort! second argument, 1, is an integer but should be a normal procedure"))
(check 'sort-immutable-pair-changes-nothing
       (lambda ()
         (let ((l (list 3 2 1)))
           (immutable! (cddr l))
           (list (error-type (lambda () (sort! l <))) l)))
       '(immutable-error (3 2 1)))

(finish)
