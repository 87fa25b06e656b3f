;; setter, dilambda and dilambda?; setters of variables; generalized set!
;; on lists, strings, lets, procedures with setters and with-let targets,
;; with the error texts of each.

(load "lib/check.scm")

;; ---- generalized set! on lists, strings and lets ----
(check 'set-list (lambda () (let ((l (list 1 2 3))) (list (set! (l 1) 'x) l))) '(x (1 x 3)))
(check 'set-list-computed-index
       (lambda () (let ((l (list 1 2 3)) (i 0)) (set! (l (+ i 2)) (* 2 5)) l)) '(1 2 10))
(check 'set-list-nested (lambda () (let ((l (list 1 (list 2 3)))) (set! (l 1 0) 'y) l)) '(1 (y 3)))
(check 'set-list-nested-string
       (lambda () (let ((l (list 1 (make-string 2 #\a)))) (set! (l 1 1) #\b) l)) '(1 "ab"))
(check 'set-string (lambda () (let ((s (make-string 3 #\a))) (list (set! (s 0) #\b) s))) '(#\b "baa"))
(check 'set-string-computed
       (lambda () (let ((s (make-string 3 #\a)) (i 1)) (set! (s (+ i 1)) (integer->char 99)) s)) "aac")
(check 'set-let-quoted (lambda () (let ((x 1)) (set! ((curlet) 'x) 2) x)) 2)
(check 'set-let-variable
       (lambda () (let ((x 1) (e #f)) (set! e (curlet)) (list (set! (e 'x) 3) x))) '(3 3))
(check 'set-let-evaluated-key
       (lambda () (let ((x 1) (k 'x) (e #f)) (set! e (curlet)) (set! (e k) (+ 1 5)) x)) 6)
(check 'set-computed-head
       (lambda () (let ((l (list 1 2))) (define (get) l) (set! ((get) 0) 'a) l)) '(a 2))
;; a head that gives several values: each is a place, and the message lists
;; them, then the indices and the value expression, and nothing is assigned
(check 'set-computed-head-of-several-values
       (lambda ()
         (let ((a (list 1 2)) (b (list 3 4)) (i 0))
           (list (error-message (lambda () (set! ((values a b) 0) 1)))
                 (error-message (lambda () (set! ((values a b) i 1) (+ i 1))))
                 (error-message (lambda () (set! ((values a b)) 1)))
                 a b)))
       '((syntax-error "set!: too many arguments: (set! (1 2) (3 4) 0 1)")
         (syntax-error "set!: too many arguments: (set! (1 2) (3 4) i 1 (+ i 1))")
         (syntax-error "set!: too many arguments: (set! (1 2) (3 4) 1)")
         (1 2) (3 4)))
(check 'set-with-let-symbols
       (lambda () (let ((x 1) (e #f)) (set! e (curlet)) (set! (with-let e x) (+ 2 3)) x)) 5)
(check 'set-with-let-evaluated-let
       (lambda () (let ((x 1)) (set! (with-let (curlet) x) 7) x)) 7)
(check 'set-with-let-not-a-let
       (lambda () (let ((e 3) (x 1)) (error-type (lambda () (set! (with-let e x) 3))))) 'wrong-type-arg)

;; ---- the built-in setters ----
(check 'setter-of-builtins
       (lambda () (list (eq? (setter car) set-car!) (eq? (setter cdr) set-cdr!)
                        (eq? (setter list-ref) list-set!) (eq? (setter string-ref) string-set!)))
       '(#t #t #t #t))
(check 'setter-of-sequences
       (lambda () (list (eq? (setter (list 1)) list-set!) (eq? (setter (make-string 1)) string-set!)
                        (eq? (setter (curlet)) let-set!)))
       '(#t #t #t))
(check 'set-through-builtin-setters
       (lambda ()
         (let ((l (list 1 2 3)) (s (make-string 2 #\a)))
           (set! (car l) 'a)
           (set! (cdr (cdr l)) '(z))
           (set! (list-ref l 1) 'b)
           (set! (string-ref s 1) #\c)
           (list l s)))
       '((a b z) "ac"))

;; ---- dilambdas ----
(define store (list 'a 'b 'c))
(define item (dilambda (lambda (i) (list-ref store i))
                       (lambda (i v) (list-set! store i (list 'set i v)))))
(check 'dilambda-get-set
       (lambda () (set! store (list 'a 'b 'c)) (list (item 1) (set! (item 1) (+ 1 1)) store))
       '(b (set 1 2) (a (set 1 2) c)))
(check 'dilambda? (lambda () (list (dilambda? item) (dilambda? car) (dilambda? (lambda (x) x)) (dilambda? 1)))
       '(#t #t #f #f))
(check 'dilambda-returns-getter
       (lambda () (let ((g (lambda (a) a)) (s (lambda (a v) v))) (list (eq? (dilambda g s) g) (eq? (setter g) s))))
       '(#t #t))
;; the setter gets the indices in order, then the value
(check 'setter-argument-order
       (lambda ()
         (let ((f (dilambda (lambda (a b) (+ a b)) (lambda (a b v) (list a b v)))))
           (set! (f 1 2) 3)))
       '(1 2 3))
(check 'setter-no-index
       (lambda () (let ((f (dilambda (lambda () 0) (lambda (v) (list 'got v))))) (set! (f) (+ 4 5))))
       '(got 9))
(check 'setter-rest-parameter
       (lambda () (let ((f (lambda args 0))) (set! (setter f) (lambda args args)) (set! (f 1 2) 3)))
       '(1 2 3))
;; +setter+ in the closure's let
(check 'local-setter
       (lambda ()
         (let ((f (let ((+setter+ (lambda (i v) (list 'local i v)))) (lambda (i) i))))
           (list (procedure? (setter f)) (set! (f 1) 2))))
       '(#t (local 1 2)))
(check 'local-setter-false-then-set
       (lambda ()
         (let ((f (let ((+setter+ #f)) (lambda (i) i))) (g (lambda (i v) v)))
           (list (setter f) (setter f) (begin (set! (setter f) g) (eq? (setter f) g)))))
       '(#f #f #t))

;; ---- setters of variables ----
(define typed-var 0)
(set! (setter 'typed-var) integer?)
(check 'typed-variable
       (lambda () (list (eq? (setter 'typed-var) integer?) (begin (set! typed-var 3) typed-var)
                        (error-type (lambda () (set! typed-var 1.5))) typed-var))
       '(#t 3 wrong-type-arg 3))
;; define of a typed variable stores the value the predicate accepts (or
;; raises and keeps the old one), at top level and in a let
(define typed-def 1)
(set! (setter 'typed-def) integer?)
(define typed-def 5)
(define typed-sym 'a)
(set! (setter 'typed-sym) symbol?)
(define typed-sym 'abc)
(define typed-def-refused (error-message (lambda () (eval '(define typed-def 2.5) (rootlet)))))
(check 'define-of-a-typed-variable
       (lambda ()
         (list typed-def typed-sym typed-def-refused
               (let ((n 1) (s 'a))
                 (set! (setter 'n) integer?)
                 (set! (setter 's) symbol?)
                 (define n 5)
                 (define s 'abc)
                 (list n s (error-message (lambda () (define n 2.5))) n))))
       '(5 abc (wrong-type-arg "set! typed-def, 2.5 is a real but should be an integer")
         (5 abc (wrong-type-arg "set! n, 2.5 is a real but should be an integer") 5)))
(define logged 0)
(define log '())
(set! (setter 'logged) (lambda (sym v) (set! log (cons (list sym v) log)) (* v 10)))
(check 'variable-setter-result-is-stored
       (lambda () (set! log '()) (set! logged 2) (list logged log)) '(20 ((logged 2))))
(define with-let-arg 0)
(set! (setter 'with-let-arg) (lambda (sym v e) (list v (let-ref e 'marker))))
(check 'three-argument-setter-gets-the-let
       (lambda () (let ((marker 'here)) (set! with-let-arg 5)) with-let-arg) '(5 here))
(check 'setter-of-symbols
       (lambda () (list (setter 'not-bound-anywhere) (setter :key) (set! (setter 'not-bound-anywhere) car)
                        (setter 'store)))
       '(#f #f #f #f))
(check 'local-variable-setter
       (lambda () (let ((v 0)) (set! (setter 'v) (lambda (s x) (+ x 100))) (set! v 1) v)) 101)

;; the setter of a variable as seen from a given let
(check 'setter-in-a-let
       (lambda ()
         (let ((v 0))
           (let ((e (curlet)))
             (set! (setter 'v e) (lambda (s x) (* x 2)))
             (set! v 3)
             (list v (procedure? (setter 'v e)) (setter 'v (rootlet))))))
       '(6 #t #f))

;; ---- errors ----
(check 'setter-error-types
       (lambda ()
         (list (error-type (lambda () (setter 1)))
               (error-type (lambda () (setter car 1)))
               (error-type (lambda () (set! (setter 'store) (lambda (a) a))))
               (error-type (lambda () (set! (setter car) (lambda () 1))))
               (error-type (lambda () (set! (setter 'setter) car)))
               (error-type (lambda () (set! (setter setter) car)))
               (error-type (lambda () (set! (setter 'store) 1)))
               (error-type (lambda () (set! (setter car) 1)))
               (error-type (lambda () (set! (setter :k) car)))
               (error-type (lambda () (set! (setter 1) car)))
               (error-type (lambda () (dilambda 1 car)))
               (error-type (lambda () (dilambda car 1)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg immutable-error immutable-error
         wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg))
(check 'setter-error-texts
       (lambda ()
         (list (error-text (lambda () (setter 1)))
               (error-text (lambda () (setter car 1)))
               (error-text (lambda () (set! (setter :k) car)))
               (error-text (lambda () (set! (setter 1) car)))
               (error-text (lambda () (dilambda 1 car)))
               (error-text (lambda () (set! (setter 'setter) 1)))
               (error-text (lambda () (set! (setter 'store 1) car)))))
       '("setter argument, 1, is an integer but should be something that might have a setter"
         "setter second argument, 1, is an integer but should be a let"
         "set! setter first argument, :k, is a symbol but should be a normal symbol (a keyword can't be set)"
         "set! setter first argument, 1, is an integer but should be a normal procedure or a macro"
         "dilambda first argument, 1, is an integer but should be a procedure or a macro"
         "can't set (setter setter) to 1"
         "set! setter second argument, 1, is an integer but should be a let"))
(check 'setter-arity-texts
       (lambda ()
         (list (error-text (lambda () (set! (setter 'store) (lambda (a) a))))
               (error-text (lambda () (set! (setter car) (lambda () 1))))))
       '("setter function, #<lambda (a)>, should take 2 or 3 arguments"
         "setter function, #<lambda ()>, should take at least one argument"))
(check 'no-setter
       (lambda ()
         (let ((f (lambda (a) a)) (n 5))
           (list (error-type (lambda () (set! (f 0) 1)))
                 (error-text (lambda () (set! (f 0) 1)))
                 (error-text (lambda () (set! (n 0) 1))))))
       '(no-setter "f (a function) does not have a setter: (set! (f 0) 1)"
                   "n (an integer) does not have a setter: (set! (n 0) 1)"))
(check 'no-setter-c-function
       (lambda () (error-text (lambda () (set! ((if #t abs abs) 1) 2))))
       "abs (a c-function) does not have a setter: (set! (abs 1) 2)")
(check 'string-target-errors
       (lambda ()
         (let ((s (make-string 3 #\a)))
           (list (error-text (lambda () (set! (s 0) 65)))
                 (error-text (lambda () (set! (s 1 2) #\a)))
                 (error-type (lambda () (set! (s 3) #\a)))
                 (error-text (lambda () (set! (s 3) #\a)))
                 (error-text (lambda () (set! (s -1) #\a)))
                 (let ((k 'a)) (error-text (lambda () (set! (s k) #\a))))
                 (error-text (lambda () (set! (s) #\a)))
                 s)))
       '("value must be a character: (set! (s 0) 65)"
         "too many indices for string set!: (set! (s 1 2) #\\a)"
         out-of-range
         "string-set! second argument, 3, is out of range (it is too large)"
         "string-set! second argument, -1, is out of range (it is negative)"
         "index must be an integer: (set! (s k) #\\a)"
         "no index for string set!: (set! (s) #\\a)"
         "aaa"))
(check 'list-and-let-target-errors
       (lambda ()
         (let ((l (list 1 2)) (e (curlet)))
           (list (error-text (lambda () (set! (l) 1)))
                 (error-text (lambda () (set! (e) 1)))
                 (error-type (lambda () (set! (l 5) 1)))
                 l)))
       '("no index for list-set!: (set! (l) 1)" "no symbol (variable name) for let-set!: (set! (e) 1)"
         out-of-range (1 2)))

;; ---- with the other forms: several values, map and apply, let-temporarily ----
(define scaled (dilambda (lambda (x) (* x 10)) (lambda (x v) (list 'set x v))))
(define hidden 0)
(define hidden-place (dilambda (lambda () hidden) (lambda (v) (set! hidden v) v)))
(check 'dilambda-through-map-apply
       (lambda () (list (map scaled '(1 2)) (apply scaled '(3)) (set! (scaled (values 4)) 5)))
       '((10 20) 30 (set 4 5)))
(check 'set-target-values
       (lambda ()
         (let ((l (list 1 2 3)))
           (list (error-type (lambda () (set! (car l) (values 1 2))))
                 (error-type (lambda () (set! (l 0) (values 1 2))))
                 (error-type (lambda () (set! (scaled 1) (values 2 3))))
                 l)))
       '(wrong-number-of-args wrong-number-of-args wrong-number-of-args (1 2 3)))
(check 'let-temporarily-dilambda-place
       (lambda ()
         (list (let-temporarily (((hidden-place) 5)) (hidden-place)) hidden
               (call-with-exit (lambda (k) (let-temporarily (((hidden-place) 6)) (k (hidden-place))))) hidden
               (catch #t (lambda () (let-temporarily (((hidden-place) 7)) (error 'x))) (lambda a hidden)) hidden))
       '(5 0 6 0 0 0))

;; the start-up dilambda's setter is named as a host's dilambda setter is,
;; wherever it shows: printed, as a string, in its own argument-count errors
(check 'setter-of-setter-name
       (lambda ()
         (list (object->string (setter setter))
               (format #f "~A" (setter setter))
               (error-text (lambda () ((setter setter) car)))
               (error-text (lambda () (set! (setter car 1 2) 3)))))
       '("[set-setter]" "[set-setter]"
         "[set-setter]: not enough arguments: ([set-setter] car)"
         "[set-setter]: too many arguments: ([set-setter] car 1 2 3)"))

(finish)
