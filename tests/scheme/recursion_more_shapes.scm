;; Self-recursive functions whose if body nests another if or an and, or
;; combines three operands, or takes more parameters: each must give what a
;; chain of real calls gives.

(load "lib/check.scm")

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

;; 300000 levels (a million are in recursion.scm and recursion_integers.scm)
(check 'more-if-deep
       (lambda ()
         (define (mul n m) (if (< n 1) 0 (+ m (mul (- n 1) m))))
         (define (g n) (if (< n 1) 0 (+ 1 (g (- n 1)) (g -1))))
         (define (fi n) (if (< n 1) 0 (if (= n 1) 1 (+ (fi (- n 1)) (fi -1)))))
         (define (a x n) (if (= n 0) #t (and (> n 0) (a x (- n 1)) (a x 0))))
         (define (s a b c) (if (= a 0) (+ b c) (+ 1 (s (- a 1) c b))))
         (list (mul 300000 1) (g 300000) (fi 300000) (a 0 300000) (s 300000 0 0)))
       '(300000 300000 1 #t 300000))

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
