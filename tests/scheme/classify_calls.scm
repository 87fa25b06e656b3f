;; Calls of C functions by the shape of their arguments: none, symbols (S),
;; constants (C), quoted data (Q), calls (P), mixes of these, four or more
;; arguments, functions that may call back into the evaluator, and apply.
;; Each case runs at top level and as the body of a function called twice, so
;; the shape a call is classified with when its function is made must give
;; the value and the error (type, argument position, message) that the
;; general path gives.

(load "lib/check.scm")

(define g-list (list 1 2 3))
(define g-vec (vector 10 20 30))
(define g-str "hello")
(define g-n 5)
(define g-sym 'b)
(define g-alist '((a . 1) (b . 2) (c . 3)))
(define (g-closure x) (* x 10))
(define (g-two) (values 1 2))

;; ---- no argument ----
(check 'c-thunk (lambda () (list (list) (vector) (string))) '(() #() ""))
(check 'c-thunk-missing-args (lambda () (error-message (lambda () (car))))
       '(wrong-number-of-args "car: not enough arguments: (car)"))

;; ---- one argument ----
(check 's-global (lambda () (list (car g-list) (cdr g-list) (length g-list) (abs g-n))) '(1 (2 3) 3 5))
(check 's-local (lambda () (let ((x (list 4 5)) (n -3)) (list (car x) (cadr x) (abs n) (even? n)))) '(4 5 3 #f))
(check 'c-one (lambda () (list (abs -7) (not #f) (string-length "abcd") (symbol->keyword 'k))) '(7 #t 4 :k))
(check 'c-keyword (lambda () (list (keyword? :a) (symbol? :a))) '(#t #t))
(check 'q-one (lambda () (list (car '(a b)) (length '(1 2 3)) (symbol? 'x) (vector-length '#(1 2)))) '(a 3 #t 2))
(check 'p-one (lambda () (let ((x (list 1 (list 2 3)))) (list (car (cdr x)) (cadr (cadr x)) (length (cdr x)))))
       '((2 3) 3 1))
(check 'p-one-closure (lambda () (list (abs (g-closure -2)) (car (list (g-closure 1))))) '(20 10))
(check 's-one-wrong-type (lambda () (error-message (lambda () (car g-n))))
       '(wrong-type-arg "car argument, 5, is an integer but should be a pair"))
(check 'p-one-wrong-type (lambda () (error-message (lambda () (car (abs g-n)))))
       '(wrong-type-arg "car argument, 5, is an integer but should be a pair"))
(check 'q-one-wrong-type (lambda () (error-message (lambda () (cdr 'x))))
       '(wrong-type-arg "cdr argument, x, is a symbol but should be a pair"))
(check 'one-too-many (lambda () (error-message (lambda () (abs g-n g-n))))
       '(wrong-number-of-args "abs: too many arguments: (abs 5 5)"))

;; ---- two arguments ----
(check 'ss (lambda () (let ((x 3) (y 4)) (list (+ x y) (cons x y) (eq? x y) (max x y)))) '(7 (3 . 4) #f 4))
(check 'sc (lambda () (let ((x 3) (l (list 1 2 3))) (list (+ x 1) (list-ref l 1) (expt x 2) (< x 10)))) '(4 2 9 #t))
(check 'cs (lambda () (let ((x 3)) (list (- 10 x) (cons 'a x) (list-tail g-list 1)))) '(7 (a . 3) (2 3)))
(check 'cc (lambda () (list (+ 1 2) (cons 1 2) (string-ref "abc" 1))) '(3 (1 . 2) #\b))
(check 'sq (lambda () (let ((x 'b)) (list (memq x '(a b c)) (assq x '((a . 1) (b . 2))) (eq? x 'b)))) '((b c) (b . 2) #t))
(check 'qs (lambda () (let ((l (list 'a 'b))) (list (memq 'b l) (cons 'z l) (eq? 'a (car l))))) '((b) (z a b) #t))
(check 'qq (lambda () (list (cons 'a 'b) (memq 'c '(a b c)) (eq? 'x 'x))) '((a . b) (c) #t))
(check 'sp (lambda () (let ((x 2) (l (list 1 2 3))) (list (+ x (car l)) (cons x (cdr l)) (* x (length l)))))
       '(3 (2 2 3) 6))
(check 'ps (lambda () (let ((x 2) (l (list 1 2 3))) (list (- (car l) x) (list-ref (cdr l) 0) (expt (length l) x))))
       '(-1 2 9))
(check 'pc (lambda () (let ((l (list 1 2 3))) (list (+ (car l) 1) (list-ref (cdr l) 1) (cons (car l) 'z))))
       '(2 3 (1 . z)))
(check 'cp (lambda () (let ((l (list 1 2 3))) (list (- 10 (car l)) (cons 'a (cdr l)) (* 2 (length l)))))
       '(9 (a 2 3) 6))
(check 'pp (lambda () (let ((l (list 1 2 3)) (v (vector 4 5))) (list (+ (car l) (vector-ref v 1)) (cons (cdr l) (length l)))))
       '(6 ((2 3) . 3)))
(check 'pq (lambda () (let ((x 'a)) (list (cons (list x) 'q) (memq (car (list x)) '(b a))))) '(((a) . q) (a)))
(check 'qp (lambda () (let ((x 'a)) (list (cons 'q (list x)) (memq 'a (list 'b x))))) '((q a) (a)))
(check 'p-closure-args (lambda () (list (+ (g-closure 1) (g-closure 2)) (cons (g-closure 3) 4) (- 1 (g-closure 1))))
       '(30 (30 . 4) -9))
(check 'two-wrong-type-second (lambda () (error-message (lambda () (let ((x 1)) (+ x 'a)))))
       '(wrong-type-arg "+ second argument, a, is a symbol but should be a number"))
(check 'two-wrong-type-first (lambda () (error-message (lambda () (let ((x "s")) (- x 1)))))
       '(wrong-type-arg "- first argument, \"s\", is a string but should be a number"))
(check 'two-out-of-range (lambda () (error-message (lambda () (vector-ref g-vec g-n))))
       '(out-of-range "vector-ref second argument, 5, is out of range (it is too large)"))
(check 'two-out-of-range-p (lambda () (error-message (lambda () (list-ref g-list (+ g-n 1)))))
       '(out-of-range "list-ref second argument, 6, is out of range (it is too large)"))

;; ---- three arguments ----
(check 'sss (lambda () (let ((x 1) (y 2) (z 3)) (list (list x y z) (+ x y z) (vector x y z)))) '((1 2 3) 6 #(1 2 3)))
(check 'ssc-scs-css (lambda () (let ((x 1) (y 2)) (list (list x y 3) (list x 3 y) (list 3 x y)))) '((1 2 3) (1 3 2) (3 1 2)))
(check 'scc-csc-ccs (lambda () (let ((x 1)) (list (list x 2 3) (list 2 x 3) (list 2 3 x)))) '((1 2 3) (2 1 3) (2 3 1)))
(check 'ccc (lambda () (list (list 1 2 3) (+ 1 2 3) (substring "hello" 1 3))) '((1 2 3) 6 "el"))
(check 'three-quoted (lambda () (let ((x 1) (y 2)) (list (list x 'q y) (list 'q x 3) (list (car (list x)) 'q y))))
       '((1 q 2) (q 1 3) (1 q 2)))
(check 'three-calls
       (lambda ()
         (let ((x 1) (y 2) (l (list 5 6)))
           (list (list (car l) x y) (list x (car l) y) (list x y (car l)) (list x (car l) (cadr l))
                 (list (car l) 2 3) (list 2 (car l) 3) (list 1 x (car l)) (list 1 2 (car l))
                 (+ (car l) (cadr l) (length l)))))
       '((5 1 2) (1 5 2) (1 2 5) (1 5 6) (5 2 3) (2 5 3) (1 1 5) (1 2 5) 13))
(check 'three-in-order
       (lambda () (let ((i 1) (j 2)) (list (list i j (begin (set! i 5) (set! j 6) 0)) (+ i j (begin (set! i 0) 1)) i j)))
       '((1 2 0) 12 0 6))
(check 'three-closure-args (lambda () (let ((x 1)) (list (list (g-closure x) x 2) (+ x (g-closure 2) (g-closure 3)))))
       '((10 1 2) 51))
(check 'three-maybe-safe (lambda () (let ((x 2) (l (list 1 2 3))) (list (member x l =) (member x l eq?) (assoc 'b g-alist eq?))))
       '((2 3) (2 3) (b . 2)))
(check 'three-maybe-safe-closure
       (lambda () (let ((x 2) (l (list 1 2 3))) (list (member x l (lambda (a b) (= a (- b 1)))) (assoc 3 g-alist (lambda (k e) (eq? e 'c))))))
       '((3) (c . 3)))
(check 'three-out-of-range (lambda () (error-message (lambda () (substring g-str 1 g-n)))) 'no-error)
(check 'three-wrong-type (lambda () (error-message (lambda () (let ((x 1) (y 2)) (substring g-str x 'z)))))
       '(wrong-type-arg "substring third argument, z, is a symbol but should be an integer"))
(check 'three-range (lambda () (error-message (lambda () (let ((x 1)) (substring g-str (+ g-n 1) x)))))
       '(out-of-range "substring second argument, 6, is out of range (it is too large)"))

;; ---- four or more ----
(check 'many-symbols (lambda () (let ((a 1) (b 2) (c 3) (d 4) (e 5)) (list (list a b c d) (+ a b c d e) (vector a b c d e))))
       '((1 2 3 4) 15 #(1 2 3 4 5)))
(check 'many-constants (lambda () (list (list 1 2 3 4) (+ 1 2 3 4 5) (list :a 1 :b 2) (list 'a 1 "b" 2))) '((1 2 3 4) 15 (:a 1 :b 2) (a 1 "b" 2)))
(check 'many-keys (lambda () (let ((x 1) (y 2)) (list (list :a x :b y) (list 'k x 'j y) (list :a x :b y :c)))) '((:a 1 :b 2) (k 1 j 2) (:a 1 :b 2 :c)))
(check 'many-calls (lambda () (let ((l (list 1 2 3))) (list (list (car l) (cadr l) (caddr l) (length l)) (+ (car l) 1 (cadr l) 2 (length l)))))
       '((1 2 3 3) 9))
(check 'many-closure-args (lambda () (list (list (g-closure 1) 2 (g-closure 3) 4) (+ 1 (g-closure 2) 3 (g-closure 4)))) '((10 2 30 4) 64))
(check 'many-wrong-type (lambda () (error-message (lambda () (let ((x 1)) (+ x 2 3 'a)))))
       '(wrong-type-arg "+ fourth argument, a, is a symbol but should be a number"))

;; ---- functions that may call back into the evaluator ----
(check 'unsafe-s (lambda () (let ((x '(1 "a"))) (with-output-to-string (lambda () (display x) (write x) (display (car x)))))) "(1 \"a\")(1 \"a\")1")
(check 'unsafe-c (lambda () (with-output-to-string (lambda () (display 12) (write "s")))) "12\"s\"")
(check 'unsafe-p (lambda () (with-output-to-string (lambda () (display (car g-list)) (display (g-closure 1))))) "110")
(check 'unsafe-two (lambda () (let ((p (open-output-string)) (x 7)) (display x p) (write 'y p) (display (+ x 1) p) (get-output-string p)))
       "7y8")
(check 'read-s (lambda () (let ((p (open-input-string "(1 2) x"))) (list (read p) (read p) (eof-object? (read p))))) '((1 2) x #t))
(check 'map-for-each
       (lambda ()
         (let ((l (list 1 2 3)) (acc '()))
           (for-each (lambda (x) (set! acc (cons x acc))) l)
           (list (map abs (list -1 -2)) (map g-closure l) acc (map + l l))))
       '((1 2) (10 20 30) (3 2 1) (2 4 6)))
(check 'sort-unsafe (lambda () (let ((v (vector 3 1 2))) (sort! v <) (sort! v (lambda (a b) (> a b))) v)) #(3 2 1))
(check 'unsafe-wrong-type (lambda () (error-message (lambda () (let ((f 1)) (for-each f g-list)))))
       '(wrong-type-arg "for-each first argument, 1, is an integer but should be a procedure or something applicable"))

;; ---- apply ----
(check 'apply-ss (lambda () (let ((f +) (l (list 1 2 3))) (list (apply f l) (apply list l) (apply max l)))) '(6 (1 2 3) 3))
(check 'apply-sa (lambda () (let ((f +) (x 1) (y 2)) (list (apply f (list x y)) (apply f (cdr g-list)) (apply list (list 'a x))))) '(3 5 (a 1)))
(check 'apply-many (lambda () (let ((x 1) (l (list 2 3))) (list (apply + x l) (apply list 0 x l) (apply max 1 2 '(7 3))))) '(6 (0 1 2 3) 7))
(check 'apply-closure (lambda () (let ((l (list 4))) (list (apply g-closure l) (apply (lambda (a b) (- a b)) (list 5 2))))) '(40 3))
(check 'apply-errors (lambda () (list (error-type (lambda () (let ((l (list 1 2))) (apply car l))))
                                      (error-type (lambda () (let ((f 1) (l (list 1))) (apply f l))))
                                      (error-type (lambda () (let ((l 3)) (apply + l))))))
       '(wrong-number-of-args syntax-error wrong-type-arg))

;; ---- multiple values at argument positions are spliced ----
(check 'values-one-arg (lambda () (error-message (lambda () (car (values '(1) 2)))))
       '(wrong-number-of-args "car: too many arguments: (car (1) 2)"))
(check 'values-two-args (lambda () (let ((x 1)) (list (+ x (values 2 3)) (+ (values x 2) 3) (list (g-two) x) (list x (g-two)))))
       '(6 6 (1 2 1) (1 1 2)))
(check 'values-three-args (lambda () (let ((x 1) (y 2)) (list (list x y (g-two)) (list (g-two) x y) (+ x (g-two) y))))
       '((1 2 1 2) (1 2 1 2) 6))
(check 'values-many-args
       (lambda () (let ((x 1)) (list (list x 2 3 (g-two)) (+ x 2 (g-two) 3) (error-message (lambda () (+ 1 2 (values) x))))))
       '((1 2 3 1 2) 9 (wrong-type-arg "+ third argument, #<unspecified>, is the unspecified object but should be a number")))
(check 'values-unsafe (lambda () (let ((p (open-output-string))) (display (values 1) p) (get-output-string p))) "1")
(check 'values-none (lambda () (list (list (values)) (vector (values)))) (list (list (values)) (vector (values))))

;; ---- quote as a local name: 'x calls it ----
(check 'local-quote
       (lambda ()
         (let ()
           (define (f quote) (let ((x 5)) (list 'x (+ 1 '(+ 1 2)) (cons 'x 'x))))
           (f (lambda (v) (* v 2)))))
       '(10 7 (10 . 10)))

;; ---- a function argument whose value changes after its function was made ----
(check 'rebound-equality
       (lambda ()
         (let ((same eq?))
           (define (f x l) (member x l same))
           (let ((a (f 2 (list 1 2 3))))
             (set! same (lambda (x y) (= (+ x 1) y)))
             (list a (f 2 (list 1 2 3)) (car (f 2 (list 1 2 3)))))))
       '((2 3) (3) 3))
(check 'rebound-mapped
       (lambda ()
         (let ((g car))
           (define (f l) (map g l))
           (let ((a (f '((1 2) (3 4)))))
             (set! g (lambda (p) (cadr p)))
             (list a (f '((1 2) (3 4))) (length (f '((1 2))))))))
       '((1 3) (2 4) 1))

(finish)
