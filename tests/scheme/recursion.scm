;; Functions whose only form is an if whose branch combines one or two self
;; calls by a safe C function: each runs in the call's own let, with the
;; pending values of its levels on the stack, and must give what a chain of
;; real calls gives: values, errors, output, overflow into reals, a name
;; rebound during the recursion, and a recursion deeper than the stack may
;; grow.

(load "lib/check.scm")

;; ---- shapes ----

(check 'two-self-calls
       (lambda ()
         (define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
         (define (fib2 n) (if (>= n 2) (+ (fib2 (- n 1)) (fib2 (- n 2))) n))
         (define (lst n) (if (< n 1) '() (cons (lst (- n 2)) (lst (- n 1)))))
         (list (fib 20) (fib 20.0) (fib 1/2) (fib2 15) (fib 0) (lst 3)))
       '(6765 6765.0 1/2 610 0 ((()) () ())))

(check 'plain-operand-first
       (lambda ()
         (define (len l) (if (null? l) 0 (+ 1 (len (cdr l)))))
         (define (fact n) (if (= n 0) 1 (* n (fact (- n 1)))))
         (define (copy x) (if (pair? x) (cons (car x) (copy (cdr x))) x))
         (list (len (make-list 5000 0)) (len '()) (fact 5) (fact 5.0) (copy '(1 2 3 . 4))))
       '(5000 0 120 120.0 (1 2 3 . 4)))

(check 'self-call-first
       (lambda ()
         (define (g n) (if (= n 0) 0 (- (g (- n 1)) n)))
         (define (g2 n) (if (> n 0) (- (g2 (- n 1)) n) 0))
         (define (rev-app x) (if (null? x) '(end) (append (rev-app (cdr x)) (list (car x)))))
         (list (g 3) (g2 3) (g2 3.5) (rev-app '(1 2 3))))
       '(-6 -6 -8.0 (end 3 2 1)))

;; an integer that overflows becomes the real the general path gives
(check 'overflow-into-reals
       (lambda ()
         (define (fact n) (if (= n 0) 1 (* n (fact (- n 1)))))
         (list (fact 20) (= (fact 21) (* 21.0 (fact 20))) (real? (fact 21)) (integer? (fact 21))))
       (list 2432902008176640000 #t #t #f))

;; ---- order of evaluation, output, errors ----

;; the parts run in the order of the form, each with its own level's argument
(check 'order-of-output
       (lambda ()
         (define (f n) (if (< n 1) (begin (display "z") 0) (+ (f (- n 1)) (begin (display n) n))))
         (define (h n) (if (< n 2) (begin (display (list n)) n) (+ (h (- n 1)) (h (- n 2)))))
         (define (k n) (if (= n 0) 0 (+ (begin (display n) n) (k (- n 1)))))
         (list (with-output-to-string (lambda () (f 3))) (with-output-to-string (lambda () (h 3)))
               (with-output-to-string (lambda () (k 3)))))
       '("z123" "(1)(0)(1)" "321"))

(check 'errors-as-the-general-path
       (lambda ()
         (define (len l) (if (null? l) 0 (+ 1 (len (cdr l)))))
         (define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
         (define (g n) (if (= n 0) 0 (- (g (- n 1)) (vector-ref #(0 1 2) n))))
         (list (error-message (lambda () (len '(1 2 . 3)))) (error-message (lambda () (fib 'a)))
               (error-message (lambda () (g 5)))
               ;; the same functions run again after an error
               (len '(1 2 3)) (fib 10) (g 2)))
       (list (error-message (lambda () (cdr 3))) (error-message (lambda () (< 'a 2)))
             (error-message (lambda () (vector-ref #(0 1 2) 3))) 3 55 -3))

;; an error thrown deep in a recursion is caught, and the function runs again
(check 'error-deep-in-a-run
       (lambda ()
         (define (f n) (if (= n 0) 0 (+ (if (= n 1000) (error 'stop "at ~A" n) 1) (f (- n 1)))))
         (list (catch 'stop (lambda () (f 2000)) (lambda (type info) (apply format #f info))) (f 999) (f 10)))
       '("at 1000" 999 10))

;; ---- depth ----

;; deeper than (*zv* 'max-stack-size) allows: stack-too-big, as real calls give
(define (deep-len l) (if (null? l) 0 (+ 1 (deep-len (cdr l)))))
(define (deep-try n)
  (let ((old (*zv* 'max-stack-size)))
    (dynamic-wind
      (lambda () (set! (*zv* 'max-stack-size) 65536))
      (lambda () (catch #t (lambda () (deep-len (make-list n 0))) (lambda (type info) type)))
      (lambda () (set! (*zv* 'max-stack-size) old)))))
(check 'stack-too-big (lambda () (list (deep-try 10000) (deep-try 1000000) (deep-len '(1 2)))) '(10000 stack-too-big 2))

(define (cond-deep-len l n) (cond ((null? l) n) ((not (pair? l)) 'dotted) (else (+ 1 (cond-deep-len (cdr l) n)))))
(define (cond-deep-try n)
  (let ((old (*zv* 'max-stack-size)))
    (dynamic-wind
      (lambda () (set! (*zv* 'max-stack-size) 65536))
      (lambda () (catch #t (lambda () (cond-deep-len (make-list n 0) 0)) (lambda (type info) type)))
      (lambda () (set! (*zv* 'max-stack-size) old)))))
(define (cond-ack m n) (cond ((= m 0) (+ n 1)) ((= n 0) (cond-ack (- m 1) 1)) (else (cond-ack (- m 1) (cond-ack m (- n 1))))))
(define (cond-ack-try n)
  (let ((old (*zv* 'max-stack-size)))
    (dynamic-wind
      (lambda () (set! (*zv* 'max-stack-size) 65536))
      (lambda () (catch #t (lambda () (cond-ack 1 n)) (lambda (type info) type)))
      (lambda () (set! (*zv* 'max-stack-size) old)))))
(check 'cond-stack-too-big
       (lambda () (list (cond-deep-try 10000) (cond-deep-try 1000000) (cond-ack-try 1000) (cond-ack-try 1000000)))
       '(10000 stack-too-big 1002 stack-too-big))


(check 'deep-recursions
       (lambda ()
         (define (len l) (if (null? l) 0 (+ 1 (len (cdr l)))))
         (define (h n) (if (> n 0) (+ (h (- n 1)) (h -1)) 0))
         (list (len (make-list 1000000 0)) (h 200000)))
       '(1000000 0))

;; ---- the name rebound ----

;; a self call goes to whatever the name means when it is made
(define (rec-old n) (if (= n 0) 0 (+ 1 (rec-old (- n 1)))))
(define rec-saved rec-old)
(set! rec-old (lambda (n) (* 100 n)))
(check 'name-rebound-by-set (lambda () (list (rec-saved 5) (rec-saved 0))) '(401 0))

(define (rec-fib n) (if (< n 2) n (+ (rec-fib (- n 1)) (rec-fib (- n 2)))))
(define rec-fib-saved rec-fib)
(define (rec-fib n) (list n))
(check 'name-rebound-by-define (lambda () (error-message (lambda () (rec-fib-saved 3))))
       (error-message (lambda () (+ '(2) '(1)))))

;; a part that rebinds the name mid-recursion: later self calls go to the new value
(check 'name-rebound-mid-recursion
       (lambda ()
         (define (f n) (if (= n 0) 0 (+ (hook n) (f (- n 1)))))
         (define (hook n) (if (= n 3) (set! f (lambda (n) 1000))) n)
         (f 5))
       1012)

;; the combining function rebound locally: the call goes to the local one
(check 'combiner-shadowed
       (lambda ()
         (define (f n) (if (= n 0) 0 (+ 1 (f (- n 1)))))
         (let ((+ -)) (list (f 4) (+ 5 1))))
       '(4 4))

;; the combining function's global name rebound while the recursion runs:
;; each level calls what the name named when the level began
(define rec-plus +)
(define (rec-plus-hook n) (if (= n 2) (set! rec-plus (lambda (a b) (list a b)))) n)
(define (rec-plus-g n) (if (= n 0) 0 (rec-plus (rec-plus-hook n) (rec-plus-g (- n 1)))))
(define (rec-plus-h n) (if (= n 0) 0 (rec-plus (rec-plus-h (- n 1)) (rec-plus-hook n))))
(check 'combiner-rebound
       (lambda ()
         (set! rec-plus +)
         (let ((a (error-message (lambda () (rec-plus-g 3)))))
           (set! rec-plus +)
           (list a (rec-plus-h 3) (rec-plus-h 1))))
       (list (error-message (lambda () (+ 2 '(1 0)))) 6 '(0 1)))

;; ---- nested runs ----

;; a run started inside another keeps the outer run's pending values
(define (inner-len l) (if (null? l) 0 (+ 1 (inner-len (cdr l)))))
(define (outer-sum x) (if (null? x) 0 (+ (inner-len (car x)) (outer-sum (cdr x)))))
(check 'nested-runs (lambda () (outer-sum '((1 2) (3) () (4 5 6 7)))) 7)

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
               (b (begin (set! rec-fail 1) (error-message (lambda () (rec-tak-fail 6 4 2))))))
           (set! rec-fail #f)
           (list a b (rec-deep 3) (rec-tak-fail 6 4 2))))
       (list (error-message (lambda () (car 2))) 'no-error 0 3))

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

;; ---- if bodies of a nested if or and, three operands, more parameters ----

(check 'more-if-shapes
       (lambda ()
         (define (s3 n) (if (< n 1) 0 (+ n (s3 (- n 1)) (s3 (- n 2)))))
         (define (s3m n) (if (>= n 1) (+ n (s3m (- n 1)) (s3m (- n 2))) 0))
         (define (trib n) (if (< n 1) 1 (+ (trib (- n 1)) (trib (- n 2)) (trib (- n 3)))))
         (define (lst3 x) (if (null? x) '() (list (car x) (lst3 (cdr x)) (length (lst3 (cdr x))))))
         (define (fibi n) (if (< n 1) 0 (if (= n 1) 1 (+ (fibi (- n 1)) (fibi (- n 2))))))
         (define (paths a b) (if (= a 0) 1 (if (= b 0) 1 (+ (paths (- a 1) b) (paths a (- b 1))))))
         (define (mul n m) (if (< n 1) 0 (+ m (mul (- n 1) m))))
         (define (mulm n m) (if (>= n 1) (+ m (mulm (- n 1) m)) 0))
         (define (app x y) (if (null? x) y (cons (car x) (app (cdr x) y))))
         (define (sw a b c) (if (= a 0) (list b c) (cons a (sw (- a 1) c b))))
         (define (sum3 a b c) (if (= a 0) (+ b c) (+ a (sum3 (- a 1) c b))))
         (define (all-pos? x n) (if (null? x) #t (and (> n 0) (all-pos? (cdr x) (- n 1)) (all-pos? (cdr x) (- n 2)))))
         (define (odds a b) (if (= a 0) b (if (odd? a) (odds (- a 1) (+ b 1)) (- (odds (- a 1) b) 1))))
         (list (s3 10) (s3 10.0) (s3 7/2) (s3m 10) (s3m 10.5) (trib 10) (trib 10.0) (lst3 '(a b c))
               (fibi 20) (fibi 20.0) (fibi 21/2) (paths 4 4) (paths 4.0 4) (paths 3 4.0)
               (mul 5 3) (mul 5 2.5) (mul 5.0 1/2) (mulm 5 3) (mulm 5.5 3) (app '(a b) '(c)) (sw 3 'x 'y) (sw 2.0 1 2)
               (sum3 4 1 2) (sum3 4 1.5 2) (all-pos? '(a b) 2) (all-pos? '(a b) 3) (all-pos? '(a b) 3.0)
               (all-pos? '() -1) (odds 10 0) (odds 10 0.5) (odds 9 1/2)))
       '(364 364.0 9 364 435.5 653 653 (a (b (c () 0) 3) 3) 6765 6765 0 70 70 35 15 12.5 5/2 15 15 (a b c)
         (3 2 1 y x) (2.0 1.0 1 2) 13 13.5 #f #t #t #t 0 0.5 3/2))

;; every part runs in the order of the form, each self call with its own level's arguments
(check 'more-if-order-of-output
       (lambda ()
         (define (s3 n) (if (< n 1) (begin (display "z") 0) (+ (begin (display n) n) (s3 (- n 1)) (s3 (- n 2)))))
         (define (t3 n) (if (< n 1) (begin (display (list n)) 1) (+ (t3 (- n 1)) (t3 (- n 2)) (t3 (- n 3)))))
         (define (fi n) (if (< n 1) (begin (display "z") 0) (if (= n 1) (begin (display "o") 1) (+ (fi (- n 1)) (fi (- n 2))))))
         (define (p a b) (if (= a 0) (begin (display "a") 1) (if (= b 0) (begin (display "b") 1)
                                                                  (+ (p (- a 1) (begin (display b) b)) (p a (- b 1))))))
         (define (ap x n) (if (null? x) (begin (display n) #t)
                              (and (begin (display (car x)) (> n 0)) (ap (cdr x) (- n 1)) (ap (cdr x) (- n 2)))))
         (define (od a b) (if (= a 0) b (if (odd? a) (od (- a 1) (begin (display a) b)) (- (od (- a 1) b) (begin (display a) 1)))))
         (list (with-output-to-string (lambda () (s3 3))) (with-output-to-string (lambda () (t3 2)))
               (with-output-to-string (lambda () (fi 3))) (with-output-to-string (lambda () (p 2 2)))
               (with-output-to-string (lambda () (ap '(a b c) 4))) (with-output-to-string (lambda () (ap '(a b) 1)))
               (with-output-to-string (lambda () (od 4 0)))))
       '("321zzz1zz" "(0)(-1)(-2)(0)(-1)" "ozo" "22a1ab11abb" "abc10c0-1bc0-1c" "ab" "3124"))

;; errors as the general path gives them, and the functions then run again
(check 'more-if-errors
       (lambda ()
         (define (s3 n) (if (< n 1) 0 (+ n (s3 (- n 1)) (s3 (- n 2)))))
         (define (mul n m) (if (< n 1) 0 (+ m (mul (- n 1) m))))
         (define (sum3 a b c) (if (= a 0) (+ b c) (+ a (sum3 (- a 1) c b))))
         (define (ap x n) (if (null? x) #t (and (> n 0) (ap (cdr x) (- n 1)) (ap (cdr x) (- n 2)))))
         (define (od a b) (if (= a 0) b (if (odd? a) (od (- a 1) (+ b 1)) (- (od (- a 1) b) 1))))
         (list (error-message (lambda () (s3 'a))) (error-message (lambda () (mul 3 'b)))
               (error-message (lambda () (sum3 2 1 'c))) (error-message (lambda () (ap '(1 . 2) 5)))
               (error-message (lambda () (od 4 'd)))
               (s3 3) (mul 3 2) (sum3 2 1 2) (ap '(1 2) 5) (od 4 0)))
       (list (error-message (lambda () (< 'a 1))) (error-message (lambda () (+ 'b 0)))
             (error-message (lambda () (+ 1 'c))) (error-message (lambda () (cdr 2)))
             (error-message (lambda () (+ 'd 1))) 7 6 6 #t 0))

;; an error thrown at level 1000 is caught, and the function runs again
(check 'more-if-error-deep-in-a-run
       (lambda ()
         (define (f n m) (if (= n 0) 0 (+ (if (= n 1000) (error 'stop "at ~A ~A" n m) 1) (f (- n 1) m))))
         (define (g n) (if (< n 1) 0 (+ (if (= n 1000) (error 'stop "three at ~A" n) 1) (g (- n 1)) (g -1))))
         (define (a x n) (if (= n 0) #t (and (if (= n 1000) (error 'stop "and at ~A" n) #t) (a x (- n 1)) (a x 0))))
         (define (stop info) (apply format #f info))
         (list (catch 'stop (lambda () (f 2000 1)) (lambda (type info) (stop info))) (f 999 1)
               (catch 'stop (lambda () (g 2000)) (lambda (type info) (stop info))) (g 999)
               (catch 'stop (lambda () (a 0 2000)) (lambda (type info) (stop info))) (a 0 999)))
       '("at 1000 1" 999 "three at 1000" 999 "and at 1000" #t))

;; a million levels
(check 'more-if-deep
       (lambda ()
         (define (mul n m) (if (< n 1) 0 (+ m (mul (- n 1) m))))
         (define (g n) (if (< n 1) 0 (+ 1 (g (- n 1)) (g -1))))
         (define (fi n) (if (< n 1) 0 (if (= n 1) 1 (+ (fi (- n 1)) (fi -1)))))
         (define (a x n) (if (= n 0) #t (and (> n 0) (a x (- n 1)) (a x 0))))
         (define (s a b c) (if (= a 0) (+ b c) (+ 1 (s (- a 1) c b))))
         (list (mul 1000000 1) (g 1000000) (fi 1000000) (a 0 1000000) (s 1000000 0 0)))
       '(1000000 1000000 1 #t 1000000))

;; the name rebound while the recursion runs: later self calls go to the new value
(check 'more-if-name-rebound
       (lambda ()
         (define (mul n m) (if (< n 1) 0 (+ m (mul (hook n) m))))
         (define (hook n) (if (= n 3) (set! mul (lambda (n m) 1000))) (- n 1))
         (define (a x n) (if (null? x) #t (and (> n 0) (a (cdr x) (hook2 n)) (a (cdr x) (- n 2)))))
         (define (hook2 n) (if (= n 2) (set! a (lambda (x n) (list 'new n)))) (- n 1))
         (define (t n) (if (< n 1) 0 (+ n (t (hook3 n)) (t (- n 2)))))
         (define (hook3 n) (if (= n 2) (set! t (lambda (n) 100))) (- n 1))
         (list (mul 5 1) (a '(1 2 3) 3) (t 4)))
       '(1004 (new 1) 510))

;; the three-operand combining function rebound while the recursion runs:
;; each level calls what the name named when the level began
(define more-op +)
(define (more-hook n) (if (= n 2) (set! more-op (lambda (a b c) (* 100 (+ a b c))))) n)
(define (more-f n) (if (< n 1) 0 (more-op (more-hook n) (more-f (- n 1)) (more-f -1))))
(check 'more-if-combiner-rebound
       (lambda () (set! more-op +) (let ((r (more-f 4))) (set! more-op +) r))
       109)

;; a run inside the combining function of another keeps the outer run's values
(define more-op2 +)
(define (more-inner x n) (if (null? x) #t (and (> n 0) (more-inner (cdr x) (- n 1)) (more-inner (cdr x) (- n 2)))))
(define (more-s3 n) (if (< n 1) 0 (+ n (more-s3 (- n 1)) (more-s3 (- n 2)))))
(define (more-g n m) (if (< n 1) m (more-op2 m (more-g (- n 1) m))))
(check 'more-if-nested-runs
       (lambda ()
         (set! more-op2 (lambda (a b) (+ a b (if (more-inner '(a b) 3) (more-s3 4) 0))))
         (let ((r (more-g 3 1))) (set! more-op2 +) r))
       46)

;; bodies computed through their fx evaluators: a call of the function in
;; the argument of another call
(define (wr-fact n) (if (= n 0) 1 (* n (wr-fact (- n 1)))))
(define (wr-factm n) (if (> n 0) (* n (wr-factm (- n 1))) 1))
(define (wr-all x n) (if (null? x) #t (and (> n 0) (wr-all (cdr x) (- n 1)) (wr-all (cdr x) (- n 2)))))
(define (wr-fib n) (cond ((< n 1) 0) ((= n 1) 1) (else (+ (wr-fib (- n 1)) (wr-fib (- n 2))))))
(define (wr-has? x y) (and (pair? x) (or (eq? (car x) y) (wr-has? (car x) y) (wr-has? (cdr x) y))))
(define (wr-use n)
  (list (wr-fact n) (wr-factm n) (wr-all '(a b) n) (wr-fib n) (wr-has? '(1 (2 (3))) n)))
(define (wr-deep n) (list (wr-fact n)))
(check 'fx-evaluated-bodies
       (lambda ()
         (list (wr-use 3) (wr-use 2) (wr-use 10.0) (error-message (lambda () (wr-use 'c)))
               (= (car (wr-deep 21)) (* 21.0 (car (wr-deep 20)))) (wr-use 4)))
       (list '(6 6 #t 2 #t) '(2 2 #f 1 #t) '(3628800.0 3628800.0 #t 55 #f) (error-message (lambda () (= 'c 0))) #t
             '(24 24 #t 3 #f)))

(finish)
