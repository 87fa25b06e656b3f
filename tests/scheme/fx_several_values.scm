;; Calls whose arguments are calls of procedures that return several values
;; because a name their bodies call (mk) was bound to list when they were
;; made and is rebound to values since; beside them, procedures that return
;; several values through values or through a name bound to values from the
;; start. The values are spliced into the call's arguments as the general
;; path splices them, whatever computes the arguments: C calls, closure calls
;; and nested calls of one to four arguments, in bodies and in loops, in
;; callers made before the rebinding and after it, on their first and later
;; runs (check.scm runs each case three ways).

(load "lib/check.scm")

(define mk list)
(define cell (list 1 2))
(define vec (vector 0 1))
(define vals values)

;; the procedures: bound once, constant, and one of each calling another
(define (p2 a b) (mk a b))
(define (p1 a) (mk a))
(define (p0) (mk))
(define-constant (c2 a b) (mk a b))
(define-constant (c0) (mk 4 5))
(define-constant (cn a b) (c2 b a))
(define (pn a) (p2 a (+ a 1)))
(define-constant (v2 a) (vals a (* a 10)))
(define (d2 a) (values a a))

(define (k1 x) (list 'k1 x))
(define (k2 x y) (list 'k2 x y))
(define (k3 x y z) (list x y z))
(define (k4 x y z w) (vector x y z w))
(define (kr . r) r)
(define-constant (kc x y) (cons y x))

;; ---- callers made while mk is list, run once then ----
(define (early-repro) (cons (set-car! cell 3) (c0)))
(define (early-c-calls a l)
  (list (list (p2 a 1)) (+ 1 (length (c2 a a))) (vector a (c0) (car l)) (list a (p0) (p1 a))))
(define (early-closures a)
  (list (kr a (c2 a 2)) (k3 a (length (list (pn a))) 9) (kc (p1 a) a)))
(define (early-loop n)
  (do ((i 0 (+ i 1)) (acc () (cons (list i (c2 i n)) acc))) ((= i 2) acc)))
(define early-runs (list (early-repro) (early-c-calls 1 '(7)) (early-closures 1) (early-loop 5)))

(set! mk values)

;; ---- callers made after the rebinding, before any of the procedures ran
;; again: each procedure still carries the classification of its body made
;; while mk was list ----
(define (late-repro) (cons (set-car! cell 3) (c0)))
(define (late-c-calls a l)
  (list (list (p2 a 2)) (list (c0) a) (vector a (c2 a 3) (car l)) (list (car l) a (cadr l) (c0))
        (list (p0) a (p1 a)) (+ a (c2 a 2)) (max a (p2 5 3)) (list (c0) (c0)) (append l (list (pn a)))
        (list (v2 a) (d2 a))))
(define (late-nested a l)
  (list (car (list (c0) a)) (+ 1 (length (list a (p2 a a)))) (vector (list (c2 a 1)) a)
        (list (car l) (list (pn a) (cdr l))) (+ a (* 2 (p1 a))) (list (+ a 1) (list a (list (c0))))))
(define (late-closures a l)
  (list (k1 (p1 a)) (kr a (c2 a 2)) (kr (c0) (c0)) (k3 a (c2 2 3)) (k2 (k1 (p1 a)) a)
        (k4 a (car l) (c2 a 2)) (kc (p1 a) (car l)) (list (k3 (c0) 6))))
(define (late-loops a)
  (list (do ((i 0 (+ i 1)) (acc () (cons (list i (c2 i a)) acc))) ((= i 2) acc))
        (let loop ((i 0) (acc ())) (if (= i 2) (reverse acc) (loop (+ i 1) (cons (k3 i (p2 a i)) acc))))
        (map (lambda (i) (vector i (c0))) '(1 2))
        (do ((i 0 (+ i 1)) (r #f)) ((= i 2) r) (set! r (+ i (p2 i 1))))))
;; the arguments before the values run first, once each
(define (late-order)
  (let ((n 0))
    (let ((r (list (begin (set! n (+ n 1)) n) (vector-set! vec 0 n) (c2 n n) (vector-ref vec 0))))
      (list r n))))
(define (late-errors a)
  (map error-message
       (list late-repro (lambda () (cons a (p2 a 2))) (lambda () (cons (c2 a 2) a)) (lambda () (not (c0)))
             (lambda () (list (cons a (c0)))) (lambda () (vector-ref vec (p2 0 1)))
             (lambda () (string-append "s" (c2 a 2))) (lambda () (abs (d2 a)))
             (lambda () (k2 a (c2 a 2))) (lambda () (k1 (c0))) (lambda () (kc (cn a 2) a))
             (lambda () (k4 a a a (p0) a)))))

(check 'one-value-each-while-mk-was-list
       (lambda () early-runs)
       '((3 4 5) (((1 1)) 3 #(1 (4 5) 7) (1 () (1))) ((1 (1 2)) (1 1 9) (1 1)) ((1 (1 5)) (0 (0 5)))))

(check 'c-calls-made-after
       (lambda () (late-c-calls 1 '(7 8)))
       '((1 2) (4 5 1) #(1 1 3 7) (7 1 8 4 5) (#<unspecified> 1 1) 4 5 (4 5 4 5) (7 8 1 2) (1 10 1 1)))

(check 'nested-calls-made-after
       (lambda () (late-nested 2 '(5 6)))
       '(4 4 #((2 1) 2) (5 (2 3 (6))) 6 (3 (2 (4 5)))))

(check 'closure-calls-made-after
       (lambda () (late-closures 1 '(3)))
       '((k1 1) (1 1 2) (4 5 4 5) (1 2 3) (k2 (k1 1) 1) #(1 3 1 2) (3 . 1) ((4 5 6))))

(check 'loops-made-after
       (lambda () (late-loops 1))
       '(((1 1 1) (0 0 1)) ((0 1 0) (1 1 1)) (#(1 4 5) #(2 4 5)) 3))

(check 'arguments-before-the-values-run-once (lambda () (late-order)) '((1 1 1 1 1) 1))

(check 'argument-count-errors-made-after
       (lambda () (late-errors 1))
       '((wrong-number-of-args "cons: too many arguments: (cons 3 4 5)")
         (wrong-number-of-args "cons: too many arguments: (cons 1 1 2)")
         (wrong-number-of-args "cons: too many arguments: (cons 1 2 1)")
         (wrong-number-of-args "not: too many arguments: (not 4 5)")
         (wrong-number-of-args "cons: too many arguments: (cons 1 4 5)")
         (syntax-error "(#(1 1) 0 1) becomes (1 1), but 1 can't take arguments")
         (wrong-type-arg "string-append second argument, 1, is an integer but should be a string")
         (wrong-number-of-args "abs: too many arguments: (abs 1 1)")
         (wrong-number-of-args "k2: too many arguments: ((lambda (x y) ...) 1 1 2)")
         (wrong-number-of-args "k1: too many arguments: ((lambda (x) ...) 4 5)")
         (wrong-number-of-args "kc: too many arguments: ((lambda (x y) ...) 2 1 1)")
         (wrong-number-of-args "k4: too many arguments: ((lambda (x y z w) ...) 1 1 1 #<unspecified> 1)")))

(check 'callers-made-before
       (lambda ()
         (list (error-message early-repro) (error-message (lambda () (early-c-calls 1 '(7)))) (early-closures 1)
               (early-loop 5)))
       '((wrong-number-of-args "cons: too many arguments: (cons 3 4 5)")
         (wrong-number-of-args "length: too many arguments: (length 1 1)")
         ((1 1 2) (1 2 9) (1 . 1))
         ((1 1 5) (0 0 5))))

;; ---- mk back to list: one value again ----
(set! mk list)
(check 'back-to-one-value
       (lambda () (list (early-repro) (late-repro) (cons 1 (c0)) (k2 1 (p2 2 3)) (early-loop 5)))
       '((3 4 5) (3 4 5) (1 4 5) (k2 1 (2 3)) ((1 (1 5)) (0 (0 5)))))

;; ---- list itself rebound to values after the procedure was made (names
;; bound nowhere else, so that nothing keeps the call of three-values from
;; being computed by its fx function) ----
(define g (list 1 2))
(define (three-values) (list "s" #\c 1.5))
(define list values)
(define (cons-of-three) (cons (set-car! g 3) (three-values)))
(define repro (#_list (catch #t cons-of-three (lambda (type info) type))
                      (catch #t cons-of-three (lambda (type info) type))))
(set! list #_list)
(check 'list-rebound-to-values (lambda () (list repro g)) '((wrong-number-of-args wrong-number-of-args) (3 2)))

;; ---- an earlier argument rebinds the callee of a later one through let-set!
;; on the rootlet, and the new callee returns several values: names rebound
;; nowhere before, so that the later call was usable as an fx argument when
;; the call began ----
(define (one-value-a) 1)
(define (one-value-b) 1)
(define (one-value-c) 1)
(define (seven-eight) (values 7 8))
(define (rebinds-then-conses) (cons (let-set! (rootlet) 'one-value-a seven-eight) (one-value-a)))
(define (rebinds-then-lists) (list (begin (let-set! (rootlet) 'one-value-b seven-eight) 0) (one-value-b)))
(define (rebinds-nested) (vector-ref (vector (let-set! (rootlet) 'one-value-c seven-eight) (one-value-c)) 2))
(define rebinding-runs
  (list (catch #t rebinds-then-conses (lambda (type info) type))
        (rebinds-then-lists)
        (rebinds-nested)
        (begin (set! one-value-b (lambda () 1)) (rebinds-then-lists))))
(check 'an-argument-rebinds-a-later-ones-callee (lambda () rebinding-runs)
       '(wrong-number-of-args (0 7 8) 8 (0 7 8)))

(finish)
