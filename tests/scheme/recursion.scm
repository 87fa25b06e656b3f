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
         ;; parts of several cells each, and a test that reads the argument twice
         (define (fibw n) (if (< (* n 2) (+ n 2)) (* n 3) (+ (fibw (- n (abs -1))) (fibw (- (* n 1) 2)))))
         (list (fib 20) (fib 20.0) (fib 1/2) (fib2 15) (fib 0) (lst 3) (fibw 12) (fibw 12.0)))
       '(6765 6765.0 1/2 610 0 ((()) () ()) 432 432.0))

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

(finish)
