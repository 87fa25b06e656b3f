;; A special form's name bound by a let, a do, a parameter or a local
;; definition is a variable in its scope. A function's body is walked when
;; the function is made, and a binding that has run makes the name an
;; ordinary variable everywhere for the rest of the run, so every function
;; here is made before anything binds one of these names: a file of its own.

(load "lib/check.scm")

;; The checks' first run binds names that change how walked code is kept:
;; it runs here, so that the functions below keep their first walk.
(check 'first-run (lambda () 0) 0)

;; every special form's name that may be bound (with-let is a constant)
(define syntax-names
  '(quote if when unless begin set! cond and or case macroexpand let-temporarily define define*
    define-constant define-macro define-macro* define-expansion define-expansion* define-bacro
    define-bacro* let let* letrec letrec* do lambda lambda* macro macro* bacro bacro* with-baffle))

(define (substitute tree name)
  (cond ((eq? tree 'NAME) name)
        ((pair? tree) (cons (substitute (car tree) name) (substitute (cdr tree) name)))
        (else tree)))

;; (body want): a body of a function of x, called with 1, in which NAME
;; stands for each of the names in turn; the bodies use no other special
;; form whose meaning NAME could take over where it is bound. A local
;; definition of a name bound at top level changes how walked code is kept
;; too: its shape is the last to run.
(define shapes
  '((((let ((NAME list)) (NAME x 2))) (1 2))
    (((let ((NAME list)) (length (NAME x (NAME x 2))))) 2)
    (((let* ((NAME list) (y (NAME x))) (NAME y))) ((1)))
    (((letrec ((NAME list)) (NAME x))) (1))
    (((let ((NAME (lambda (a b) (+ a b)))) (NAME x 2))) 3)
    (((do ((NAME list) (i 0 (+ i 1)) (r () (NAME i r))) ((= i 2) r))) (1 (0 ())))
    (((do ((i 0 (+ i 1)) (r () (let ((NAME list)) (NAME i r)))) ((= i 2) r))) (1 (0 ())))
    (((define (NAME . a) (cons 0 a)) (NAME x)) (0 1))))

;; for each shape, its function for each name, defined now
(define (shape-function body name)
  (let ((e (inlet)))
    (eval (cons 'define (cons '(f x) (substitute body name))) e)
    (e 'f)))
(define shape-functions
  (map (lambda (shape) (map (lambda (name) (shape-function (car shape) name)) syntax-names)) shapes))

;; the issue's programs: if, or and and bound in a function body, and a
;; local and in a do loop's body
(define (bound-if x) (let ((if (lambda (a b c) (list 'IF a b c)))) (if (odd? x) 'o 'e)))
(define (bound-or x) (let ((or list)) (or x 'o)))
(define (bound-and x) (let ((and list)) (and x #f)))
(define (bound-and-in-do n)
  (do ((i 0 (+ i 1)) (r () (let ((and list)) (and i r)))) ((= i n) r)))

;; quote bound locally: its forms are calls wherever they stand
(define (bound-quote a)
  (let ((quote list) (v (make-vector 2 #f)) (y #f))
    (set! y 'a)
    (do ((i 0 (+ i 1))) ((= i 2)) (vector-set! v i 'i))
    (list 'a (and #t 'a) (begin 'a) y v)))

(check 'if-or-and-bound-in-a-body
       (lambda () (list (bound-if 1) (bound-or #f) (bound-and 1) (bound-and-in-do 2)))
       '((IF #t o e) (#f o) (1 #f) (1 (0 ()))))

(check 'quote-bound-in-a-body
       (lambda () (bound-quote 1))
       '((1) (1) (1) (1) #((0) (1))))

(for-each
 (lambda (shape functions)
   (check (car shape)
          (lambda () (map (lambda (f) (f 1)) functions))
          (map (lambda (name) (cadr shape)) syntax-names)))
 shapes shape-functions)

(finish)
