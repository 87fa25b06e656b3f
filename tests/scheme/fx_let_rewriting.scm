;; Variables read where their let is known: a function's parameters, the
;; variables of a let and of the let around it. Reads of the let's first
;; slots, of global slots and of outer lets must give what a search gives,
;; errors included, whatever the values' types and however the lets nest.

(load "lib/check.scm")

(define g-num 10)
(define g-list '(a b c))

;; ---- parameters read directly ----
;; Each function computes on its parameters what the -want macro computes
;; on constants.

(define (p1 x) (list (+ x 1) (- x 1) (* x 2.5) (< x 2) (<= x 3) (> x 0) (>= x 0) (= x 0) (car (list x))))
(define-macro (p1-want c) `(list (+ ,c 1) (- ,c 1) (* ,c 2.5) (< ,c 2) (<= ,c 3) (> ,c 0) (>= ,c 0) (= ,c 0) ,c))
(check 'first-parameter
       (lambda () (map p1 (list 0 2 -5 1.5 1/2 4611686018427387904 9223372036854775807 -9223372036854775808 -0.0)))
       (list (p1-want 0) (p1-want 2) (p1-want -5) (p1-want 1.5) (p1-want 1/2) (p1-want 4611686018427387904)
             (p1-want 9223372036854775807) (p1-want -9223372036854775808) (p1-want -0.0)))
(define (cplx x) (list (+ x 1) (* x 2) (= x 0) (car (list x))))
(check 'complex-parameter (lambda () (cplx 1+2i)) (list 2+2i 2+4i #f 1+2i))

(define (p2 y x) (list (+ x 1) (- x 1) (< x 2) (= x 0) (+ y x) (* y x) (< y x) (= y x) (> y x) (<= y x) (>= y x)))
(define-macro (p2-want a b)
  `(list (+ ,b 1) (- ,b 1) (< ,b 2) (= ,b 0) (+ ,a ,b) (* ,a ,b) (< ,a ,b) (= ,a ,b) (> ,a ,b) (<= ,a ,b) (>= ,a ,b)))
(check 'second-parameter
       (lambda () (list (p2 1 2) (p2 2.5 0) (p2 1/3 1/3) (p2 9223372036854775807 1) (p2 -1.5 2.0) (p2 2 2)
                        (p2 4611686018427387904 4) (p2 -0.0 0)))
       (list (p2-want 1 2) (p2-want 2.5 0) (p2-want 1/3 1/3) (p2-want 9223372036854775807 1) (p2-want -1.5 2.0)
             (p2-want 2 2) (p2-want 4611686018427387904 4) (p2-want -0.0 0)))

(define (p3 z y x) (list (+ x 1) (- x 1) (= x 0) (+ y z) (< z x) (list x y z) (vector-ref (vector x y z) 1)))
(check 'third-parameter
       (lambda () (list (p3 1 2 3) (p3 1.5 -1 0)))
       (list (list 4 2 #f 3 #t '(3 2 1) 2) (list 1 -1 #t 0.5 #f '(0 -1 1.5) -1)))

;; wrong types raise what the general path raises, argument position included
(check 'first-parameter-wrong-type
       (lambda () (list (error-message (lambda () (p1 'a))) (error-message (lambda () (p2 1 "s")))
                        (error-message (lambda () (p2 'b 1))) (error-message (lambda () (p3 #\c 1 2)))
                        (error-message (lambda () (p1 1+2i)))))
       (list (error-message (lambda () (+ 'a 1))) (error-message (lambda () (+ "s" 1)))
             (error-message (lambda () (+ 'b 1))) (error-message (lambda () (+ 1 #\c)))
             (error-message (lambda () (< 1+2i 2)))))

;; list accessors and predicates on parameters
(define (acc1 x) (list (pair? x) (null? x) (symbol? x) (string? x) (vector? x) (integer? x) (not x)))
(define (acc2 y x) (list (car x) (cdr x) (cadr x) (cddr x) (length x) (pair? y)))
(define (acc3 z y x) (list (cdr x) (null? x) (pair? x) (car z)))
(check 'accessors-and-predicates
       (lambda () (list (acc1 '(1)) (acc1 'a) (acc1 3) (acc1 #f) (acc2 '() '(1 2 3)) (acc3 '(z) 0 '(q))))
       '((#t #f #f #f #f #f #f) (#f #f #t #f #f #f #f) (#f #f #f #f #f #t #f) (#f #f #f #f #f #f #t)
         (1 (2 3) 2 (3) 3 #f) (() #f #t z)))
(check 'accessor-errors
       (lambda () (list (error-message (lambda () (acc2 '() 5))) (error-message (lambda () (acc3 '() 0 '(1))))))
       (list (error-message (lambda () (car 5))) (error-message (lambda () (car '())))))

;; ---- globals and outer variables ----

(define (reads-globals x) (list (= x g-num) (car g-list) (+ x g-num)))
(check 'global-reads (lambda () (list (reads-globals 10) (reads-globals 3))) '((#t a 20) (#f a 13)))

;; a global rebound after the function was made is read at its new value
(define g-later 1)
(define (reads-later x) (+ x g-later))
(check 'global-set-later (lambda () (let ((a (reads-later 1))) (set! g-later 5) (let ((b (reads-later 1))) (set! g-later 1) (list a b)))) '(2 6))

;; a global name that is a parameter elsewhere
(define (shadows-car car) (list car (+ car 1)))
(check 'parameter-named-like-a-global (lambda () (list (shadows-car 1) (car '(x)))) '((1 2) x))

;; ---- lets of one, several and many variables; lets inside lets ----

(define (one-let x)
  (let ((y (* x 2)))
    (list (+ y 1) (- y 1) (< y 2) (car (list y x)) (+ x y) (= y x))))
(check 'one-variable-let (lambda () (list (one-let 1) (one-let 0.5) (one-let 0))) '((3 1 #f 2 3 #f) (2.0 0.0 #t 1.0 1.5 #f) (1 -1 #t 0 0 #t)))

(define (many-let a)
  (let ((b 1) (c 2) (d 3) (e 4))
    (list (+ a 1) (+ b 1) (+ c 1) (+ d 1) (+ e 1) (< e d) (= a e) (list a b c d e) (car (list e)))))
(check 'let-of-four-variables (lambda () (list (many-let 4) (many-let 1.5)))
       '((5 2 3 4 5 #f #t (4 1 2 3 4) 4) (2.5 2 3 4 5 #f #f (1.5 1 2 3 4) 4)))

(define (five-params a b c d e) (list (+ a 1) (+ b 1) (+ c 1) (+ d 1) (+ e 1) (< e a) (car (list e)) (= d e)))
(check 'five-parameters (lambda () (list (five-params 1 2 3 4 5) (five-params 0.5 0 0 0 -1)))
       '((2 3 4 5 6 #f 5 #f) (1.5 1 1 1 0 #t -1 #f)))

(define (nested x)
  (let ((y (+ x 1)))
    (let ((z (+ y 1)))
      (list (+ x 1) (+ y 1) (+ z 1) (< z x) (= y z) (car (list z)) (and (pair? (list x)) (< y z))))))
(check 'let-inside-let (lambda () (list (nested 1) (nested 0.5))) '((2 3 4 #f #f 3 #t) (1.5 2.5 3.5 #f #f 2.5 #t)))

(define (nested-two x w)
  (let ((a 1) (b 2))
    (let ((c (+ a x)) (d (+ b w)))
      (list (+ a 1) (+ c 1) (< c d) (= a c) (if (< a b) (+ c d) 'no) (and (< a d) (> c b)) (car (list a b c d))))))
(check 'two-variable-lets-nested (lambda () (list (nested-two 1 1) (nested-two 5 -5)))
       '((2 3 #t #f 5 #f 1) (2 7 #f #f 3 #f 1)))

;; the same name bound again by the inner let: reads mean the inner binding
(define (shadowing x)
  (let ((a 10) (b 20))
    (let ((a (+ x 1)) (c 3))
      (list (+ a 1) (< a b) (= a c) (and (< a 100) (+ a b)) (if (< c a) (+ a c) (- a c)) (car (list a b c))))))
(check 'shadowing-inner-let (lambda () (list (shadowing 1) (shadowing 5)))
       '((3 #t #f 22 -1 2) (7 #t #f 26 9 6)))

(define (shadow-param x y)
  (let ((x (* x 10)))
    (list (+ x 1) (+ y 1) (< x y) (car (list x y)))))
(check 'shadowing-a-parameter (lambda () (list (shadow-param 1 2) (shadow-param 0.5 100)))
       '((11 3 #f 10) (6.0 101 #t 5.0)))

;; a rest parameter is a binding of the function's let too
(define (with-rest x . more) (list (+ x 1) (car more) (length more) (null? more)))
(check 'rest-parameter (lambda () (list (with-rest 1 'a 'b) (with-rest 2 3))) '((2 a 2 #f) (3 3 1 #f)))
(define (only-rest . args) (list (car args) (null? args)))
(check 'only-rest-parameter (lambda () (only-rest 4 5)) '(4 #f))

;; optional parameters
(define* (optionals x (y 2) (z 3)) (list (+ x 1) (+ y 1) (+ z 1) (< x y) (car (list z))))
(check 'optional-parameters (lambda () (list (optionals 1) (optionals 1 10) (optionals 1 10 20)))
       '((2 3 4 #t 3) (2 11 4 #t 3) (2 11 21 #t 20)))

;; a loop calls the same code in lets of the same shape
(define (sum-to n)
  (let loop ((i 0) (acc 0))
    (if (> i n) acc (loop (+ i 1) (+ acc i)))))
(check 'named-let-loop (lambda () (list (sum-to 10) (sum-to 0) (sum-to -1))) '(55 0 0))

(define (count-pairs lst)
  (let ((n 0))
    (for-each (lambda (x) (if (pair? x) (set! n (+ n 1)))) lst)
    n))
(check 'inner-lambda (lambda () (count-pairs '((1) 2 (3) ()))) 2)

;; list-shape tests on the first variable
(define (len2? x) (and (pair? x) (pair? (cdr x)) (null? (cddr x))))
(define (len3+? x) (and (pair? x) (pair? (cdr x)) (pair? (cddr x))))
(check 'list-length-tests
       (lambda () (list (map len2? '((1 2) (1) (1 2 3) () a (1 . 2) (1 2 . 3))) (map len3+? '((1 2) (1 2 3) (1 2 3 4) (1 2 . 3)))))
       '((#t #f #f #f #f #f #f) (#f #t #t #f)))

(define (last-char s) (string-ref s (- (string-length s) 1)))
(define (last-char-2 s) (string-ref s (- (string-length s) 2)))
(check 'string-ref-last
       (lambda () (list (last-char "abc") (last-char-2 "abc") (error-type (lambda () (last-char ""))) (error-type (lambda () (last-char 'a)))))
       '(#\c #\b out-of-range wrong-type-arg))

;; ---- forms classified where they first run ----

(define (forms-in-let a b c)
  (let ((x (+ a 1)) (y (+ b 1)))
    (list (and (< x y) (> y 0)) (or (= x y) (< y x)) (if (< x y) 'lt 'ge) (when (> x 0) (+ x y))
          (cond ((= x 0) 'zero) ((< x 0) 'neg) (else (+ x c)))
          (case x ((1) 'one) ((2) 'two) (else x)))))
(check 'forms-classified-in-a-let
       (lambda () (list (forms-in-let 0 1 2) (forms-in-let -1 -3 0) (forms-in-let 1.5 1.5 1)))
       '((#t #f lt 3 3 one) (#f #t ge #<unspecified> zero 0) (#f #t ge 5.0 3.5 2.5)))

;; the same code run in lets with the variables in another order
(define (with-let-order e) (with-let e (list (+ a 1) (and (pair? b) (car b)) (if (< a 5) 'small 'big))))
(check 'with-let-slot-orders
       (lambda () (list (with-let-order (inlet 'a 1 'b '(x))) (with-let-order (inlet 'b '(y) 'a 7))
                        (with-let-order (inlet 'c 0 'b 2 'a 3))))
       '((2 x small) (8 y big) (4 #f small)))

(define (evals-in e) (eval '(list (+ a 1) (if (pair? b) (car b) 'none)) e))
(check 'eval-in-varied-lets
       (lambda () (list (evals-in (inlet 'a 1 'b '(x))) (evals-in (inlet 'b 3 'a 7))))
       '((2 x) (8 none)))

;; a name defined inside the body after the let is made
(define (defines-inside x)
  (define y (+ x 1))
  (list (+ y 1) (car (list y)) (< x y)))
(check 'internal-define (lambda () (list (defines-inside 1) (defines-inside 2.5))) '((3 2 #t) (4.5 3.5 #t)))

(define (defines-in-let x)
  (let ((a 1))
    (define b (+ a x))
    (list (+ b 1) (car (list b)) (if (< a b) 'lt 'ge))))
(check 'define-in-one-variable-let (lambda () (list (defines-in-let 1) (defines-in-let -5))) '((3 2 lt) (-3 -4 ge)))

(define (varlets x)
  (varlet (curlet) 'q 5)
  (list (+ q 1) (+ x 1)))
(check 'varlet-inside (lambda () (varlets 1)) '(6 2))

;; ---- call shapes on parameters, against the same calls on constants ----
;; (shapes name params body (args ...) ...) defines (name params) as body and
;; checks each call against body with the arguments written in place of the
;; parameters (no variable is read there): values and errors alike.

(define (value-or-error thunk) (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

(define-macro (shapes name params body . calls)
  (define (subst tree alist)
    (cond ((symbol? tree) (let ((a (assq tree alist))) (if a (cdr a) tree)))
          ((and (pair? tree) (eq? (car tree) 'quote)) tree)
          ((pair? tree) (cons (subst (car tree) alist) (subst (cdr tree) alist)))
          (else tree)))
  `(begin
     (define (,name ,@params) ,body)
     (check ',name
            (lambda () (list ,@(map (lambda (c) `(value-or-error (lambda () (,name ,@c)))) calls)))
            (list ,@(map (lambda (c) `(value-or-error (lambda () ,(subst body (map cons params c))))) calls)))))

(shapes sh-ct (x) (list 1 x) (2) ('a))
(shapes sh-cu (x y) (list 1 y) (2 3))
(shapes sh-tcu (x y) (list x 1 y) (2 3))
(shapes sh-tcs (x y z) (list x 1 z) (2 3 4))
(shapes sh-gt (x) (list g-num x) (2))
(shapes sh-sts (x y) (list y x y) (2 3))
(shapes sh-tus (x y) (list x y g-num) (2 3))
(shapes sh-ctv (x y z) (list 1 x z) (2 3 4))
(shapes sh-tuv (x y z) (vector x y z) (2 3 4))
(shapes sh-tuc (x y) (vector x y 1) (2 3))
(shapes sh-st (x y) (cons y x) (2 3))
(shapes sh-ts (x y z) (assq x z) ('a 0 '((a . 1))) ('b 0 '((a . 1))) ('a 0 5))
(shapes sh-uv (x y z) (assq y z) (0 'a '((a . 1))) (0 'a 5))
(shapes sh-opsq (x) (list (abs x)) (-2) (2.5) ('a))
(shapes sh-optq (x) (abs (abs x)) (-2) ('a))
(shapes sh-not-opsq (x) (not (abs x)) (-2) ('a))
(shapes sh-opstq (x y) (abs (- y x)) (2 5) (5 2) ('a 1))
(shapes sh-optuq (x y) (abs (- x y)) (2 5) (1.5 'b))
(shapes sh-optcq (x) (abs (- x 10)) (2) (12.5) ("s"))
(shapes sh-t-opsq (x y) (list x (abs y)) (1 -2) (1 'q))
(shapes sh-t-opuq (x y) (cons x (abs y)) (1 -2) (1 'q))
(shapes sh-s-opstq (x y z) (list z (- y x)) (1 5 0) (1 'a 0))
(shapes sh-t-opscq (x y z) (cons x (- z 1)) (1 0 5) (1 0 'a))
(shapes sh-t-opucq (x y) (cons x (- y 1)) (1 5) (1 'a))
(shapes sh-u-optcq (x y) (list y (- x 1)) (5 1) ('a 1))
(shapes sh-optq-s (x y) (cons (abs x) y) (-1 2) ('a 2))
(shapes sh-opuq-t (x y) (list (abs y) x) (1 -2) (1 'a))
(shapes sh-cons-opuq-t (x y) (cons (abs y) x) (1 -2) (1 'a))
(shapes sh-optq-c (x) (list (abs x) 2) (-1) ('a))
(shapes sh-optq-i (x) (- (abs x) 2) (-1) ('a) (1.5))
(shapes sh-memq-car (x) (memq (car x) '(a b)) ('(a)) ('(c)) (5))
(shapes sh-optq-cu (x y) (list (abs x) 1 y) (-1 2) ('a 2))
(shapes sh-optq-optq (x) (list (abs x) (- x)) (-1) ('a))
(shapes sh-car-car (x y) (eq? (car x) (car y)) ('(a) '(a)) ('(a) '(b)) ('(a) 5))
(shapes sh-opsq-optuq (x y z) (list (abs z) (+ x y)) (1 2 -3) (1 'a 3))
(shapes sh-num-eq-car-add (x y z) (= (car z) (+ x y)) (1 2 '(3)) (1 2 '(4)) (1 'a '(3)) (1 2 5))
(shapes sh-opstq-c (x y) (list (- y x) 1) (1 5) ('a 5))
(shapes sh-not-op-optq (x y) (not (memq (car x) y)) ('(a) '(a b)) ('(c) '(a)) (5 '()))
(shapes sh-string-ref-last (s) (string-ref s (- (string-length s) 1)) ("abc") ("") ('a))
(shapes sh-ref-last-2 (s) (string-ref s (- (length s) 1)) ("abc") (#(1 2)))
(shapes sh-ta (x y) (list x (car (reverse y))) (1 '(1 2)) (1 5))
(shapes sh-ua (x y) (list y (car (reverse x))) ('(1 2) 1) (5 1))
(shapes sh-at (x y) (list (car (reverse y)) x) (1 '(1 2)) (1 5))
(shapes sh-len2 (x) (and (pair? x) (pair? (cdr x)) (null? (cddr x))) ('(1 2)) ('(1)) ('(1 2 3)) (5) ('(1 . 2)))
(shapes sh-len3 (x) (and (pair? x) (pair? (cdr x)) (pair? (cddr x))) ('(1 2)) ('(1 2 3)) ('(1 2 . 3)))
;; the first two parameters compared and multiplied: the general path's
;; values, its errors (argument positions included) and its methods
(define cmp-obj (openlet (inlet '< (lambda args 'less) '<= (lambda args #f) '>= (lambda args 'geq)
                                '= (lambda args 'same) '* (lambda args 'times))))
(shapes sh-lt-tu (x y) (< x y) (1 2) (2 1) (2 2) (1.5 1) (1/2 1/3) (+nan.0 1) (9007199254740993 9007199254740992.0)
        ('a 1) (1 "s") (1+2i 1) (cmp-obj 1) (1 cmp-obj))
(shapes sh-leq-tu (x y) (<= x y) (1 2) (2 1) (2 2) (1.5 1) (1/2 1/2) (1 +nan.0) ('a 1) (1 #\c) (cmp-obj 1) (1 cmp-obj))
(shapes sh-geq-tu (x y) (>= x y) (1 2) (2 1) (2 2) (2.5 2) (1/3 1/2) (+nan.0 +nan.0) ("s" 1) (1 'b) (cmp-obj 1)
        (1 cmp-obj))
(shapes sh-num-eq-tu (x y) (= x y) (1 1) (1 2) (1 1.0) (-0.0 0) (1/2 0.5) (1+2i 1+2i) (+nan.0 +nan.0) ('a 1) (1 'b)
        (cmp-obj 1) (1 cmp-obj))
(shapes sh-multiply-tu (x y) (* x y) (3 4) (4611686018427387904 4) (-9223372036854775808 -1) (1/2 4) (1.5 2)
        (1+2i 2) ('a 1) (1 "s") (cmp-obj 2) (2 cmp-obj))
;; the same call on values whose types change from call to call
(define (tu-all x y) (list (< x y) (<= x y) (>= x y) (= x y) (* x y)))
(check 'first-two-parameters-changing-types
       (lambda () (map (lambda (a b) (value-or-error (lambda () (tu-all a b))))
                       '(1 2.5 1/2 1 x 1 3) '(2 2.5 1 0.5 1 y 3)))
       (list (list #t #t #f #f 2) (list #f #t #t #t 6.25) (list #t #t #f #f 1/2) (list #f #f #t #f 0.5)
             (value-or-error (lambda () (< 'x 1))) (value-or-error (lambda () (< 1 'y))) (list #f #t #t #t 9)))

;; ---- the same shapes in lets inside lets: classified where they first run,
;; for the let's own variables and for those of the let around it ----

(define (in-lets a b)
  (let ((o1 (* a 2)) (o2 (list b)))
    (let ((i (+ a 1)) (j (car o2)))
      (list (if (< i o1) 'lt 'ge) (and (pair? o2) (< j i)) (or (= i j) (= o1 j) (car o2))
            (cond ((< i 0) 'neg) ((= i o1) 'same) (else (+ i o1)))
            (when (> j 0) (list i j o1 (car o2)))))))
(check 'lets-inside-lets
       (lambda () (list (in-lets 1 5) (in-lets 3 1) (in-lets -2 0) (in-lets 0.5 2.5)))
       '((ge #f 5 same (2 5 2 5)) (lt #t 1 10 (4 1 6 1)) (ge #f 0 neg #<unspecified>) (ge #f 2.5 2.5 (1.5 2.5 1.0 2.5))))

(define (in-lets-shadow a)
  (let ((x 1) (y 2))
    (let ((x (+ a 10)) (z 3))
      (list (if (< x y) 'lt 'ge) (and (< z x) (list x y z)) (cond ((= x 11) (cons x y)) (else (list y x)))))))
(check 'lets-inside-lets-shadowing
       (lambda () (list (in-lets-shadow 1) (in-lets-shadow -9)))
       '((ge (11 2 3) (11 . 2)) (lt #f (2 1))))

(define (outer-errors a)
  (let ((o1 a) (o2 'sym))
    (let ((i 1))
      (list (value-or-error (lambda () (if (< i o1) 'lt 'ge)))
            (value-or-error (lambda () (and (< i o2) 'never)))))))
(check 'outer-variables-wrong-type
       (lambda () (list (outer-errors 5) (outer-errors 'q)))
       (list (list 'lt (value-or-error (lambda () (< 1 'sym))))
             (list (value-or-error (lambda () (< 1 'q))) (value-or-error (lambda () (< 1 'sym))))))

(finish)
