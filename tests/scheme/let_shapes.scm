;; let and named let by the shape of their bindings and body: the forms
;; whose values or body are computed directly, the one-binding forms, and
;; the let each run makes, which lives as long as anything reaches it.

(load "lib/check.scm")

(define (ten) 10)
(define k 'b)
(define al '((a . 1) (b . 2)))

;; plain let, by binding count and by the kind of value and body
(check 'one-constant (lambda () (let ((x 1)) x)) 1)
(check 'one-symbol (lambda () (let ((x k)) x)) 'b)
(check 'one-call-fx (lambda () (let ((x (+ 1 2))) (* x x))) 9)
(check 'one-call-evaluated (lambda () (let ((x (ten))) (+ x 1))) 11)
(check 'one-call-evaluated-body (lambda () (let ((x (ten))) (display "") (+ x 1))) 11)
(check 'one-two-forms (lambda () (let ((x 2)) (set! x (* x 3)) (+ x 1))) 7)
(check 'one-three-forms (lambda () (let ((x 2) ) (set! x (* x 3)) (set! x (+ x 1)) x)) 7)
(check 'one-fx-body (lambda () (let ((x (car '(4 5)))) (+ x 1) (* x 2))) 8)
(check 'one-body-not-fx (lambda () (let ((x 3)) (ten))) 10)
(check 'assq (lambda () (let ((a (assq k al))) a)) '(b . 2))
(check 'assq-nil (lambda () (let ((l '())) (let ((a (assq k l))) a))) #f)
(check 'assq-error (lambda () (let ((l 3)) (error-type (lambda () (let ((a (assq k l))) a))))) 'wrong-type-arg)
(check 'assq-redefined
       (lambda () (let ((assq (lambda (x y) 'mine))) (let ((a (assq k al))) a)))
       'mine)
(check 'two (lambda () (let ((x 1) (y 2)) (list x y))) '(1 2))
(check 'three (lambda () (let ((x 1) (y 2) (z 3)) (list x y z))) '(1 2 3))
(check 'four (lambda () (let ((a 1) (b 2) (c 3) (d 4)) (list a b c d))) '(1 2 3 4))
(check 'two-several-forms (lambda () (let ((x 1) (y 2)) (set! x 5) (+ x y))) 7)
(check 'two-not-fx (lambda () (let ((x (ten)) (y 2)) (+ x y))) 12)
(check 'values-see-outer-scope (lambda () (let ((x 1)) (let ((x 2) (y x)) y))) 1)
(check 'values-see-outer-scope-3 (lambda () (let ((x 1)) (let ((y x) (x 2) (z x)) (list x y z)))) '(2 1 1))
(check 'inner-shadows (lambda () (let ((x 1)) (let ((x (+ x 1))) x))) 2)
(check 'left-to-right
       (lambda () (let ((l '())) (let ((a (set! l (cons 1 l))) (b (set! l (cons 2 l)))) l)))
       '(2 1))
(check 'fresh-let-per-run
       (lambda () (let loop ((i 0) (acc '())) (if (= i 3) (reverse acc) (loop (+ i 1) (cons (let ((x i)) (* x 10)) acc)))))
       '(0 10 20))
(check 'value-error (lambda () (error-type (lambda () (let ((x (car 1))) x)))) 'wrong-type-arg)
(check 'body-error (lambda () (error-type (lambda () (let ((x 1) (y 2)) (car x))))) 'wrong-type-arg)
(check 'unbound-value (lambda () (error-type (lambda () (let ((x no-such-variable)) x)))) 'unbound-variable)

;; named let: one, two and more fx values, or values that need the evaluator
(check 'named-a (lambda () (let loop ((i 0)) (if (< i 3) (loop (+ i 1)) i))) 3)
(check 'named-aa (lambda () (let loop ((i 0) (acc '())) (if (= i 3) acc (loop (+ i 1) (cons i acc))))) '(2 1 0))
(check 'named-fx (lambda () (let loop ((i 0) (a 1) (b 0)) (if (= i 5) (list a b) (loop (+ i 1) (+ a b) a)))) '(8 5))
(check 'named-not-fx (lambda () (let loop ((i (ten))) (if (> i 12) i (loop (+ i 1))))) 13)
(check 'named-values-see-outer (lambda () (let ((x 1)) (let loop ((x 2) (y x)) (list x y)))) '(2 1))
(check 'named-variable-as-name (lambda () (let f ((f 1)) f)) 1)
(check 'named-is-closure (lambda () (let loop ((a 1) (b 2)) (procedure? loop))) #t)
(check 'named-arity (lambda () (let loop ((a 1) (b 2)) (arity loop))) '(2 . 2))
(check 'named-wrong-args (lambda () (error-type (lambda () (let loop ((a 1)) (if (= a 1) (loop 1 2) a))))) 'wrong-number-of-args)
(define (stack-used) (car ((*zv* 'memory-usage) 'stack)))
(check 'named-loop-keeps-the-stack
       (lambda ()
         ;; both depths are read from the same argument position, on a later
         ;; run of the branch that reads them (its first run is deeper)
         (let loop ((i 0) (depths '()))
           (if (< i 1000000)
               (loop (+ i 1) (if (or (= i 10) (= i 11) (= i 999999)) (cons (stack-used) depths) depths))
               (and (= (length depths) 3) (= (car depths) (cadr depths))))))
       #t)

;; a named let without bindings marks its loop's let the same way on every run;
;; a named let* binds the same kind of procedure on every run
(check 'named-no-vars (lambda () (let loop () 5)) 5)
(check 'named-no-vars-funclet
       (lambda () (let loop () (let ((e (outlet (curlet)))) (list (eq? (e 'loop) loop) (funclet? e)))))
       '(#t #t))
(check 'named-let*-no-vars (lambda () (let* loop () (car (procedure-source loop)))) 'lambda)
(check 'named-let*-vars (lambda () (let* loop ((a 1) (b (+ a 1))) (car (procedure-source loop)))) 'lambda*)

;; a let made by a run stays intact while something reaches it
(define (captured) (let ((x 1)) (curlet)))
(define (captured-2) (let ((x 1) (y 2)) (curlet)))
(define (closure-over) (let ((x 1)) (lambda () x)))
(define (iterator-over) (let ((x 1)) (make-iterator (curlet))))
(define (continuation-in) (let ((x 1)) (call/cc (lambda (k) (curlet)))))
(check 'curlet-kept (lambda () (let-ref (captured) 'x)) 1)
(check 'curlet-kept-after-gc (lambda () (let ((e (captured))) (captured) (gc) (captured) (list (let-ref e 'x) (captured-2)))) (list 1 (inlet 'x 1 'y 2)))
(check 'lets-distinct (lambda () (let ((a (captured)) (b (captured))) (let-set! a 'x 5) (list (let-ref a 'x) (let-ref b 'x)))) '(5 1))
(check 'closure-kept (lambda () (let ((f (closure-over))) (closure-over) (gc) (f))) 1)
(check 'iterator-kept (lambda () (let ((it (iterator-over))) (iterator-over) (gc) (it))) '(x . 1))
(check 'continuation-kept (lambda () (let ((e (continuation-in))) (gc) (let-ref e 'x))) 1)

;; a let form re-entered while an earlier run of it is still going
(define (f n) (let ((x n)) (if (> n 0) (+ x (g (- n 1))) 0)))
(define (g n) (f n))
(check 're-entered-through-a-function (lambda () (f 3)) 6)
(define (f2 n) (let ((x n)) (if (> n 0) (+ x (f2 (- n 1))) 0)))
(check 're-entered-directly (lambda () (f2 4)) 10)
;; (+ x obj) calls obj's + method, which runs the form again
(define (f3 n obj) (let ((x n)) (if (> n 0) (+ x obj) 0)))
(define adder (openlet (inlet '+ (lambda (a b) (+ a (f3 (- a 1) b))))))
(check 're-entered-through-a-method (lambda () (f3 3 adder)) 6)

(finish)
