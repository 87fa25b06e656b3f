;; Self-recursive functions of the tak-like nesting, the typed fib-like runs,
;; and cond, and and or bodies: each must give what a chain of real calls
;; gives (values, errors, output, overflow into reals, depth).

(load "lib/check.scm")

(define (cond-deep-len l n) (cond ((null? l) n) ((not (pair? l)) 'dotted) (else (+ 1 (cond-deep-len (cdr l) n)))))
;; ---- the tak-like nesting and the typed fib-like runs ----

(define (rec-tak x y z)
  (if (not (< y x)) z (rec-tak (rec-tak (- x 1) y z) (rec-tak (- y 1) z x) (rec-tak (- z 1) x y))))
(check 'tak-shape
       (lambda ()
         (define (tk x y z) (if (not (< y x)) z (tk (tk (- x 1) y z) (tk (- y 1) z x) (tk (- z 1) x y))))
         (define (tk-list x y z)
           (if (not (< (car y) (car x))) z
               (tk-list (tk-list (list (- (car x) 1)) y z) (tk-list (list (- (car y) 1)) z x) (tk-list (list (- (car z) 1)) x y))))
         (list (tk 18 12 6) (rec-tak 12 8 4) (tk 12.0 8.0 4.0) (tk 3/2 1/2 5) (tk 1 2 3) (tk-list '(6) '(4) '(2))))
       '(7 5 5.0 3/2 3 (3)))

;; the typed runs give the general path's values, also past an overflow
;; (handed on mid-run) and on mixed kinds
(check 'fib-typed
       (lambda ()
         (define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
         (define (fibfp n) (if (< n 2.0) n (+ (fibfp (- n 1.0)) (fibfp (- n 2.0)))))
         (define (big n) (if (< n 2) 4611686018427387904 (+ (big (- n 1)) (big (- n 2)))))
         (define (prod n) (if (< n 2) 3037000500 (* (prod (- n 1)) (prod (- n 2)))))
         (define (down n) (if (< n -9223372036854775806) n (- (down (- n 1)) (down (- n 1)))))
         (list (fib 25) (fib 25.0) (fibfp 20.0) (fib 10.5)
               (big 3) (integer? (big 3)) (= (big 4) (* 5.0 4611686018427387904))
               (prod 2) (real? (prod 3)) (down -9223372036854775806)))
       (list 75025 75025.0 6765.0 99.5 13835058055282163712.0 #f #t (* 3037000500 3037000500) #t 0))

;; an error at level 1000 of each shape is caught, and the function then runs again
(define rec-fail #f)
(define (rec-deep n) (if (< n 1) 0 (+ (rec-deep (- n 1)) (rec-deep (if (eqv? n rec-fail) (car n) 0)))))
(define (rec-tak-fail x y z)
  (if (not (< y x)) (if (eqv? z rec-fail) (car z) z)
      (rec-tak-fail (rec-tak-fail (- x 1) y z) (rec-tak-fail (- y 1) z x) (rec-tak-fail (- z 1) x y))))
(check 'errors-mid-run
       (lambda ()
         (set! rec-fail 2)
         (let ((a (error-message (lambda () (rec-deep 1001))))
               (b (begin (set! rec-fail 4) (error-message (lambda () (rec-tak-fail 6 4 2))))))
           (set! rec-fail #f)
           (list a b (rec-deep 3) (rec-tak-fail 6 4 2))))
       (list (error-message (lambda () (car 2))) (error-message (lambda () (car 4))) 0 3))

;; the name rebound during a run: the calls after it go to the new value
(check 'tak-rebound
       (lambda ()
         (define (h x y z)
           (if (not (< y x)) (begin (if (= z 0) (set! h (lambda (a b c) (+ a b c 100)))) z)
               (h (h (- x 1) y z) (h (- y 1) z x) (h (- z 1) x y))))
         (h 4 2 0))
       105)

(check 'deep-len (lambda () (define (len l) (if (null? l) 0 (+ 1 (len (cdr l))))) (len (make-list 1000000 0))) 1000000)
;; ---- cond, and and or bodies ----

(check 'cond-shapes
       (lambda ()
         (define (ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (ack (- m 1) 1)) (else (ack (- m 1) (ack m (- n 1))))))
         (define (fact n) (cond ((= n 0) 1) (else (* n (fact (- n 1))))))
         (define (sum2 n m) (cond ((= n 0) m) (#t (+ n (sum2 (- n 1) (* m 2))))))
         (define (fib n) (cond ((< n 1) 0) ((= n 1) 1) (else (+ (fib (- n 1)) (fib (- n 2))))))
         (define (paths a b) (cond ((= a 0) 1) ((= b 0) 1) (else (+ (paths (- a 1) b) (paths a (- b 1))))))
         (define (dbl a b) (cond ((= a 0) b) ((= b 0) a) (else (* 2 (dbl (- a 1) b)))))
         (define (odds a b) (cond ((= a 0) b) ((odd? a) (odds (- a 1) (+ b 1))) (else (- (odds (- a 1) b) 1))))
         (list (ack 2 3) (ack 3 3) (ack 2 3.0) (ack 2.0 3) (fact 10) (fact 5.0) (sum2 3 1/2)
               (sum2 4 1) (sum2 4 1.5) (fib 20) (fib 10.5) (paths 4 4) (paths 4.0 4) (dbl 5 3) (dbl 5.0 3)
               (odds 10 0) (odds 10 0.5)))
       '(9 61 9 9 3628800 120.0 10 26 34.0 6765 0 70 70 96 96 0 0.5))

(check 'and-or-shape
       (lambda ()
         (define (tree-has? x y) (and (pair? x) (or (eq? (car x) y) (tree-has? (car x) y) (tree-has? (cdr x) y))))
         (define (find-big x n) (and (pair? x) (or (and (number? (car x)) (> (car x) n) (car x))
                                                   (find-big (cdr x) (+ n 1)) (find-big (cdr x) n))))
         (list (tree-has? '(a (b (c)) d) 'c) (tree-has? '(a (b) d) 'z) (tree-has? '() 'a)
               (find-big '(1 2 3 4) 2) (find-big '(1 2.5 3) 1) (find-big '(1 2) 5)))
       '(#t #f #f 4 2.5 #f))

;; Ackermann's nesting over integers runs on compiled chains; an overflow, an
;; error, a value of another kind or a loop compiled by a part gives what
;; real calls give
(define (typed-loop-sum n) (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i n) s)))
(check 'ack-typed
       (lambda ()
         (define (ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (ack (- m 1) 1)) (else (ack (- m 1) (ack m (- n 1))))))
         (define (g m n) (cond ((= m 0) (+ n 4611686018427387904)) ((= n 0) (g (- m 1) 4611686018427387904))
                               (else (g (- m 1) (g m (- n 1))))))
         (define (g2 m n) (cond ((= m 0) n) ((> n 4611686018427387904) (g2 (- m 1) n))
                                (else (g2 (- m 1) (g2 m (+ n 4611686018427387904))))))
         (define (g3 m n) (cond ((= m 0) (* n 3037000500)) ((= n 0) (g3 (- m 1) 3037000500))
                                (else (g3 (- m 1) (g3 m (- n 1))))))
         (define (h m n) (cond ((= m 0) (vector-ref #(1 2 3 4 5 6) n)) ((= n 0) (h (- m 1) 1))
                               (else (h (- m 1) (h m (- n 1))))))
         (define (e m n) (cond ((= m 0) (if (= n 1000) (error 'stop "at ~A" n) (+ n 1))) ((= n 0) (e (- m 1) 1))
                               (else (e (- m 1) (e m (- n 1))))))
         (define (p m n) (cond ((= m 0) (+ n (typed-loop-sum 3))) ((= n 0) (p (- m 1) 1))
                               (else (p (- m 1) (p m (- n 1))))))
         (list (ack 3 5) (ack 1 1000000) (ack 0 9223372036854775807) (g 1 1) (g 0 1) (g2 1 4611686018427387904)
               (g3 1 1) (g3 0 3037000500) (error-message (lambda () (h 1 5))) (h 1 3)
               (catch 'stop (lambda () (e 1 2000)) (lambda (type info) (apply format #f info))) (e 1 10) (e 2 3)
               (p 2 3) (ack 2 3) (ack 3 3)))
       (list 253 1000002 9223372036854775808.0 13835058055282164000.0 4611686018427387905 9223372036854776000.0
             (* 3037000500 3037000500 3037000500) (* 3037000500.0 3037000500)
             (error-message (lambda () (vector-ref #(1 2 3 4 5 6) 6))) 5 "at 1000" 12 9 241 9 61))

;; both self calls see the level's own arguments, and every part runs in the order of the form
(check 'cond-order-of-output
       (lambda ()
         (define (f a b) (cond ((= a 0) (display "z") b) ((= b 0) (display a) a)
                               (else (+ (f (- a 1) (begin (display b) b)) (f a (- b 1))))))
         (define (t x y) (and (begin (display x) (> x 0)) (or (= x y) (t (- x 1) y) (t (- x 2) y))))
         (define (ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (ack (- m 1) 1))
                                 (else (ack (begin (display m) (- m 1)) (ack m (begin (display n) (- n 1)))))))
         (list (with-output-to-string (lambda () (f 2 2))) (with-output-to-string (lambda () (t 4 -1)))
               (with-output-to-string (lambda () (ack 1 2)))))
       '("22z1z111z12" "43210-1010-1210-10" "1211"))

;; an integer that overflows becomes the real the general path gives
(check 'cond-overflow
       (lambda ()
         (define (fact n) (cond ((= n 0) 1) (else (* n (fact (- n 1))))))
         (define (big m n) (cond ((= m 0) n) ((= n 0) (big (- m 1) 4611686018427387904))
                                 (else (big (- m 1) (+ n (big 0 n))))))
         (list (= (fact 21) (* 21.0 (fact 20))) (real? (fact 21)) (big 1 1) (real? (big 2 0))))
       (list #t #t 2 #t))

(check 'cond-errors
       (lambda ()
         (define (ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (ack (- m 1) 1)) (else (ack (- m 1) (ack m (- n 1))))))
         (define (tree-has? x y) (and (pair? x) (or (eq? (car x) y) (tree-has? (car x) y) (tree-has? (cdr x) y))))
         (define (len2 x n) (cond ((null? x) n) ((= n 5) (vector-ref #(1) n)) (else (+ 1 (len2 (cdr x) (+ n 1))))))
         (list (error-message (lambda () (ack 'a 1))) (error-message (lambda () (ack 1 'b)))
               (error-message (lambda () (len2 '(1 2 3 4 5 6) 0))) (error-message (lambda () (len2 '(1 . 2) 0)))
               (ack 2 3) (tree-has? '(1 (2 . 3)) 3) (len2 '(1 2) 0)))
       (list (error-message (lambda () (= 'a 0))) (error-message (lambda () (= 'b 0)))
             (error-message (lambda () (vector-ref #(1) 5))) (error-message (lambda () (cdr 2))) 9 #f 4))

;; an error thrown at level 1000 is caught, and the function runs again
(check 'cond-error-deep-in-a-run
       (lambda ()
         (define (f n m) (cond ((= n 0) 0) ((= n 1000) (error 'stop "at ~A ~A" n m))
                               (else (+ 1 (f (- n 1) m)))))
         (define (t n m) (and (> n 0) (or (and (= n 1000) (= m 0) (error 'stop "or at ~A" n))
                                          (t (- n 1) m) (t 0 m))))
         (list (catch 'stop (lambda () (f 2000 1)) (lambda (type info) (apply format #f info))) (f 999 1) (f 10 1)
               (catch 'stop (lambda () (t 1500 0)) (lambda (type info) (apply format #f info))) (t 999 0) (t 3 5)))
       '("at 1000 1" 999 10 "or at 1000" #f #f))

(check 'cond-deep
       (lambda ()
         (define (all? x y) (and (pair? x) (or (null? (cdr x)) (all? '() y) (all? (cdr x) y))))
         (list (cond-deep-len (make-list 1000000 0) 0) (all? (make-list 1000000 0) 0)))
       '(1000000 #t))

;; the name rebound while the recursion runs: later self calls go to the new value
(check 'cond-name-rebound
       (lambda ()
         (define (ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (ack (- m 1) 1))
                                 (else (ack (- m 1) (ack (hook m) (- n 1))))))
         (define (hook m) (if (= m 1) (set! ack (lambda (m n) (* 100 n)))) m)
         (define (t x y) (and (pair? x) (or (eq? (car x) y) (t (hook2 (car x)) y) (t (cdr x) y))))
         (define (hook2 x) (if (eq? x 'r) (set! t (lambda (x y) (list 'new x)))) x)
         (list (ack 2 2) (t '(a (b) r c) 'c)))
       '(9999990000 (new (c))))

;; the combining function's name rebound while the recursion runs
;; each level calls what the name named when the level began
(define cond-plus +)
(define (cond-plus-hook n) (if (= n 3) (set! cond-plus (lambda (a b) (list a b)))) n)
(define (cond-plus-f n)
  (cond ((= n 0) 0) ((= n -1) -1) (else (cond-plus (cond-plus-f (- (cond-plus-hook n) 1)) (cond-plus-f -1)))))
(check 'cond-combiner-rebound
       (lambda ()
         (set! cond-plus +)
         (let ((r (list (error-message (lambda () (cond-plus-f 3))) (cond-plus-f 2))))
           (set! cond-plus +)
           r))
       (list (error-message (lambda () (+ '((0 -1) -1) -1))) '((0 -1) -1)))

;; a run started inside another keeps the outer run's pending values
(define (cond-inner x y) (and (pair? x) (or (eq? (car x) y) (cond-inner (car x) y) (cond-inner (cdr x) y))))
(define (cond-outer m n) (cond ((= m 0) (if (cond-inner '(a (b c)) 'c) (+ n 1) 0))
                               ((= n 0) (cond-outer (- m 1) 1)) (else (cond-outer (- m 1) (cond-outer m (- n 1))))))
(check 'cond-nested-runs (lambda () (list (cond-outer 2 3) (cond-outer 0 0))) '(9 1))

;; a combining function rebound to a closure that runs recursions of its own
;; on the engine, integer and object ones, while the outer run waits
(define nest-op +)
(define (nest-tree x y) (and (pair? x) (or (eq? (car x) y) (nest-tree (car x) y) (nest-tree (cdr x) y))))
(define (nest-ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (nest-ack (- m 1) 1)) (else (nest-ack (- m 1) (nest-ack m (- n 1))))))
(define (nest-f n) (cond ((= n 0) 0) ((= n -1) 1) (else (nest-op (nest-f (- n 1)) (nest-f -1)))))
(define (nest-sum n) (cond ((= n 0) 0) (else (+ n (nest-sum (- n 1))))))
(define (nest-g a b) (cond ((= a 0) b) ((= b 0) (nest-g (- a 1) 2)) (else (nest-op b (nest-g (- a 1) (- b 1))))))
(check 'nested-runs-in-combiner
       (lambda ()
         (set! nest-op (lambda (a b) (+ a b (nest-ack 2 2) (if (nest-tree '(a (b)) 'b) 1 0) (nest-sum 3))))
         (let ((r (list (nest-f 30) (nest-g 3 3))))
           (set! nest-op +)
           r))
       '(450 48))

(finish)
