;; A let made at top level (inlet, sublet of the rootlet) that binds the name
;; of a built-in or of a global function is seen by every piece of code that
;; can reach it, whichever way it reaches it: with-let, a closure made inside
;; it, eval, eval-string and load in it, a sublet of it, a let whose outlet is
;; set to it. Code that cannot reach it keeps the global binding, before and
;; after the let is entered. The strongest shape is a lambda form evaluated
;; outside the let first and inside it afterwards: the closure made inside
;; shares the body whose operations the outside calls stored.

(load "lib/check.scm")

(define (plus . args) (cons 'plus args))
(define (times . args) (cons 'times args))
(define (square x) (* x x))

;; the lambda form that (shared-lambda) expands to, made afresh by each case
(define shared #f)
(define-macro (shared-lambda) shared)
(define (share! form) (set! shared form) form)

;; with-let, before and after, with unrelated code around it
(check 'with-let
       (lambda ()
         (define (outside a) (+ a 1))
         (share! (list 'lambda '(x) (list '+ 'x 1)))
         (let ((e (inlet '+ plus)))
           (list ((shared-lambda) 1) ((shared-lambda) 2) (outside 1)
                 (with-let e ((shared-lambda) 1))
                 (with-let e (+ 1 2))
                 (outside 3) ((shared-lambda) 3)
                 (with-let e (let loop ((i 0)) (if (pair? i) i (loop (+ i 1))))))))
       '(2 3 2 (plus 1 1) (plus 1 2) 4 4 (plus 0 1)))

;; closures made inside the let, each called twice
(check 'closure-made-inside
       (lambda ()
         (let* ((e (inlet '+ plus '< (lambda (a b) #f)))
                (lf (list 'lambda '(x) (list 'if (list '< 'x 0) ''negative (list '+ 'x 1))))
                (outside (eval lf))
                (a (outside 1))
                (b (outside -1))
                (f (with-let e (lambda (x) (if (< x 0) 'negative (+ x 1)))))
                (g (with-let e (lambda (n) (do ((i n (+ i 1))) ((pair? i) i)))))
                (h (eval lf e)))
           (list a b (f 1) (f -2) (g 0) (g 0) (h 1) (h -1) (+ 1 2) (< 1 2) (outside 1))))
       '(2 negative (plus 1 1) (plus -2 1) (plus 0 1) (plus 0 1) (plus 1 1) (plus -1 1) 3 #t 2))

;; eval in the let of forms run outside it first, and outside again afterwards
(check 'eval-in-it
       (lambda ()
         (let* ((e (inlet '+ plus '* times 'square (lambda (x) 'squared)))
                (lf (list 'lambda '(x) (list '+ (list '* 'x 3) 1)))
                (sq (list 'lambda '(x) (list 'square 'x)))
                (f (eval lf))
                (g (eval sq))
                (outside (list (f 2) (f 2) (g 3) (g 3)))
                (fe (eval lf e))
                (ge (eval sq e)))
           (list outside (fe 2) (fe 2) (ge 3) (ge 3) (f 2) (g 3) (eval (list '+ 1 2) e))))
       '((7 7 9 9) (plus (times 2 3) 1) (plus (times 2 3) 1) squared squared 7 9 (plus 1 2)))

(check 'eval-string-and-load-in-it
       (lambda ()
         (share! (list 'lambda '(x) (list '+ 'x 1)))
         (let ((e (inlet '+ plus)))
           (list ((shared-lambda) 1) ((shared-lambda) 1)
                 (eval-string "((shared-lambda) 2)" e) (load "aux/shared_lambda_call.scm" e)
                 (eval-string "((shared-lambda) 2)") (load "aux/shared_lambda_call.scm"))))
       '(2 2 (plus 2 1) (plus 3 1) 3 4))

;; the let placed under another: sublet of it, and a let whose outlet is set to it
(check 'sublet-of-it
       (lambda ()
         (let* ((e (inlet '- (lambda args 'minus)))
                (lf (list 'lambda '(x) (list '- 'x 1)))
                (f (eval lf))
                (outside (list (f 5) (f 5)))
                (s (sublet e 'y 5)))
           (list outside ((eval lf s) 5) (with-let s (- y 1)) (- 5 2))))
       '((4 4) minus minus 3))

(check 'outlet-set-to-it
       (lambda ()
         (let* ((e (inlet 'abs (lambda (x) 'abs-method)))
                (inner (inlet 'z -1))
                (lf (list 'lambda '(x) (list 'abs 'x)))
                (f (eval lf))
                (outside (list (f -2) (f -2))))
           (set! (outlet inner) e)
           (list outside ((eval lf inner) -2) (with-let inner (abs z)) (abs -3))))
       '((2 2) abs-method abs-method 3))

;; varlet onto the let before it is entered; a name bound twice in it
(check 'varlet-and-repeated-names
       (lambda ()
         (let* ((e (inlet 'max (lambda args 'first) 'max (lambda args 'second)))
                (lf (list 'lambda '(x) (list 'list (list 'max 'x 2) (list 'min 'x 2))))
                (f (eval lf))
                (outside (list (f 1) (f 1))))
           (varlet e 'min (lambda args 'min-method))
           (list outside ((eval lf e) 1) (f 3))))
       '(((2 1) (2 1)) (second min-method) (3 2)))

;; a global function named by the let: its call sites elsewhere keep it
(check 'global-function-named
       (lambda ()
         (define (use) (square 3))
         (let* ((e (inlet 'square (lambda (x) 'method)))
                (lf (list 'lambda '() (list 'square 2)))
                (f (eval lf))
                (outside (list (f) (f) (use) (use))))
           (list outside ((eval lf e)) (with-let e (square 3)) (use) (f))))
       '((4 4 9 9) method method 9 4))

;; two lets binding the same name: entering one leaves the other unreached
(check 'two-lets
       (lambda ()
         (let* ((a (inlet '+ plus))
                (b (inlet '+ times))
                (lf (list 'lambda '(x) (list '+ 'x 1)))
                (f (eval lf))
                (outside (list (f 1) (f 1))))
           (list outside ((eval lf a) 1) (f 1) ((eval lf b) 1) (f 1))))
       '((2 2) (plus 1 1) 2 (times 1 1) 2))

;; an open let's method is found by the built-in, whether or not the let has
;; been entered
(check 'open-let-method
       (lambda ()
         (let ((o (openlet (inlet '+ (lambda args 'open-plus) 'length (lambda (x) 42)))))
           (list (+ o 1) (length o) (+ 1 2) (with-let o (+ 1 2)) (+ o 1) (+ 1 2))))
       '(open-plus 42 3 open-plus open-plus 3))

(finish)
