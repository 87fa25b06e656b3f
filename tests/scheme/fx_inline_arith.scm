;; +, -, *, squares and the numeric comparisons on variables and constants,
;; and their fused nested forms (products, differences, vector elements,
;; car and cdr), over one set of operands: integers at the 64-bit limits and
;; at 8191/8192, ratios, reals with -0.0, NaN and infinities, complex
;; numbers, wrong types and an open let with methods.
;;
;; Every expression runs in the body of a function made for it, as an
;; argument of a call (where its own evaluator computes it) and as the body
;; itself, and at top level; each must give what an oracle gives that
;; applies the built-ins one call at a time through apply, errors compared
;; by type and message. Results are compared as printed, so -0.0 differs
;; from 0.0 and a NaN equals a NaN.
;;
;; An open let with methods binds the names of its methods, and a function
;; made after that no longer gets the inline evaluators of +, <, car ...: so
;; every function is made first, and the open let only then.

(load "lib/check.scm")

;; values waiting while another is computed are kept by protection, not by
;; the window of recently made cells
(set! (*zv* 'gc-temps-size) 1)

(define big 9223372036854775807)
(define small -9223372036854775808)
(define g-lo 100000)
(define g-hi 200000)
(define numbers
  (list 0 1 -1 2 8190 8191 8192 -8192 big small (- big 1) (+ small 1) 3037000499 3037000500 4294967296
        1/2 -3/7 1/2147483646 0.0 -0.0 1.5 -2.5 1e16 9007199254740992.0 +nan.0 +inf.0 -inf.0 1+2i 0+1i))

;; the value of thunk, printed, or (error-type message)
(define (outcome thunk)
  (catch #t
         (lambda () (object->string (thunk)))
         (lambda (type info) (list type (apply format #f info)))))

;; ---- the oracle: each call applied on its own ----

;; expr's value with the variables of names bound to vals; calls go through
;; apply one at a time, the arguments from left to right
(define (oracle expr names vals)
  (let ev ((x expr))
    (cond ((symbol? x) (let ((p (memq x names))) (if p (list-ref vals (- (length names) (length p))) (symbol->value x))))
          ((not (pair? x)) x)
          ((eq? (car x) 'quote) (cadr x))
          (else (let ((f (symbol->value (car x))))
                  (let loop ((args (cdr x)) (vs ()))
                    (if (null? args)
                        (apply f (reverse vs))
                        (loop (cdr args) (cons (ev (car args)) vs)))))))))

;; ---- the ways ----

;; Functions of names for expr: as an argument of a call and as the body.
(define (makers expr names)
  (list (eval `(lambda ,names (list ,expr ,@names ,@names)))
        (eval `(lambda ,names ,expr))))

;; A difference between a way and the oracle, or #f.
(define (differs expr names vals fs)
  (let ((want (outcome (lambda () (oracle expr names vals)))))
    (let try ((ways (list (lambda () (car (apply (car fs) vals)))
                          (lambda () (apply (cadr fs) vals))
                          (lambda () (eval `(let ,(map (lambda (n v) (list n (list 'quote v))) names vals) ,expr))))))
      (cond ((null? ways) #f)
            ((equal? (outcome (car ways)) want) (try (cdr ways)))
            (else (list expr vals 'got (outcome (car ways)) 'want want))))))

;; Functions of names for each expression of exprs, made now.
(define (prepare exprs names)
  (map (lambda (expr) (cons expr (makers expr names))) exprs))

;; Each prepared expression over every tuple of values (one value per
;; variable): the differences found.
(define (run-table prepared names values)
  (let ((tuples (let build ((n (length names)))
                  (if (= n 0)
                      (list ())
                      (apply append (map (lambda (t) (map (lambda (v) (cons v t)) values)) (build (- n 1)))))))
        (found ()))
    (for-each (lambda (p)
                (for-each (lambda (vals)
                            (let ((d (differs (car p) names vals (cdr p))))
                              (if d (set! found (cons d found)))))
                          tuples))
              prepared)
    (reverse found)))

;; ---- the mended faults, with the values they must give ----

(check 'fused-order-of-operations
       (lambda ()
         (let ((a 1e16) (b 1e16) (c 1.0) (i 4294967296) (j 4294967296) (k 0) (m big))
           (list (+ (- a b) c) (+ (* i j) k) (+ (* m 2) -1) (+ (* 3 3) m) (- (* a c) (* b c)))))
       (list 1.0 1.8446744073709552e19 1.8446744073709552e19 9.223372036854776e18 0.0))

(check 'nan-comparisons
       (lambda ()
         (let ((u +nan.0) (t 1.0))
           (list (not (< u t)) (not (< t u)) (< u t) (>= u t) (= u 0) (= u u) (> u 1) (< u 1.5))))
       '(#t #t #f #f #f #f #f #f))

(check 'argument-positions
       (lambda ()
         (let ((x 'sym) (s "s"))
           (map (lambda (thunk) (error-message thunk))
                (list (lambda () (list (= 0 x) x x x x))
                      (lambda () (list (> x 1) x x x x))
                      (lambda () (list (- 1.5 s) x x x x))
                      (lambda () (list (* 3 x) x x x x))
                      (lambda () (list (< 1 s) x x x x))))))
       '((wrong-type-arg "= second argument, sym, is a symbol but should be a number")
         (wrong-type-arg "> first argument, sym, is a symbol but should be a real")
         (wrong-type-arg "- second argument, \"s\", is a string but should be a number")
         (wrong-type-arg "* second argument, sym, is a symbol but should be a number")
         (wrong-type-arg "< second argument, \"s\", is a string but should be a real")))

;; a global read: a name bound after the function was made is found
(define (gt-global t) (list (> t later-bound) t t t t))
(define (lt-global-3 t) (list (< g-lo t later-bound) t t t t))
(define later-bound 5)
(check 'globals-bound-later (lambda () (list (car (gt-global 6)) (car (lt-global-3 150000)))) '(#t #f))

;; operands in the general path's order of evaluation: an error in the
;; first comes before an unbound variable in the second
(check 'error-in-order
       (lambda ()
         (let ((a 1) (s "s"))
           (error-message (lambda () (list (- (* s a) (* nowhere a)) a a a a)))))
       '(wrong-type-arg "* first argument, \"s\", is a string but should be a number"))

;; the unbound-variable hook supplies values; it collects meanwhile
(define asked ())
(set! (hook-functions *unbound-variable-hook*)
      (list (lambda (h)
              (set! asked (cons (h 'variable) asked))
              (gc)
              (make-list 1000 0)
              (set! (h 'result) (if (eq? (h 'variable) 'u-pair) (list 3 4) 7)))))
(check 'hooked-operands
       (lambda ()
         (set! asked ())
         (let ((a 2.5) (b 4))
           (list (list (+ a u1) (- (* a b) (* u2 u3)) (< (- u4 b) (- a u5)) (+ (* a a) (* u6 u6)) (abs (car u-pair)) a)
                 (reverse asked))))
       '((9.5 -39.0 #f 55.25 3 2.5) (u1 u2 u3 u4 u5 u6 u6 u-pair)))
(set! (hook-functions *unbound-variable-hook*) ())

;; ---- the tables: functions made first ----

(define arithmetic-1
  (prepare '((+ a 1) (- a 1) (+ a 5) (- a 5) (+ a -8192) (* a 3) (* 3 a) (+ a 1.5) (+ 1.5 a) (- a 1.5) (- 1.5 a)
             (* a 2.0) (* 2.0 a) (* a a) (- a 0.0) (+ -0.0 a))
           '(a)))
(define arithmetic-2 (prepare '((+ a b) (- a b) (* a b) (+ (* a a) (* b b))) '(a b)))

(define comparisons-1
  (prepare '((= a 3) (= a 0) (= a 0.0) (= a -0.0) (= 0 a) (= a 9007199254740993) (< a 1) (<= a 1) (> a 1) (>= a 1)
             (> a small) (< a big) (< a 10000000000) (< a 1.5) (>= a 2.5) (> a 1/2) (<= a 1+0i))
           '(a)))
(define comparisons-2 (prepare '((= a b) (< a b) (<= a b) (> a b) (>= a b) (not (< a b)) (not (> a b))) '(a b)))

(define three-operand-less (prepare '((< g-lo a g-hi) (< a b c)) '(a b c)))

(define fused
  (prepare '((- (* a b) (* c a)) (+ (* a b) (* c a)) (* (- a b) (- c a)) (< (- a b) (- c a))
             (+ (- a b) c) (+ (* a b) c) (> (+ a b) c) (+ (* a a) c))
           '(a b c)))

(define vec (vector 1 2.5 big 'e (vector 10 20) (float-vector 1.5 2.5)))
(define vv (vector (vector 1 2) (float-vector 3.5) (make-vector '(2 3) 0)))
(define vector-elements
  (prepare '((- (vector-ref vec a) (vector-ref vec b)) (vector-ref vec (+ a 1)) (+ b (vector-ref vec a))
             (- (vector-ref vec a) b) (> (vector-ref vec a) b) (>= b (vector-ref vec a)) (* b (vector-ref vec a))
             (eq? b (vector-ref vec a)) (vector-ref vec (+ a b)) (vector-ref (vector-ref vv a) b))
           '(a b)))

(define car-and-cdr
  (prepare '((abs (car a)) (pair? (car a)) (not (pair? (cdr a))) (memq (car a) '(1 x)) (memq (car a) '(x y 1 z))
             (cons (cdr a) (cdr b)) (list (cdr a) (cdr b)) (+ b (car a)) (cons b (cdr a)) (cons (car a) b)
             (list b (car a)) (= b (+ (car a) 1)) (= b (- (car a) 1)) (cons (cons a b) a))
           '(a b)))

;; random trees of depth at most 3 over + - * and the comparisons, their
;; leaves the variables a, b, c and a few constants, each made, run and
;; dropped in turn (before the open let exists)
(define rs (random-state 20261213))
(define leaves '(a b c a b c 0 1 2 -1 8191 0.0 1.5 -0.0 1/2))
(define (pick l) (list-ref l (random (length l) rs)))
(define (tree d)
  (if (or (= d 0) (< (random 4 rs) 1))
      (pick leaves)
      (let ((op (pick '(+ - * + - * = < > <= >=))))
        (if (memq op '(+ - *))
            (list op (tree (- d 1)) (tree (- d 1)))
            (list op (tree (- d 1)) (tree 0))))))
(define tree-values (list 0 1 -1 7 8191 8192 big small 3037000500 1/3 1.5 -0.0 1e16 +nan.0 1+2i 'x))
(define found (let loop ((i 0))
                (if (= i 2000)
                    ()
                    (let* ((expr (tree 3))
                           (d (differs expr '(a b c) (list (pick tree-values) (pick tree-values) (pick tree-values))
                                       (makers expr '(a b c)))))
                      (if d (list d) (loop (+ i 1)))))))
(check 'random-trees (lambda () found) ())

;; ---- then the open let, and the runs ----

;; an open let whose arithmetic and comparison methods answer for it
(define ol (openlet (inlet '+ (lambda args 'plus) '- (lambda args 'minus) '* (lambda args 'times)
                           '= (lambda args 'same) '< (lambda args #f) '> (lambda args 'more)
                           '<= (lambda args 'no-more) '>= (lambda args #f)
                           'car (lambda args 'kar) 'cdr (lambda args '(kdr)) 'vector-ref (lambda args 7))))
(define operands (append numbers (list 'sym "str" '(1 2) ol)))

(define few (list 0 1 -1 8191 8192 big small 3037000500 1/2 -0.0 1.5 1e16 +nan.0 +inf.0 1+2i 'sym ol))
(set! found (append (run-table arithmetic-1 '(a) operands) (run-table arithmetic-2 '(a b) few)))
(check 'arithmetic-and-squares (lambda () found) ())
(set! found (append (run-table comparisons-1 '(a) operands) (run-table comparisons-2 '(a b) few)))
(check 'comparisons (lambda () found) ())
(set! found (run-table three-operand-less '(a b c) (list 100000 150000 250000 1.5e5 +nan.0 "s" 1+1i)))
(check 'three-operand-less (lambda () found) ())
(set! found (run-table fused '(a b c) (list 3 -2 big 1/3 1e16 -0.0 +nan.0 1+1i ol)))
(check 'fused-products-and-differences (lambda () found) ())
(set! found (run-table vector-elements '(a b) (list 0 1 2 3 4 5 6 -1 big 1.0 'k vec ol)))
(check 'vector-elements (lambda () found) ())
(set! found (run-table car-and-cdr '(a b) (list '(1) '(x 2) (list big) '((1) . 2) () 5 1.5 ol)))
(check 'car-and-cdr (lambda () found) ())

(finish)
