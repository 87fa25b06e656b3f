;; Calls of built-ins with two nested calls (f (g ...) (h ...)), calls nested
;; two deep (f (g (h ...))), and nested calls whose arguments are themselves
;; computed expressions (f (g a ...)), over operands whose types matter:
;; integers at the 64-bit limits, ratios, reals, wrong types and unbound
;; variables. Each shape sits in the body being checked, so it is classified
;; and run every way; errors are compared by type and message. The collector
;; keeps only the most recent cell, so a value that waits unprotected while
;; a later call allocates is lost.

(load "lib/check.scm")

(set! (*zv* 'gc-temps-size) 1)

;; the value of a thunk, or (error-type message)
(define (result thunk)
  (catch #t thunk (lambda (type info) (list type (apply format #f info)))))

(define big 9223372036854775807)
(define small -9223372036854775808)
(define xs '(1 2))
(define v #(a b c d e))
(define str "hello")

;; ---- two nested calls ----

(check 'two-calls-one-argument-each
       (lambda ()
         (map (lambda (a b) (result (lambda () (+ (car a) (abs b)))))
              (list '(1) '(1/3) '(2.5) (list big) '(1) 'q '(q))
              (list 2 1/6 -0.5 1 small 1 1)))
       (list 3 1/2 3.0 9.223372036854775808e18
             '(out-of-range "abs argument, (-9223372036854775808), is out of range (result is too large)")
             '(wrong-type-arg "car argument, q, is a symbol but should be a pair")
             '(wrong-type-arg "+ first argument, q, is a symbol but should be a number")))

(check 'two-calls-two-and-one
       (lambda ()
         (map (lambda (a b c) (result (lambda () (- (* a b) (abs c)))))
              (list 3 big 1/2 1.5 3)
              (list 4 2 2/3 2 "s")
              (list -5 1 1/3 0.5 1)))
       (list 7 1.8446744073709552e19 0 2.5
             '(wrong-type-arg "* second argument, \"s\", is a string but should be a number")))

(check 'two-calls-one-and-two
       (lambda ()
         (map (lambda (a b c) (result (lambda () (list (car a) (vector-ref v (+ b c))))))
              (list '(1) '(x) '(y) 5)
              (list 1 big 0 0)
              (list 2 1 9 0)))
       (list '(1 d)
             '(wrong-type-arg "vector-ref second argument, 9223372036854776000.0, is a real but should be an integer")
             '(out-of-range "vector-ref second argument, 9, is out of range (it is too large)")
             '(wrong-type-arg "car argument, 5, is an integer but should be a pair")))

(check 'two-calls-two-each
       (lambda ()
         (map (lambda (a b) (result (lambda () (< (+ a b) (* a b)))))
              (list 3 big 1/2 -1.5 'q)
              (list 4 1 1/2 2 1)))
       (list #t #f #f #f '(wrong-type-arg "+ first argument, q, is a symbol but should be a number")))

;; the first call's fresh value waits while the second one allocates
(check 'two-calls-fresh-first-value
       (lambda ()
         (let ((a '(1 2 3)) (n 20000))
           (let ((r (cons (reverse a) (make-list n 'z))))
             (list (car r) (length (cdr r))))))
       '((3 2 1) 20000))
(check 'two-calls-fresh-both
       (lambda () (let ((a '(1 2)) (b "ab")) (list (cons (copy a) (string->list b)) (append (reverse a) (copy a)))))
       '(((1 2) #\a #\b) (2 1 1 2)))

;; (* c (* x y)) keeps the product's order, as the general path does
(check 'product-order
       (lambda () (let ((x 1e10) (y 1e-10)) (list (* (* x y) (abs 1e300)) (* (abs 1e300) (* x y)))))
       '(1e300 1e300))

;; ---- doubly nested calls ----

(check 'double-nesting
       (lambda ()
         (map (lambda (a) (result (lambda () (list (abs (car a))))))
              (list (list small) '(-1/2) '(-2.5) '(q) 'q)))
       (list '(out-of-range "abs argument, (-9223372036854775808), is out of range (result is too large)") '(1/2) '(2.5)
             '(wrong-type-arg "abs argument, q, is a symbol but should be a real")
             '(wrong-type-arg "car argument, q, is a symbol but should be a pair")))

(check 'double-nesting-symbol-first
       (lambda ()
         (map (lambda (a b) (result (lambda () (- (+ a (car b))))))
              (list 1 big 1/3 0.5 "s")
              (list '(2) '(1) '(1/3) '(1) '(1))))
       (list -3 -9.223372036854775808e18 -2/3 -1.5
             '(wrong-type-arg "+ first argument, \"s\", is a string but should be a number")))

(check 'double-nesting-symbol-last
       (lambda ()
         (map (lambda (a b) (result (lambda () (list (vector-ref (car a) b)))))
              (list (list v) (list v) (list v) '(1))
              (list 0 4 5 0)))
       (list '(a) '(e)
             '(out-of-range "vector-ref second argument, 5, is out of range (it is too large)")
             '(wrong-type-arg "vector-ref first argument, 1, is an integer but should be a vector")))

(check 'double-nesting-two-symbols
       (lambda ()
         (map (lambda (a b c) (result (lambda () (+ (abs (- a b)) c))))
              (list 5 big small 1/2 1.5)
              (list 7 small 1 1/3 'q)
              (list 1 1 0 1 1)))
       (list 3 1.8446744073709552e19 9.223372036854775808e18 7/6
             '(wrong-type-arg "- second argument, q, is a symbol but should be a number")))

(check 'double-nesting-negation
       (lambda ()
         (map (lambda (a) (list (not (car (cdr a))) (not (memq (car a) '(1 2))) (not (eq? 'k (car a)))))
              (list '(k #f) '(1 0) '(3 ()))))
       '((#t #t #f) (#f #f #t) (#f #t #t)))

;; ---- nested calls with computed arguments ----

(check 'nested-computed-one
       (lambda ()
         (map (lambda (a) (result (lambda () (list (abs (car (cdr a)))))))
              (list (list 1 small) '(1 -1/2) '(1 -2.5) '(1 q) '(1))))
       (list '(out-of-range "abs argument, (-9223372036854775808), is out of range (result is too large)") '(1/2) '(2.5)
             '(wrong-type-arg "abs argument, q, is a symbol but should be a real")
             '(wrong-type-arg "car argument, (), is nil but should be a pair")))

(check 'nested-computed-two
       (lambda ()
         (map (lambda (a b) (result (lambda () (list (+ (car a) (abs b))))))
              (list (list big) '(1/2) '(1.5) '(1) '(q))
              (list 1 -1/3 -1 small 1)))
       (list '(9.223372036854775808e18) '(5/6) '(2.5) '(out-of-range "abs argument, (-9223372036854775808), is out of range (result is too large)")
             '(wrong-type-arg "+ first argument, q, is a symbol but should be a number")))

(check 'nested-computed-three
       (lambda ()
         (map (lambda (a b) (result (lambda () (list (substring str (car a) (abs b))))))
              (list '(1) '(0) '(4) '(q))
              (list -3 -5 -2 1)))
       (list '("el") '("hello")
             '(out-of-range "substring third argument, 2, is out of range (it is less than the start position)")
             '(wrong-type-arg "substring second argument, q, is a symbol but should be an integer")))

(check 'nested-computed-fresh-values
       (lambda ()
         (let ((a '(1 2)) (n 5000))
           (list (list (reverse a) (length (make-list n 'z)) (copy a))
                 (length (list (copy a) (make-list n 0) (reverse a))))))
       '(((2 1) 5000 (1 2)) 3))

(check 'nested-computed-with-symbol
       (lambda ()
         (map (lambda (a b) (result (lambda () (list (cons a (abs b)) (cons (abs b) a) (+ a (abs (- b)))))))
              (list 1 big 1/2)
              (list -2 1 -0.5)))
       (list '((1 . 2) (2 . 1) 3) (list (cons big 1) (cons 1 big) 9.223372036854775808e18) '((1/2 . 0.5) (0.5 . 1/2) 1.0)))

;; an unbound variable's value supplied by the hook, whose own code refills
;; the argument lists, goes beside the nested call's fresh value
(check 'hook-supplies-the-variable
       (lambda ()
         (let ((old (hook-functions *unbound-variable-hook*)))
           (set! (hook-functions *unbound-variable-hook*)
                 (list (lambda (h) (list (cons 1 2) (vector 3 4)) (set! (h 'result) (list (h 'variable) (make-list 2 'h))))))
           (let ((r (list (cons (reverse xs) hooked-a) (cons hooked-b (reverse xs)) (list (cons (copy xs) hooked-c)))))
             (set! (hook-functions *unbound-variable-hook*) old)
             r)))
       '(((2 1) hooked-a (h h)) ((hooked-b (h h)) 2 1) (((1 2) hooked-c (h h)))))

;; ---- deep nesting: each level keeps a value while the next one runs ----

(define (deep-form n leaf wrap)
  (let loop ((i 0) (f leaf))
    (if (= i n) f (loop (+ i 1) (wrap f)))))

(check 'deep-two-calls
       (lambda ()
         ((eval (list 'lambda '(x y) (deep-form 600 'y (lambda (f) (list '+ (list 'abs f) '(abs x)))))) 1 2))
       602)
(check 'deep-nested-computed
       (lambda ()
         ((eval (list 'lambda '(x y) (deep-form 600 'y (lambda (f) (list 'car (list 'cons '(car x) f)))))) '(7) 2))
       7)

(finish)
