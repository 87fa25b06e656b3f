;; set! of a variable by the shape of its value, and the increments: the
;; value stored, the numbers they make, and a target that has changed since
;; the form was first run (gone, constant, given a setter).

(load "lib/check.scm")

(define (ten) 10)
(define y 7)

;; by the shape of the value
(check 'constant (lambda () (let ((x 0)) (set! x 5) x)) 5)
(check 'constant-value (lambda () (let ((x 0)) (set! x 5))) 5)
(check 'quoted (lambda () (let ((x 0)) (set! x '(a b)) x)) '(a b))
;; a quote form of the wrong length is an error on every run, the variable unchanged
(check 'quote-too-many
       (lambda () (let ((x 0)) (list (error-message (lambda () (set! x (quote a b)))) x)))
       '((syntax-error "quote: too many arguments (quote a b)") 0))
(check 'quote-too-many-in-loop
       (lambda () (let ((x 0)) (list (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 2)) (set! x (quote a b))))) x)))
       '(syntax-error 0))
(check 'quote-dotted
       (lambda () (let ((x 0)) (list (error-type (lambda () (set! x (quote a . b)))) x)))
       '(syntax-error 0))
(check 'keyword (lambda () (let ((x 0)) (set! x :k) x)) :k)
(check 'symbol (lambda () (let ((x 0)) (set! x y) x)) 7)
(check 'symbol-unbound (lambda () (let ((x 0)) (error-type (lambda () (set! x no-such-variable))))) 'unbound-variable)
(check 'fx-value (lambda () (let ((x 0) (z 3)) (set! x (* z 2)) x)) 6)
(check 'evaluated-value (lambda () (let ((x 0)) (set! x (ten)) x)) 10)
(check 'evaluated-value-result (lambda () (let ((x 0)) (set! x (ten)))) 10)
(check 'cons (lambda () (let ((x '(1)) (z 0)) (set! x (cons z x)) x)) '(0 1))
(check 'cons-unbound-car (lambda () (let ((x '(1))) (error-type (lambda () (set! x (cons no-such-variable x)))))) 'unbound-variable)
(check 'value-error (lambda () (let ((x 1)) (list (error-type (lambda () (set! x (car x)))) x))) '(wrong-type-arg 1))

;; increments and decrements, by the kind of number
(define big 9223372036854775807)
(define small -9223372036854775808)
(check 'increment-table
       (lambda ()
         (map (lambda (n) (let ((x n)) (set! x (+ x 1)) x))
              (list 0 8190 8191 -1 big 1/3 9223372036854775807/2 2.5 1+2i)))
       (list 1 8191 8192 0 9223372036854775808.0 4/3 (+ 9223372036854775807/2 1) 3.5 2+2i))
(check 'increment-one-first (lambda () (let ((x 5)) (set! x (+ 1 x)) x)) 6)
(check 'decrement-table
       (lambda ()
         (map (lambda (n) (let ((x n)) (set! x (- x 1)) x))
              (list 1 0 8192 small 1/3 -9223372036854775807/2 2.5 1+2i)))
       (list 0 -1 8191 -9223372036854775809.0 -2/3 (- -9223372036854775807/2 1) 1.5 0+2i))
(check 'increment-overflow-every-run (lambda () (let ((n big)) (set! n (+ n 1)) n)) 9223372036854775808.0)
(check 'increment-error
       (lambda () (let ((x "a")) (list (error-message (lambda () (set! x (+ x 1)))) x)))
       (list (error-message (lambda () (+ "a" 1))) "a"))
(check 'increment-one-first-error
       (lambda () (let ((x "a")) (error-message (lambda () (set! x (+ 1 x))))))
       (error-message (lambda () (+ 1 "a"))))
(check 'decrement-error
       (lambda () (let ((x #\a)) (error-message (lambda () (set! x (- x 1))))))
       (error-message (lambda () (- #\a 1))))
(check 'increment-unbound
       (lambda () (error-type (lambda () (set! no-such-variable (+ no-such-variable 1)))))
       'unbound-variable)

;; a safe C function of the variable and one or two more arguments
(check 'function-of-self (lambda () (let ((x 3) (z 5)) (set! x (max x z)) x)) 5)
(check 'function-of-self-2 (lambda () (let ((x 3) (z 5)) (set! x (+ x z (* z 2))) x)) 18)
(check 'function-of-self-2-order
       (lambda () (let ((x 3) (p 'a) (q 'b)) (error-message (lambda () (set! x (+ x (car p) (car q)))))))
       (error-message (lambda () (car 'a))))
(check 'function-of-self-redefined
       (lambda () (let ((x 3) (z 5)) (let ((max min)) (set! x (max x z)) x)))
       3)

;; the target is looked up on every run
(define (setter-of e) (lambda (v) (with-let (sublet e 'v v) (set! x v))))
(check 'binding-gone
       (lambda ()
         (let* ((e (inlet 'x 1)) (f (setter-of e)))
           (f 2) (f 3)
           (cutlet e 'x)
           (list (error-type (lambda () (f 4))) (defined? 'x e))))
       '(unbound-variable #f))
(check 'binding-gone-increment
       (lambda ()
         (let* ((e (inlet 'x 1)) (f (lambda () (with-let e (set! x (+ x 1))))))
           (f) (f)
           (cutlet e 'x)
           (list (error-type f) (defined? 'x e))))
       '(unbound-variable #f))
(check 'made-constant
       (lambda ()
         (let* ((e (inlet 'x 1)) (f (setter-of e)))
           (f 2) (f 3)
           (with-let e (immutable! 'x))
           (list (error-type (lambda () (f 4))) (e 'x))))
       '(immutable-error 3))
(check 'setter-added
       (lambda ()
         (let* ((e (inlet 'x 1)) (f (setter-of e)))
           (f 2) (f 3)
           (set! (setter 'x e) (lambda (s v) (* v 10)))
           (f 4)
           (e 'x)))
       40)
(check 'setter-added-increment
       (lambda ()
         (let* ((e (inlet 'x 1)) (f (lambda () (with-let e (set! x (+ x 1))))))
           (f) (f)
           (set! (setter 'x e) (lambda (s v) (* v 10)))
           (f)
           (e 'x)))
       40)

;; a short string: the same error on every run
(check 'string-index-too-large
       (lambda () (let ((s (make-string 3 #\x))) (error-message (lambda () (set! (s 5) #\a)))))
       (let ((s (make-string 3 #\x))) (error-message (lambda () (set! (s 5) #\a)))))

(finish)
