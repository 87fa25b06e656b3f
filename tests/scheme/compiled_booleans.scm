;; Boolean chains through zv-optimize: predicates, and/or, numeric
;; comparisons and comparisons of objects. Each expression's compiled
;; outcome must be what eval gives for it in the same let, errors (type and
;; message) included; #<undefined> where nothing compiles, and for every
;; expression in a build without the optimizer.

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

;; Each case is (bindings expr) or (bindings expr want-chain); the faults are
;; the cases whose compiled outcome differs from eval's, or that were
;; expected to compile and did not, as (bindings expr compiled general).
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

(define big 9223372036854775807)
(define small -9223372036854775808)

;; one value of every type, as the expressions that make it
(define every-type
  '(0 -3 1.5 -0.0 +nan.0 +inf.0 1/2 (complex 1 2) "str" #\a 'sym :key (list 1 2) () #t #f (vector 1) (int-vector 1)
      (float-vector 1.0) (byte-vector 1) (hash-table) (inlet 'a 1) car (lambda () 1) (make-iterator (list 1))
      (current-output-port) #<eof> #<unspecified> (openlet (inlet 'a 1))))

(define type-predicates
  '(integer? float? real? rational? number? complex? string? char? symbol? keyword? pair? null? list? proper-list?
    vector? int-vector? float-vector? byte-vector? hash-table? let? procedure? boolean? iterator? input-port?
    output-port? eof-object? sequence? macro? byte? constant? openlet? not))

;; predicates that want a number or a character: an error for anything else
(define checking-predicates
  '(zero? positive? negative? even? odd? nan? infinite? exact? inexact? char-alphabetic? char-numeric?
    char-whitespace? char-upper-case? char-lower-case? iterator-at-end?))

;; each predicate over a variable holding each value, and over the same
;; value computed by a child chain
(define (predicate-cases preds)
  (apply append
         (map (lambda (p)
                (apply append
                       (map (lambda (v)
                              (let ((want (not (and (pair? v) (eq? (car v) 'openlet)))))
                                (list (list `((v ,v)) `(,p v) want)
                                      (list `((l (list ,v))) `(,p (car l)) want))))
                            every-type)))
              preds)))

(check 'type-predicates (lambda () (faults (predicate-cases type-predicates))) ())
(check 'checking-predicates (lambda () (faults (predicate-cases checking-predicates))) ())

;; integer and float arguments, as variables and as children; zero of a
;; modulo by a constant; the signed zero, NaN and infinities
(check 'numeric-predicates
       (lambda ()
         (faults (append
                  (apply append
                         (map (lambda (i)
                                `((((i ,i)) (zero? (modulo i 3)) #t) (((i ,i)) (zero? (modulo i 1)) #t)
                                  (((i ,i)) (zero? (+ 1 (modulo i 3))) #t) (((i ,i)) (even? (+ i 1)) #t)
                                  (((i ,i)) (odd? i) #t) (((i ,i)) (negative? (- i 1)) #t) (((i ,i)) (positive? (abs i)) #t)))
                              (list -6 0 9 7 -7 big small)))
                  (apply append
                         (map (lambda (x)
                                `((((x ,x)) (positive? x) #t) (((x ,x)) (negative? x) #t) (((x ,x)) (zero? x) #t)
                                  (((x ,x)) (zero? (* x 2.0)) #t) (((x ,x)) (positive? (+ x 1.0)) #t)
                                  (((x ,x)) (nan? (+ x 1.0)) #t) (((x ,x)) (infinite? x) #t)))
                              (list -0.0 0.0 +nan.0 1e-300 -1e-300 +inf.0 -inf.0 1.5))))))
       ())

;; an iterator's end, also when the variable holds something else
(check 'iterator-at-end
       (lambda ()
         (let ((it (make-iterator (list 1))))
           (list (zv-optimize (list '(iterator-at-end? it)))
                 (begin (it) (it) (zv-optimize (list '(iterator-at-end? it))))
                 (let ((it (list 1))) (outcome (lambda () (zv-optimize (list '(iterator-at-end? it)))))))))
       (if compiling
           (list #f #t (outcome (lambda () (iterator-at-end? (list 1)))))
           (list #<undefined> #<undefined> #<undefined>)))

;; = < <= > >= of integers: a variable with the constants that have cells of
;; their own (0, 1, 2), other constants, another variable and children, at
;; the ends of the integer range, where a child's overflow goes to eval
(define integer-values (list -1 0 1 2 3 big small))

;; every (bindings expr want-chain) of ((cadr template) op) over each op and
;; each binding of a to values1 and b to values2, want-chain being the
;; template's car
(define (comparison-cases ops templates values1 values2)
  (apply append
         (map (lambda (op)
                (apply append
                       (map (lambda (t)
                              (apply append
                                     (map (lambda (a)
                                            (map (lambda (b) (list `((a ,a) (b ,b)) ((cadr t) op) (car t))) values2))
                                          values1)))
                            templates)))
              ops)))

(define numeric-ops '(= < <= > >=))

(check 'integer-shapes
       (lambda ()
         (faults (comparison-cases numeric-ops
                                   (list (list #t (lambda (op) `(,op a 0))) (list #t (lambda (op) `(,op a 1))) (list #t (lambda (op) `(,op a 2)))
                                         (list #t (lambda (op) `(,op a 3))) (list #t (lambda (op) `(,op a b))) (list #t (lambda (op) `(,op 0 a)))
                                         (list #t (lambda (op) `(,op a (+ b 1)))) (list #f (lambda (op) `(,op (+ a 1) b)))
                                         (list #t (lambda (op) `(,op (- a 1) 2))) (list #t (lambda (op) `(,op (+ a 1) (- b 1)))))
                                   integer-values (list 2 small))))
       ())

;; logbit?: the bit cell for 0 to 62, the function for the rest (an error
;; for a negative index), the object comparison for a child
(check 'logbit
       (lambda ()
         (faults (apply append
                        (map (lambda (i)
                               `((((i ,i)) (logbit? i 0) #t) (((i ,i)) (logbit? i 5) #t) (((i ,i)) (logbit? i 62) #t)
                                 (((i ,i)) (logbit? i 63) #t) (((i ,i)) (logbit? i 64) #t) (((i ,i)) (logbit? i -1) #t)
                                 (((i ,i) (k 3)) (logbit? i k) #t) (((i ,i) (k -2)) (logbit? i k) #t)
                                 (((i ,i)) (logbit? (+ i 1) 3) #t) (((i ,i)) (logbit? i 1.5) #t)))
                             (list -1 5 0 big small)))))
       ())

;; doubles: the signed zero, NaN and infinities in every shape
(define float-values (list 1.5 -0.0 0.0 +nan.0 +inf.0 -inf.0))
(check 'float-shapes
       (lambda ()
         (faults (comparison-cases numeric-ops
                                   (list (list #t (lambda (op) `(,op a 1.5))) (list #t (lambda (op) `(,op a 0.0))) (list #t (lambda (op) `(,op a b)))
                                         (list #t (lambda (op) `(,op 1.5 a))) (list #t (lambda (op) `(,op a (+ b 1.0))))
                                         (list #t (lambda (op) `(,op (* a 2.0) b))) (list #t (lambda (op) `(,op (+ a 0.5) 2.5)))
                                         (list #t (lambda (op) `(,op (* a 2.0) (+ b 0.5)))) (list #t (lambda (op) `(,op a 2)))
                                         (list #t (lambda (op) `(,op a 0))) (list #t (lambda (op) `(,op (+ a 1.0) 0))))
                                   float-values float-values)))
       ())

;; integers, ratios and big integers beside doubles
(check 'mixed-comparisons
       (lambda ()
         (faults (comparison-cases numeric-ops
                                   (list (list #t (lambda (op) `(,op a b))) (list #t (lambda (op) `(,op b a))) (list #f (lambda (op) `(,op (+ a 1) b)))
                                         (list #t (lambda (op) `(,op a 9007199254740993))) (list #t (lambda (op) `(,op b 9007199254740993)))
                                         (list #t (lambda (op) `(,op a 1/3))) (list #t (lambda (op) `(,op b 1/3))) (list #t (lambda (op) `(,op a 0)))
                                         (list #t (lambda (op) `(,op (car (list a)) 1))))
                                   (list 1/3 -1/3 9007199254740993 9007199254740992 big small 0 1)
                                   (list 0.3333333333333333 9007199254740992.0 9.223372036854776e18 -0.0 +nan.0 +inf.0))))
       ())

;; wrong types: the general path's error, type and message, from every shape
(check 'wrong-types
       (lambda ()
         (faults `((((s "a")) (< s 1) #t) (((s "a")) (< 1 s) #t) (((s "a") (i 1)) (< i s) #t) (((s "a") (i 1)) (< s i) #t)
                   (((s "a")) (= s 0) #t) (((s "a")) (= 0 s) #t) (((l (list "a"))) (= (car l) 0) #t)
                   (((l (list "a")) (i 1)) (< (car l) i) #t) (((l (list "a")) (i 1)) (>= (car l) i) #t)
                   (((l (list 'a)) (x 1.5)) (> (car l) x) #t) (((s "a") (x 1.5)) (<= x s) #t)
                   (((l (list 1+2i))) (= (car l) 1) #t) (((l (list 1+2i))) (< (car l) 1) #t)
                   (((s "a")) (logbit? s 1) #t) (((s "a") (i 1)) (logbit? i s) #t)
                   (((c #\a) (s "a")) (char<? c s) #t) (((c #\a) (s "a")) (char=? s c) #t) (((s "a")) (char=? s #\a) #t)
                   (((c #\a)) (string=? c "a") #t) (((s "a") (c #\a)) (string<? s c) #t)
                   (((l (list "a"))) (char=? (car l) #\a) #t) (((l (list 1))) (string-ci=? (car l) "a") #t)
                   (((x 1.5)) (char-alphabetic? x) #t) (((l (list 1))) (eq? (car l) (cadr l)) #t)
                   (((a 1) (b (list 1))) (equal? a (car b)) #t) (((a 1) (b 1)) (equal? a (car b)) #t)
                   (((a 1) (b (list 1 2))) (eqv? (cadr a) (cadr b)) #t))))
       ())

(define l1 (list 1 2 3))
(define l2 (list 2.0 (list 1 2)))

;; eq?, eqv?, equal? and equivalent? of variables, constants, children and
;; opened one-argument calls
(define object-values
  '(1 2 2.0 +nan.0 -0.0 0.0 1/2 "ab" #\a sym (list 1 2) (list 1 2.0) () (vector 1 2) #<unspecified>))
(check 'identity-and-equality
       (lambda ()
         (faults (comparison-cases '(eq? eqv? equal? equivalent?)
                                   (list (list #t (lambda (op) `(,op a b))) (list #f (lambda (op) `(,op a 'sym))) (list #t (lambda (op) `(,op a 2)))
                                         (list #t (lambda (op) `(,op a "ab"))) (list #t (lambda (op) `(,op a (car (list b)))))
                                         (list #t (lambda (op) `(,op (car (list a)) b))) (list #t (lambda (op) `(,op (list a) (list b))))
                                         (list #f (lambda (op) `(,op a (cdr (list a b))))) (list #t (lambda (op) `(,op (car l1) (car l2))))
                                         (list #t (lambda (op) `(,op (cadr l1) (cadr l2)))) (list #t (lambda (op) `(,op (cadr l1) (car l2))))
                                         (list #t (lambda (op) `(,op a (car l2)))))
                                   (map (lambda (v) (if (symbol? v) (list 'quote v) v)) object-values)
                                   (list 2 2.0 '(list 1 2) "ab" #<unspecified> +nan.0))))
       ())

;; characters and strings, case-sensitive and not: typed operands take the
;; unchecked comparisons behind a type test
(check 'chars-and-strings
       (lambda ()
         (append
          (faults (comparison-cases '(char=? char<? char<=? char>? char>=? char-ci=? char-ci<? char-ci<=? char-ci>? char-ci>=?)
                                    (list (list #t (lambda (op) `(,op a b))) (list #t (lambda (op) `(,op a #\b))) (list #t (lambda (op) `(,op #\B a)))
                                          (list #f (lambda (op) `(,op a (string-ref "aBc" 1))))
                                          (list #f (lambda (op) `(,op (string-ref "aBc" 0) b)))
                                          (list #f (lambda (op) `(,op (char-upcase a) (char-downcase b)))))
                                    '(#\a #\b #\B #\z) '(#\a #\B "b" 1)))
          (faults (comparison-cases '(string=? string<? string<=? string>? string>=? string-ci=? string-ci<? string-ci<=?
                                      string-ci>? string-ci>=?)
                                    (list (list #t (lambda (op) `(,op a b))) (list #t (lambda (op) `(,op a "ab"))) (list #t (lambda (op) `(,op "AB" a)))
                                          (list #f (lambda (op) `(,op a (string-append b)))) (list #t (lambda (op) `(,op (car (list a)) b)))
                                          (list #f (lambda (op) `(,op (string-append a) (substring b 0)))))
                                    '("ab" "AB" "abc" "") '("ab" "B" #\a)))))
       ())

;; and/or of zero to thirteen clauses; only the deciding clauses run
(define (upto n) (let loop ((k (- n 1)) (r ())) (if (< k 0) r (loop (- k 1) (cons k r)))))
(define (clauses n) (map (lambda (k) (if (even? k) `(< i ,(+ k 10)) `(pair? l))) (upto n)))
(check 'and-or
       (lambda ()
         (faults (apply append
                        (map (lambda (n)
                               `((((i 5) (l (list 1))) (and ,@(clauses n)) ,(< n 13))
                                 (((i 5) (l (list 1))) (or ,@(clauses n)) ,(< n 13))
                                 (((i 50) (l ())) (and ,@(clauses n)) ,(< n 13))
                                 (((i 50) (l ())) (or ,@(clauses n)) ,(< n 13))
                                 (((i 5) (l 1)) (and ,@(reverse (clauses n))) ,(< n 13))))
                             (upto 14)))))
       ())

(check 'and-or-nested
       (lambda ()
         (faults `((((i 0) (j 5)) (or (= i 0) (and (> j 1) (< j 9))) #t) (((i 1) (j 5)) (or (= i 0) (and (> j 1) (< j 9))) #t)
                   (((i 1) (j 9)) (or (= i 0) (and (> j 1) (< j 9))) #t) (((a #t) (b #f) (c #f)) (or a b c) #t)
                   (((a #f) (b #f) (c #f)) (or a b c) #t) (((a #t) (b #t)) (and a b) #t)
                   (((i 1) (c #\a)) (and (< i 0) (char=? c 1)) #t) (((i -1) (c #\a)) (and (< i 0) (char=? c 1)) #t)
                   (((i 1) (s "a")) (or (> i 0) (< s 1)) #t) (((i 1) (s "a")) (or (< i 0) (< s 1)) #t)
                   (((i 1) (v (vector 1))) (and (< i 2) (vector-ref v 0))) (((a #t) (b 0)) (and a b))
                   (((a #t) (b 0)) (or (not a) b)))))
       ())

;; values with methods, read from a variable or computed by a child: eval
;; calls the method
(define (with-methods . methods) (openlet (apply inlet methods)))
(check 'methods
       (lambda ()
         (faults `((((o (with-methods '< (lambda (a b) 'yes)))) (< o 1) #f)
                   (((l (list (with-methods '< (lambda (a b) 'yes))))) (< (car l) 1) #t)
                   (((l (list (with-methods '< (lambda (a b) 'yes)))) (i 2)) (< (car l) i) #t)
                   (((l (list (with-methods '< (lambda (a b) 'yes)))) (x 2.0)) (< (car l) x) #t)
                   (((l (list (with-methods 'zero? (lambda (a) 'yes))))) (zero? (car l)) #t)
                   (((l (list (with-methods 'even? (lambda (a) #f))))) (even? (car l)) #t)
                   (((l (list (with-methods 'equal? (lambda (a b) #t)))) (m (list 1))) (equal? (car l) (car m)) #t)
                   (((l (list (with-methods 'equal? (lambda (a b) #t)))) (a 1)) (equal? a (car l)) #t)
                   (((l (list (with-methods 'char=? (lambda (a b) #t))))) (char=? (car l) #\a) #t)
                   (((l (list (with-methods 'string<? (lambda (a b) #t)))) (s "a")) (string<? s (car l)) #t)
                   (((l (list (with-methods 'a 1))) (o 1)) (eq? (car l) o) #t))))
       ())

(finish)
