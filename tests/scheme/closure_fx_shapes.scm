;; Calls of safe closures whose body is one form computed without the
;; evaluator's stack: a body that is one C call on the parameter (and a
;; constant), computed without binding it; a body computed by its own fx
;; function in the closure's let; and (and (pair? x) ...) bodies. The sites
;; run as statements (the evaluator's step) and as arguments (their fx
;; functions). Each case runs three ways (check.scm), so values and errors
;; are those of the general path.

(load "lib/check.scm")

;; ---- bodies that are one C call on the parameter ----
(define (b-inc x) (+ x 1))
(define (b-dec x) (- x 1))
(define (b-add5 x) (+ x 5))
(define (b-vref x) (vector-ref x 1))
(define (b-quote x) (cons x 'q))
(define (b-abs x) (abs x))
(define (b-car x) (car x))
(define (at-inc y) (b-inc y))
(define (at-dec y) (b-dec y))
(define (at-add5 y) (b-add5 y))
(define (at-vref y) (b-vref y))
(define (at-quote y) (b-quote y))
(define (at-abs y) (b-abs y))
(define (at-car y) (b-car y))
(define (at-inc-a y) (b-inc (car y)))
(define (at-vref-a y) (b-vref (car y)))
(define (at-abs-a y) (b-abs (car y)))

(check 'one-c-call-values
       (lambda ()
         (let ((v (vector 1 2 3)) (big (*zv* 'most-positive-fixnum)))
           (list (at-inc 41) (at-inc 8191) (at-inc -5) (at-inc 1.5) (real? (at-inc big)) (at-dec 0)
                 (at-add5 1) (at-vref v) (at-quote 1) (at-abs -4) (at-car '(7 8))
                 (at-inc-a '(1)) (at-vref-a (list v)) (at-abs-a '(-2))
                 (list (b-inc 1) (b-dec 1) (b-add5 1) (b-vref v) (b-quote 2) (b-abs -1) (b-car '(3)))
                 (+ (b-inc 1) (b-inc 2)) (list (b-inc (car '(4)))))))
       '(42 8192 -4 2.5 #t -1 6 2 (1 . q) 4 7 2 2 2 (2 0 6 2 (2 . q) 1 3) 5 (5)))

;; callees whose binding cannot change: the unchecked steps
(define-constant (h-inc x) (+ x 1))
(define-constant (h-abs x) (abs x))
(define-constant (h-pair x y) (list y x))
(define-constant (h-thunk) (list 'h))
(define (use-h y) (h-inc y))
(define (use-h-a y) (h-inc (car y)))
(define (use-h-abs y) (h-abs y))
(define (use-h-pair y) (h-pair y 2))
(define (use-h-pair-s y w) (h-pair y w))
(define (use-h-thunk) (h-thunk))
(define-constant (h-vref x) (vector-ref x 0))
(define (use-h-two y w) (+ (h-inc y) (h-vref w)))
(check 'unchecked-steps
       (lambda ()
         (list (use-h 1) (use-h-a '(2)) (use-h-abs -3) (use-h-pair 4) (use-h-pair-s 5 6) (use-h-thunk)
               (use-h-two 1 (vector 10)) (+ (h-inc 2) (h-vref (vector 20)))
               (error-message (lambda () (use-h 'x))) (error-message (lambda () (use-h-a 5)))
               (error-message (lambda () (use-h-two 1 (vector)))) (error-message (lambda () (use-h-two "s" 5)))))
       '(2 3 3 (2 4) (6 5) (h) 12 23
         (wrong-type-arg "+ first argument, x, is a symbol but should be a number")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (out-of-range "vector-ref first argument, #(), is out of range (it is too large)")
         (wrong-type-arg "+ first argument, \"s\", is a string but should be a number")))

;; wrong argument types give the general path's errors
(check 'one-c-call-errors
       (lambda ()
         (map error-message
              (list (lambda () (at-inc "a")) (lambda () (at-dec 'z)) (lambda () (at-vref (vector 1)))
                    (lambda () (at-vref 3)) (lambda () (at-abs "s")) (lambda () (at-car 5))
                    (lambda () (at-inc-a '(#\c))) (lambda () (list (b-inc "b"))) (lambda () (at-inc-a 5)))))
       '((wrong-type-arg "+ first argument, \"a\", is a string but should be a number")
         (wrong-type-arg "- first argument, z, is a symbol but should be a number")
         (out-of-range "vector-ref second argument, 1, is out of range (it is too large)")
         (wrong-type-arg "vector-ref first argument, 3, is an integer but should be a vector")
         (wrong-type-arg "abs argument, \"s\", is a string but should be a real")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "+ first argument, #\\c, is a character but should be a number")
         (wrong-type-arg "+ first argument, \"b\", is a string but should be a number")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")))

;; the callee redefined to another shape, to a C function, to another arity:
;; the site resolves again each time
(define (r-one x) (+ x 1))
(define (use-r y) (r-one y))
(define (use-r-a y) (r-one (car y)))
(define (use-r-arg y) (list (r-one y)))
(define (r-all y) (list (use-r y) (use-r-a (list y)) (use-r-arg y)))
(check 'callee-redefined
       (lambda ()
         (set! r-one (lambda (x) (+ x 1)))
         (let ((a (r-all 1)))
           (set! r-one (lambda (x) (* x 10)))
           (let ((b (r-all 2)))
             (set! r-one (lambda (x) (list x x)))
             (let ((c (r-all 3)))
               (set! r-one abs)
               (let ((d (r-all -4)))
                 (set! r-one (lambda (x y) x))
                 (let ((e (error-message (lambda () (use-r 5)))))
                   (set! r-one (lambda (x) (+ x 1)))
                   (list a b c d e (r-all 6))))))))
       '((2 2 (2)) (20 20 (20)) ((3 3) (3 3) ((3 3))) (4 4 (4))
         (wrong-number-of-args "(r-one y): not enough arguments: ((lambda (x y) ...) 5)") (7 7 (7))))

(define (r-abs x) (abs x))
(define (use-r-abs y) (r-abs y))
(define (use-r-abs-arg y) (list (r-abs y)))
(check 'one-argument-callee-redefined
       (lambda ()
         (set! r-abs (lambda (x) (abs x)))
         (let ((a (list (use-r-abs -1) (use-r-abs-arg -1))))
           (set! r-abs (lambda (x) (- x)))
           (let ((b (list (use-r-abs 2) (use-r-abs-arg 2))))
             (set! r-abs car)
             (let ((c (list (use-r-abs '(3)) (use-r-abs-arg '(3)) (error-message (lambda () (use-r-abs 3))))))
               (set! r-abs (lambda (x) (abs x)))
               (list a b c (use-r-abs -4))))))
       '((1 (1)) (-2 (-2)) (3 (3) (wrong-type-arg "car argument, 3, is an integer but should be a pair")) 4))

;; the C function of the body rebound: the body is walked again
(define c-fn car)
(define (c-app x) (c-fn x))
(define (c-app2 x) (c-fn2 x 1))
(define c-fn2 +)
(define (use-c y) (list (c-app y) (c-app (car (list y)))))
(define (use-c2 y) (list (c-app2 y) (c-app2 (car (list y)))))
(check 'body-function-rebound
       (lambda ()
         (set! c-fn car)
         (set! c-fn2 +)
         (let ((a (use-c '(1 2))) (a2 (use-c2 1)))
           (set! c-fn cdr)
           (set! c-fn2 -)
           (let ((b (use-c '(1 2))) (b2 (use-c2 1)))
             (set! c-fn (lambda (x) (list x)))
             (set! c-fn2 list)
             (let ((c (use-c 3)) (c2 (use-c2 2)))
               (set! c-fn car)
               (set! c-fn2 +)
               (list a a2 b b2 c c2 (use-c '(9)) (use-c2 9))))))
       '((1 1) (2 2) ((2) (2)) (0 0) ((3) (3)) ((2 1) (2 1)) (9 9) (10 10)))

;; ---- bodies computed by their fx function in the closure's let ----
(define (f-s x) (list x (+ x 1)))
(define (f-ss x y) (list y x))
(define (f-3s x y z) (vector z y x))
(define (f-th) (list 1 2))
(define (at-s y) (f-s y))
(define (at-a y) (f-s (car y)))
(define (at-ss y w) (f-ss y w))
(define (at-aa y w) (f-ss (car y) w))
(define (at-3s y w) (f-3s y w y))
(define (at-th) (f-th))
(define f-u-seen #f)
(define (f-u a) (set! f-u-seen a) a)
(define (at-p y) (f-s (f-u y)))
(check 'fx-bodies
       (lambda ()
         (list (at-s 1) (at-a '(2)) (at-ss 1 2) (at-aa '(3) 4) (at-3s 5 6) (at-th) (at-p 3)
               (list (f-s 7) (f-ss 8 9) (f-3s 1 2 3) (f-th))))
       '((1 2) (2 3) (2 1) (4 3) #(5 6 5) (1 2) (3 4) ((7 8) (9 8) #(3 2 1) (1 2))))

(check 'fx-body-errors
       (lambda ()
         (map error-message
              (list (lambda () (at-s "a")) (lambda () (at-a 1)) (lambda () (at-p 'b)) (lambda () (at-ss 1)))))
       '((wrong-type-arg "+ first argument, \"a\", is a string but should be a number")
         (wrong-type-arg "car argument, 1, is an integer but should be a pair")
         (wrong-type-arg "+ first argument, b, is a symbol but should be a number")
         (wrong-number-of-args "at-ss: not enough arguments: ((lambda (y w) ...) 1)")))

;; the callee redefined to a body of several forms, or unsafe
(define (g-one x) (list x))
(define (use-g y) (g-one y))
(check 'fx-body-callee-redefined
       (lambda ()
         (set! g-one (lambda (x) (list x)))
         (let ((a (use-g 1)))
           (set! g-one (lambda (x) (set! x (+ x 1)) (list x)))
           (let ((b (use-g 1)))
             (set! g-one (lambda (x) (list x x)))
             (list a b (use-g 2)))))
       '((1) (2) (2 2)))

;; the own let of a running call is never refilled: each call made while
;; one of the same closure runs (through a method of its argument) gets a
;; let of its own, at every depth
(define (o-make k)
  (openlet (inlet 'k k 'car (lambda (self)
                              (let ((k (let-ref self 'k)))
                                (if (= k 0) 'bottom (o-show (o-make (- k 1)))))))))
(define (o-show x) (list (let-ref x 'k) (car x) (let-ref x 'k)))
(define (o-ok? r k)
  (or (eq? r 'bottom)
      (and (= (car r) k) (= (caddr r) k) (o-ok? (cadr r) (- k 1)))))
(check 'own-let-not-refilled-in-deep-recursion
       (lambda ()
         (let ((r (o-show (o-make 3))))
           (list r (o-ok? (o-show (o-make 150)) 150) (o-show (o-make 0)))))
       '((3 (2 (1 (0 bottom 0) 1) 2) 3) #t (0 bottom 0)))

;; deep recursion through the evaluator in a body of one form
(define (d-walk x) (if (pair? x) (+ 1 (d-walk (cdr x))) 0))
(define (d-use l) (d-walk l))
(check 'deep-recursion
       (lambda () (list (d-use '(1 2 3)) (d-use (make-list 100000 1))))
       '(3 100000))

;; ---- (and (pair? x) ...) bodies ----
(define (p-head x) (and (pair? x) (car x)))
(define (p-second x) (and (pair? x) (+ 1 (car x))))
(define (p-other x) (and (integer? x) (> x 3)))
(define p-open (openlet (inlet 'pair? (lambda (self) #t) 'car (lambda (self) 'opened))))
(check 'and-pair-bodies
       (lambda ()
         (let ((l '(4 5)) (n 6))
           (list (p-head l) (p-head n) (p-head '()) (p-second l) (p-second n) (p-other n) (p-other 2)
                 (list (p-head l) (p-head n) (p-second l) (p-second 'a) (p-head p-open)))))
       '(4 #f #f 5 #f #t #f (4 #f 5 #f opened)))

(check 'and-pair-errors
       (lambda () (map error-message (list (lambda () (list (p-second '(a)))))))
       '((wrong-type-arg "+ second argument, a, is a symbol but should be a number")))

;; a body whose built-in reads the current let runs in the closure's own let:
;; car is the built-in there, whatever the caller's let binds to car
(define (written x) (object->string x #t))
(define (written-of-a x) (object->string (car x) #t))
(check 'printing-body-sees-own-let
       (lambda () (let ((car cdr)) (list (written #_car) (written-of-a (list #_car)) (written 'a))))
       '("car" "car" "a"))

(finish)
