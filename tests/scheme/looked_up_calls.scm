;; Calls whose head is looked up at every evaluation ((f), (f s), (f c), (f a),
;; (f a b)), the unsafe C calls that turn into them when their head is
;; rebound, apply with two arguments, a semi-safe C function of an in-place
;; lambda, the with-let shortcuts and defined? on the rootlet. Each case runs
;; at top level and as a function body called twice: values and errors must
;; be those of the general path.

(load "lib/check.scm")

;; An error's type and the arguments it names (for an apply error: the
;; argument values the head could not be applied to).
(define (apply-error thunk)
  (catch #t thunk (lambda (type info) (list type (list-ref info 3)))))
(define (error-of thunk)
  (catch #t thunk (lambda (type info) (list type (apply format #f info)))))
(define (error-type thunk)
  (catch #t thunk (lambda (type info) type)))

;; ---- heads looked up at each evaluation ----
;; The sites are made while their heads are unbound; each case then binds the
;; head to the kind of object it tests before calling.

(define (call-h0) (h0))
(define (call-h1 x) (h1 x))
(define (call-h1-const) (h1 3))
(define (call-h1-fx x) (h1 (car x)))
(define (call-h2 x y) (h2 (car x) (cdr y)))

(define h0 #f)
(define h1 #f)
(define h2 #f)

(define-macro (quoting a) `',a)
(define-macro (quoting2 a b) `'(,b ,a))

(check 'looked-up-heads-values
       (lambda ()
         (list (begin (set! h0 (lambda () 42)) (call-h0))
               (begin (set! h0 list) (call-h0))
               (begin (set! h1 car) (call-h1 '(1 2)))
               (begin (set! h1 (lambda (a) (cons 0 a))) (call-h1 '(1 2)))
               (begin (set! h1 (lambda args args)) (call-h1 '(1 2)))
               (begin (set! h1 #(a b c d)) (call-h1 3))
               (begin (set! h1 abs) (call-h1-const))
               (begin (set! h1 "abcd") (call-h1-const))
               (begin (set! h1 -) (call-h1-fx '(4 5)))
               (begin (set! h2 cons) (call-h2 '(1 2) '(3 4)))
               (begin (set! h2 (lambda (a b) (list b a))) (call-h2 '(1 2) '(3 4)))))
       '(42 () 1 (0 1 2) ((1 2)) d 3 #\d -4 (1 4) ((4) 1)))

(check 'looked-up-heads-macros
       (lambda ()
         (list (begin (set! h1 quoting) (call-h1 '(1 2)))
               (begin (set! h1 quoting) (call-h1-const))
               (begin (set! h2 quoting2) (call-h2 '(1 2) '(3 4)))))
       '(x 3 ((cdr y) (car x))))

;; a head that cannot be applied is reported with the argument values
(define (call-e0) (e0))
(define (call-e1 x) (e1 x))
(define (call-e1-const) (e1 3))
(define (call-e1-fx x) (e1 (car x)))
(define (call-e2 x y) (e2 (car x) (cdr y)))
(define e0 5)
(define e1 5)
(define e2 5)

(check 'looked-up-heads-errors
       (lambda ()
         (list (apply-error call-e0)
               (apply-error (lambda () (call-e1 '(1 2))))
               (apply-error call-e1-const)
               (apply-error (lambda () (call-e1-fx '(1 2))))
               (apply-error (lambda () (call-e2 '(1 2) '(3 4))))
               (error-type (lambda () (call-e1 'x)))
               (error-type (lambda () (call-e2 '(1 2) 3)))
               (error-type (lambda () (call-e2 3 '(1 2))))))
       '((syntax-error ()) (syntax-error ((1 2))) (syntax-error (3)) (syntax-error (1))
         (syntax-error (1 (4))) syntax-error wrong-type-arg wrong-type-arg))

;; the first argument is computed first, as the general path computes it
(check 'looked-up-heads-argument-order
       (lambda ()
         (set! h2 list)
         (list (error-of (lambda () (call-h2 1 2)))
               (error-of (lambda () (call-h2 '(1) 2)))))
       '((wrong-type-arg "car argument, 1, is an integer but should be a pair")
         (wrong-type-arg "cdr argument, 2, is an integer but should be a pair")))

;; ---- unsafe C calls whose head is rebound ----
;; Each site is made while its head names an unsafe C function; rebinding the
;; head turns the site into a looked-up call, which must go on giving the
;; general path's values.

(define my-curlet curlet)
(define my-outlet outlet)
(define my-eval eval)
(define my-read read)
(define (u-c) (my-curlet))
(define (u-c-s e) (my-outlet e))
(define (u-c-a x) (my-outlet (car x)))
(define (u-cl-a x) (my-eval (car x)))
(define (u-read-s p) (my-read p))
(define inner (let ((a 1)) (curlet)))

(check 'unsafe-heads-rebound
       (lambda ()
         (set! my-curlet curlet) (set! my-outlet outlet) (set! my-eval eval) (set! my-read read)
         (let ((before (list (let? (u-c)) (eq? (u-c-s inner) (outlet inner)) (eq? (u-c-a (list inner)) (outlet inner))
                             (u-cl-a '((+ 1 2))) (u-read-s (open-input-string "(a b)")))))
           (set! my-curlet (lambda () 'no-let))
           (set! my-outlet (lambda (e) (list 'outlet-of e)))
           (set! my-eval car)
           (set! my-read (lambda (p) (list 'read p)))
           (let ((after (list (u-c) (u-c-s 1) (u-c-a '(2)) (u-cl-a '((7 8))) (u-read-s 3))))
             (set! my-curlet 5) (set! my-outlet 5) (set! my-eval 5) (set! my-read 5)
             (let ((errors (list (apply-error u-c) (apply-error (lambda () (u-c-s 1)))
                                 (apply-error (lambda () (u-c-a '(2)))) (apply-error (lambda () (u-cl-a '(3))))
                                 (apply-error (lambda () (u-read-s 4))))))
               (set! my-curlet curlet) (set! my-outlet outlet) (set! my-eval eval) (set! my-read read)
               (list before after errors)))))
       '((#t #t #t 3 (a b))
         (no-let (outlet-of 1) (outlet-of 2) 7 (read 3))
         ((syntax-error ()) (syntax-error (1)) (syntax-error (2)) (syntax-error (3)) (syntax-error (4)))))

;; ---- apply with two arguments ----

(define (keep . args) args)
(define dotted '(1 . 2))
(define circular (let ((c (list 1 2))) (set-cdr! (cdr c) c) c))
(define numbers '(1 2 3))
(define (apply-ss f l) (apply f l))
(define (apply-sa f l) (apply f (cdr l)))
(define (apply-sl f x y) (apply f (list x y)))

(check 'apply-two-arguments
       (lambda ()
         (list (apply-ss + numbers) (apply-ss keep numbers) (eq? (apply-ss keep numbers) numbers)
               (apply-sa + numbers) (apply-sa keep numbers) (apply-sl keep 1 2) (apply-sl + 1 2)
               (apply-ss keep ()) (apply-ss car '((1 2)))))
       '(6 (1 2 3) #f 5 (2 3) (1 2) 3 () 1))

(check 'apply-two-arguments-errors
       (lambda ()
         (list (error-of (lambda () (apply-ss + dotted)))
               (error-of (lambda () (apply-ss keep dotted)))
               (error-of (lambda () (apply-ss keep 3)))
               (error-of (lambda () (apply-sa keep '(0 . 1))))
               (error-type (lambda () (apply-ss + circular)))
               (error-type (lambda () (apply-ss keep circular)))
               (error-type (lambda () (apply-ss 5 numbers)))
               (error-type (lambda () (apply-ss 5 dotted)))
               (error-type (lambda () (apply-sl 5 1 2)))
               (error-of (lambda () (apply-ss car numbers)))
               (error-of (lambda () (apply-sl car 1 2)))
               (error-of (lambda () (apply-ss cons '(1))))))
       '((wrong-type-arg "apply's last argument should be a proper list: (+ (1 . 2))")
         (wrong-type-arg "apply's last argument should be a proper list: (keep (1 . 2))")
         (wrong-type-arg "apply's last argument should be a proper list: (keep 3)")
         (wrong-type-arg "apply's last argument should be a proper list: (keep 1)")
         wrong-type-arg wrong-type-arg syntax-error syntax-error syntax-error
         (wrong-number-of-args "car: too many arguments: (apply car (1 2 3))")
         (wrong-number-of-args "car: too many arguments: (apply car (1 2))")
         (wrong-number-of-args "cons: not enough arguments: (apply cons (1))")))

;; ---- a semi-safe C function of an in-place lambda ----

(define (map-rest l) (map (lambda args args) l))
(define (map-dotted l) (map (lambda (x . r) (list x r)) l))
(define (map-two l) (map (lambda (a b) (+ a b)) l))
(define (map-kept l) (map (lambda args (lambda () args)) l))
(define (member-lambda l) (member (lambda (x) x) l))

(check 'semi-safe-call-of-a-lambda
       (lambda ()
         (list (map-rest '(1 2 3)) (map-dotted '(1 2)) (map (lambda (f) (f)) (map-kept '(1 2)))
               (member-lambda '(1 2))
               (let ((fresh (map-rest (list 1 2)))) (set-car! (car fresh) 'x) fresh)
               (error-type (lambda () (map-two '(1 2))))
               (error-type (lambda () (map (lambda (x x) x) '(1 2))))
               (error-type (lambda () (map (lambda (1) 1) '(1 2))))
               (error-type (lambda () (map (lambda (x) x) 3)))))
       '(((1) (2) (3)) ((1 ()) (2 ())) ((1) (2)) #f ((x) (2))
         wrong-number-of-args syntax-error syntax-error wrong-type-arg))

;; ---- with-let on a symbol and on (unlet) ----

(define e1 (inlet 'x 1 'y 2))
(define e-open (openlet (inlet 'x 1 'let-ref-fallback (lambda (e sym) (list 'fallback sym)))))
(define not-a-let 3)
(define global-only 'global)

(check 'with-let-on-a-symbol
       (lambda ()
         (let ((e e1) (r (rootlet)))
           (list (with-let e x) (with-let e1 y) (with-let e (+ x y)) (with-let e1 global-only)
                 (with-let r global-only) (with-let e-open x) (with-let e-open no-such-thing)
                 (let ((x 5)) (with-let e x))
                 (let ((x 5)) (with-let r (defined? 'x)))
                 (error-type (lambda () (with-let not-a-let x)))
                 (error-type (lambda () (with-let no-such-let x)))
                 (error-type (lambda () (with-let not-a-let x y))))))
       '(1 2 3 global global 1 (fallback no-such-thing) 1 #f wrong-type-arg unbound-variable wrong-type-arg))

(check 'with-let-on-unlet
       (lambda ()
         (list (let ((car cdr)) ((with-let (unlet) car) '(1 2)))
               (let ((x 5)) (with-let (unlet) x))
               (with-let (unlet) global-only)
               (procedure? (with-let (unlet) car))
               (error-type (lambda () (with-let (unlet) no-such-thing)))))
       '(1 5 global #t unbound-variable))

;; a built-in redefined at top level: (unlet) gives the built-in back
(define saved-abs abs)
(check 'with-let-on-unlet-redefined
       (lambda ()
         (set! abs (lambda (x) 'mine))
         (let ((r (list (abs -1) ((with-let (unlet) abs) -1))))
           (set! abs saved-abs)
           r))
       '(mine 1))

;; ---- defined? on the rootlet runs the unbound-variable hook ----

(define (defined-in-rootlet) (defined? some-unbound-name (rootlet)))
(check 'defined-in-rootlet
       (lambda ()
         (let ((name 'car) (other 'no-such-global-name))
           (list (defined? name (rootlet)) (defined? other (rootlet))
                 (error-type (lambda () (defined? 3 (rootlet))))
                 (error-type defined-in-rootlet)
                 (begin
                   (set! (hook-functions *unbound-variable-hook*) (list (lambda (h) (set! (h 'result) 'car))))
                   (let ((r (defined-in-rootlet)))
                     (set! (hook-functions *unbound-variable-hook*) ())
                     r)))))
       '(#t #f wrong-type-arg unbound-variable #t))

(finish)
