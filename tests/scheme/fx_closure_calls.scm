;; Calls of safe closures whose body is one fx-computed form, where the call
;; is itself computed as an argument of another call (the callee's binding
;; cannot change: define-constant), beside the same calls through plain
;; bindings. Each case runs three ways (check.scm), so values and errors are
;; those of the general path: arguments left to right, errors inside the
;; body, unbound arguments, a body reached again while a call of the same
;; closure runs, errors caught, escapes out of the body.

(load "lib/check.scm")

(define-constant (k-add1 x) (+ x 1))
(define-constant (k-sub1 x) (- x 1))
(define-constant (k-add2 x) (+ x 2))
(define-constant (k-vref x) (vector-ref x 2))
(define-constant (k-sqr x) (* x x))
(define-constant (k-head x) (and (pair? x) (car x)))
(define-constant (k-both x) (and (integer? x) (> x 3)))
(define-constant (k-pair x y) (list x y))
(define-constant (k-3 x y z) (vector z y x))
(define-constant (k-thunk) (list 1 2))
(define-constant (k-abs x) (abs x))
(define-constant (k-len x) (length x))

;; ---- values ----
(check 'one-argument-shapes
       (lambda ()
         (let ((n 41) (m 8191) (neg -5) (r 1.5) (v (vector 1 2 3)) (l '(7 8)))
           (list (k-add1 n) (k-add1 m) (k-add1 neg) (k-add1 r) (k-sub1 n) (k-sub1 0) (k-add2 n)
                 (k-vref v) (k-sqr n) (k-sqr r) (k-head l) (k-head n) (k-both n) (k-both 2)
                 (k-abs neg) (k-len l)
                 (k-add1 (car l)) (k-sqr (car l)) (k-vref (vector 4 5 6)) (k-head (cdr l)) (k-both (car l)))))
       '(42 8192 -4 2.5 40 -1 43 3 1681 2.25 7 #f #t #f 5 2 8 49 6 8 #t))

(check 'largest-and-smallest-integers
       (lambda ()
         (let ((big (*zv* 'most-positive-fixnum)) (small (*zv* 'most-negative-fixnum)))
           (list (real? (k-add1 big)) (= (k-add1 big) (+ big 1)) (real? (k-sub1 small)) (= (k-sub1 small) (- small 1)))))
       '(#t #t #t #t))

(check 'several-arguments
       (lambda ()
         (let ((a 1) (b 2) (c 3) (l '(4 5)))
           (list (k-pair a b) (k-pair (car l) (cadr l)) (k-pair a 'q) (k-3 a b c) (k-thunk)
                 (cons (k-pair b a) (k-3 c b a)))))
       '((1 2) (4 5) (1 q) #(3 2 1) (1 2) ((2 1) . #(1 2 3))))

;; the calls inside other calls and forms computed without frames
(check 'nested-in-other-calls
       (lambda ()
         (let ((x 3) (l '(1 2)))
           (list (+ (k-add1 x) (k-sqr x)) (if (k-both x) 'big 'small) (not (k-head l))
                 (k-add1 (k-add1 x)) (k-pair (k-add1 x) (k-sqr x)) (vector (k-thunk) (k-len l)))))
       '(13 small #f 5 (4 9) #((1 2) 2)))

;; ---- errors: the general path's, argument position and message included ----
(check 'errors-in-the-body
       (lambda ()
         (let ((s "str") (v2 (vector 1 2)) (n 5))
           (map error-message
                (list (lambda () (k-add1 s)) (lambda () (k-sub1 'a)) (lambda () (k-vref v2)) (lambda () (k-vref n))
                      (lambda () (k-sqr s)) (lambda () (k-both s)) (lambda () (k-len n)) (lambda () (+ 1 (k-add1 s)))))))
       '((wrong-type-arg "+ first argument, \"str\", is a string but should be a number")
         (wrong-type-arg "- first argument, a, is a symbol but should be a number")
         (out-of-range "vector-ref second argument, 2, is out of range (it is too large)")
         (wrong-type-arg "vector-ref first argument, 5, is an integer but should be a vector")
         (wrong-type-arg "* first argument, \"str\", is a string but should be a number")
         no-error
         no-error
         (wrong-type-arg "+ first argument, \"str\", is a string but should be a number")))

;; arguments are computed left to right, as the general path computes them
(check 'argument-order
       (lambda ()
         (let ((n 5))
           (map error-message
                (list (lambda () (k-pair (car n) (cdr n))) (lambda () (list (k-pair n (vector-ref n 0))))))))
       '((wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "vector-ref first argument, 5, is an integer but should be a vector")))

(check 'arity-errors
       (lambda ()
         (let ((n 5))
           (map error-message (list (lambda () (list (k-add1 n n))) (lambda () (list (k-pair n))) (lambda () (list (k-thunk n)))))))
       '((wrong-number-of-args "k-add1: too many arguments: ((lambda (x) ...) 5 5)")
         (wrong-number-of-args "k-pair: not enough arguments: ((lambda (x y) ...) 5)")
         (wrong-number-of-args "k-thunk: too many arguments: ((lambda () ...) 5)")))

;; an error in the body caught, then the same calls again: the lets are intact
(check 'caught-and-called-again
       (lambda ()
         (let ((a 1) (b 2) (s "s"))
           (list (catch #t (lambda () (+ 1 (k-pair a (k-add1 s)))) (lambda (type info) type))
                 (k-pair a b) (k-add1 a) (k-3 a b a))))
       '(wrong-type-arg (1 2) 2 #(1 2 1)))

;; ---- the own let reached again while a call runs ----
;; a method of the argument runs the same closure again inside its body
(define k-inner #f)
(define-constant (k-first x) (list x (car x) x))
(define k-obj
  (openlet (inlet 'car (lambda (self)
                         (if k-inner
                             'inner
                             (begin (set! k-inner #t) (cadr (k-first self))))))))
(check 'own-let-reached-again-through-a-method
       (lambda () (set! k-inner #f) (let ((y k-obj)) (let ((r (k-first y))) (list (eq? (car r) y) (cadr r) (eq? (caddr r) y)))))
       '(#t inner #t))

;; the same with three parameters: the inner call gets a let of its own
(define k3-inner #f)
(define-constant (k3-first x y w) (list x (car y) w))
(define k3-obj
  (openlet (inlet 'car (lambda (self)
                         (if k3-inner
                             'inner
                             (begin (set! k3-inner #t) (cadr (k3-first 1 self 3))))))))
(check 'own-let-of-three-reached-again
       (lambda () (set! k3-inner #f) (let ((a 'a) (y k3-obj) (c 'c)) (list (k3-first a y c) (k3-first c y a))))
       '((a inner c) (c inner a)))

;; ---- a body walked again after a binding it relied on changed ----
(define k-vec (vector 1 2 3))
(define-constant (k-g x) (vector-ref k-vec x))
(define (use-k-g y) (+ 0 (k-g y)))
(check 'binding-in-body-changes
       (lambda () (set! k-vec (vector 1 2 3)) (let ((a (use-k-g 1))) (set! k-vec (vector 10 20 30)) (list a (use-k-g 1))))
       '(2 20))

(define k-op car)
(define-constant (k-h x) (k-op x))
(define (use-k-h y) (list (k-h y)))
(check 'callee-in-body-rebound
       (lambda ()
         (let ((a (use-k-h '(1 2))))
           (set! k-op cdr)
           (let ((b (use-k-h '(1 2))))
             (set! k-op car)
             (list a b (use-k-h '(3))))))
       '((1) ((2)) (3)))

;; a classified call whose code gains an argument afterwards
(define-constant (k-one a) (+ a 1))
(define (call-k-one) (list (k-one 1)))
(check 'call-gains-an-argument
       (lambda ()
         (let ((form (cadr (caddr (procedure-source call-k-one)))))
           (set-cdr! (cdr form) ())
           (let ((a (call-k-one)))
             (set-cdr! (cdr form) (list 2))
             (let ((b (error-message call-k-one)))
               (set-cdr! (cdr form) (list 1))
               (list a b)))))
       '((2) (wrong-number-of-args "k-one: too many arguments: ((lambda (a) ...) 1 2)")))

;; ---- escapes ----
(define-constant (k-safe-div x) (quotient 10 x))
(check 'call/cc-out-of-an-argument
       (lambda ()
         (let ((n 2))
           (list (call/cc (lambda (k) (k-pair (k-safe-div n) (k 'escaped))))
                 (k-pair n (k-safe-div n)))))
       '(escaped (2 5)))

(define-constant (k-car x) (car x))
(check 'call/cc-out-of-the-body
       (lambda ()
         (let ((r (call/cc (lambda (k)
                             (let ((o (openlet (inlet 'car (lambda (self) (k 'out))))))
                               (list (k-car o)))))))
           (list r (k-car '(1)) (k-pair (k-car '(2)) (k-car '(3))))))
       '(out 1 (2 3)))

(check 'division-error-caught
       (lambda ()
         (let ((z 0)) (list (error-type (lambda () (list (k-safe-div z)))) (k-safe-div 5))))
       '(division-by-zero 2))

;; ---- plain (mutable) bindings: a site that sees a new callee ----
(define (p-inc x) (+ x 1))
(define (p-two x y) x)
(define (use-p-inc y) (list (p-inc y) (p-inc y)))
(check 'plain-binding-redefined
       (lambda ()
         (set! p-inc (lambda (x) (+ x 1)))
         (let ((a (use-p-inc 1)))
           (set! p-inc (lambda (x) (* x 10)))
           (let ((b (use-p-inc 2)))
             (set! p-inc p-two)
             (list a b (error-message (lambda () (use-p-inc 3)))))))
       '((2 2) (20 20) (wrong-number-of-args "p-two: not enough arguments: ((lambda (x y) ...) 3)")))

;; recursion through the evaluator: each level in a let of its own
(define (p-down n) (if (= n 0) '() (cons n (p-down (- n 1)))))
(define-constant (k-down n) (p-down n))
(check 'recursion-through-the-evaluator
       (lambda () (list (k-down 3) (length (k-down 1000))))
       '((3 2 1) 1000))

(finish)
