;; Self-recursive functions called from every place a call can come from: at
;; top level, from a function body, as an internal define, from a lambda, at
;; depth, from inside another recursion, and with the name rebound between
;; calls (to a function that calls the original, or to a C function). Each
;; gives what the general evaluator gives.

(load "lib/check.scm")

;; (if t z (if t2 (f ...) (op a (f ...)))) of two parameters, and the same
;; nested test as the zero remainder (or modulo) of the list's car
(define (o2 a b) (if (= a 0) b (if (odd? a) (o2 (- a 1) (+ b 1)) (+ 1 (o2 (- a 1) b)))))

(check 'top-level (lambda () (list (o2 0 3) (o2 5 0) (o2 6 1))) '(3 5 7))
(check 'from-a-function-body
       (lambda ()
         (define (g) (list (o2 2 0) (o2 5 1)))
         (list (g) (g)))
       '((2 6) (2 6)))
(check 'from-a-lambda (lambda () (map (lambda (a) (o2 a 0)) '(0 1 2 5))) '(0 1 2 5))
(check 'from-a-let-body (lambda () (let ((a 4)) (let ((b (o2 a 2))) (+ b (o2 3 0))))) 9)
(check 'at-depth
       (lambda ()
         (define (deep k) (if (= k 0) (o2 6 1) (car (list (deep (- k 1))))))
         (list (deep 40) (deep 3)))
       '(7 7))
(check 'inside-another-recursion
       (lambda ()
         (define (h k) (if (= k 0) '() (cons (o2 k 0) (h (- k 1)))))
         (h 4))
       '(4 3 2 1))

(check 'internal-define
       (lambda ()
         (define (f x)
           (define (rm n l)
             (if (null? l) '() (if (= (remainder (car l) n) 0) (rm n (cdr l)) (cons (car l) (rm n (cdr l))))))
           (rm 2 x))
         (define (f3 x)
           (define (rm n l)
             (if (null? l) '() (if (= (modulo (car l) n) 0) (rm n (cdr l)) (cons (car l) (rm n (cdr l))))))
           (rm 3 x))
         (define (fz x)
           (define (rm n l)
             (if (null? l) '() (if (zero? (remainder (car l) n)) (rm n (cdr l)) (cons (car l) (rm n (cdr l))))))
           (rm 2 x))
         (list (f (list 3 4 5)) (f (list 1 2 3 4 5 6 7)) (f '()) (f3 (list 3 4 5 6 7)) (fz (list -3 -4 5))))
       '((3 5) (1 3 5 7) () (4 5 7) (-3 5)))

;; the first call of a fresh function, whose nested test is the zero
;; remainder of the car: remainder, modulo and zero? give the same
(check 'nested-remainder-test
       (lambda ()
         (define (g n l) (if (null? l) 0 (if (= (remainder (car l) n) 0) 'yes (cons 1 (g n (cdr l))))))
         (define (h n l) (if (null? l) 0 (if (= (modulo (car l) n) 0) 'yes (cons 1 (h n (cdr l))))))
         (define (z n l) (if (null? l) 0 (if (zero? (remainder (car l) n)) 'yes (cons 1 (z n (cdr l))))))
         (list (g 2 (list 4)) (g 2 (list 3 5 4)) (g 2 (list 3)) (h 2 (list 4)) (h 2 (list 3 4)) (z 2 (list 3 6))))
       '(yes (1 1 . yes) (1 . 0) yes (1 . yes) (1 . yes)))
(define (g-rem n l) (if (null? l) 0 (if (= (remainder (car l) n) 0) 'yes (cons 1 (g-rem n (cdr l))))))
(define g-rem-first-calls (list (g-rem 2 (list 4)) (g-rem 3 (list 4 6))))
(check 'nested-remainder-test-at-top-level
       (lambda () (list g-rem-first-calls (g-rem 2 (list 4)) (g-rem 3 (list 4 6))))
       '((yes (1 . yes)) yes (1 . yes)))

;; the name rebound between calls to a function that calls the original,
;; then back: the runs that met the new binding leave the form as it was
(check 'name-rebound-between-calls
       (lambda ()
         (define (o a b) (if (= a 0) b (if (odd? a) (o (- a 1) (+ b 1)) (+ 1 (o (- a 1) b)))))
         (define (rm n l)
           (if (null? l) '() (if (= (remainder (car l) n) 0) (rm n (cdr l)) (cons (car l) (rm n (cdr l))))))
         (define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
         (define saved (list o rm fib))
         (let ((r1 (list (o 5 0) (rm 2 (list 1 2 3)) (fib 10))))
           (set! o (lambda (a b) ((car saved) a b)))
           (set! rm (lambda (n l) ((cadr saved) n l)))
           (set! fib (lambda (n) ((caddr saved) n)))
           (let ((r2 (list (o 6 0) (rm 2 (list 2 3 4 5)) (fib 11))))
             (set! o (car saved))
             (set! rm (cadr saved))
             (set! fib (caddr saved))
             (list r1 r2 (o 7 0) (rm 3 (list 3 4 5 6)) (fib 12)))))
       '((5 (1 3) 55) (6 (3 5) 89) 7 (4 5) 144))

;; the name rebound to a C function: a tail loop, a recursion whose self
;; call passes its parameters on in another order, and the nested shape
(check 'name-rebound-to-a-c-function
       (lambda ()
         (define (lp a b c) (if (> a 0) (+ a b c) (lp b c a)))
         (define (nl a b c) (if (> a 0) (+ a b c) (+ 1 (nl b c a))))
         (define (o a b) (if (= a 0) b (if (odd? a) (o (- a 1) (+ b 1)) (+ 1 (o (- a 1) b)))))
         (define s-lp lp)
         (define s-nl nl)
         (define s-o o)
         (let ((before (list (lp 0 0 5) (nl 0 0 5) (o 3 0))))
           (set! lp list)
           (set! nl list)
           (set! o list)
           (let ((during (list (s-lp 0 0 5) (s-o 3 0) (catch #t (lambda () (s-nl 0 0 5)) (lambda (type info) type)))))
             (set! lp s-lp)
             (set! nl s-nl)
             (set! o s-o)
             (list before during (lp 0 0 5) (nl 0 0 5) (o 3 0) (lp 0 5 0) (nl 0 5 0)))))
       '((5 7 3) ((0 5 0) (2 1) wrong-type-arg) 5 7 3 5 6))

;; a global name rebound and restored between calls
(define (o3 a b) (if (= a 0) b (if (odd? a) (o3 (- a 1) (+ b 1)) (+ 1 (o3 (- a 1) b)))))
(define o3-saved o3)
(define (o3-run) (list (o3 5 0) (o3 4 1)))
(check 'global-name-rebound
       (lambda ()
         (let ((r1 (o3-run)))
           (set! o3 (lambda (a b) (o3-saved a b)))
           (let ((r2 (o3-run)))
             (set! o3 o3-saved)
             (list r1 r2 (o3-run)))))
       '((5 5) (5 5) (5 5)))

(finish)
