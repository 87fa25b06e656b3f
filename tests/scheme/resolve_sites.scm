;; Call sites whose callee is unknown when their function is made (a head
;; not yet defined, or a parameter): the site is resolved at its first run
;; from what the head names then, and again whenever the head names another
;; kind of object (C function, closure, closure*, vector, string, list, hash
;; table, let, macro ...). Each case changes the heads between calls and
;; runs three ways, so one site meets every kind in turn; every value and
;; error must be the general call's.

(load "lib/check.scm")

;; the callers are made while their heads are unbound
(define (call0) (r-thunk))
(define (call-s x) (r-one x))
(define (call-k) (r-one :k))
(define (call-a x) (r-one (+ x 1)))
(define (call-ss x y) (r-two x y))
(define (call-sc x) (r-two x 2))
(define (call-aa x y) (r-two (+ x 1) (+ y 1)))
(define (call-sss x y z) (r-three x y z))
(define (call-aaa x y z) (r-three (+ x 0) y (- z 0)))
(define (call-4 x) (r-three x x x x))
(define (call-p x) (r-one (let ((y x)) (+ y 1))))
(define (call-pp x) (r-two (let ((y x)) y) (let ((z x)) (+ z 1))))
(define (call-unbound-arg) (r-one r-not-defined))

(define r-thunk #f)
(define r-one #f)
(define r-two #f)
(define r-three #f)

(define-macro (r-mac . args) `(list 'mac ,@args))

(define (set-one! v) (set! r-one v) v)
(define (set-two! v) (set! r-two v) v)
(define (set-three! v) (set! r-three v) v)

(check 'one-symbol-argument
       (lambda ()
         (set-one! car)
         (let ((a (call-s '(1 2))) (b (call-s '(3 4))))
           (set-one! (lambda (x) (* x 2)))
           (let ((c (call-s 5)))
             (set-one! (lambda* ((x 7) (y 1)) (list x y)))
             (let ((d (call-s 3)))
               (set-one! (vector 10 20 30))
               (let ((e (call-s 2)))
                 (set-one! "abc")
                 (let ((f (call-s 1)))
                   (set-one! (hash-table 'a 1 'b 2))
                   (let ((g (call-s 'b)))
                     (set-one! (inlet 'p 9))
                     (let ((h (call-s 'p)))
                       (set-one! (list 5 6 7))
                       (let ((i (call-s 2)))
                         (set-one! (lambda (x) (display "") (+ x 100)))
                         (let ((j (call-s 1)))
                           (set-one! r-mac)
                           (list a b c d e f g h i j (call-s 4))))))))))))
       '(1 3 10 (3 1) 30 #\b 2 9 7 101 (mac 4)))

(check 'one-constant-argument
       (lambda ()
         (set-one! (inlet 'k 3))
         (let ((a (call-k)))
           (set-one! (lambda* ((k 0)) k))
           (let ((b (error-type call-k)))
             (set-one! (lambda* (k (m 1)) (list k m)))
             (let ((c (error-type call-k)))
               (set-one! symbol?)
               (list a b c (call-k))))))
       '(3 wrong-type-arg wrong-type-arg #t))

(check 'one-computed-argument
       (lambda ()
         (set-one! abs)
         (let ((a (call-a -5)))
           (set-one! (lambda (x) (+ x x)))
           (let ((b (call-a 1)))
             (set-one! (lambda* (x (y 9)) (list x y)))
             (let ((c (call-a 1)))
               (set-one! #(a b c d))
               (let ((d (call-a 1)))
                 (set-one! (string #\x #\y #\z))
                 (let ((e (call-a 0)))
                   (set-one! (let ((t (make-hash-table))) (hash-table-set! t 4 'four) t))
                   (let ((f (call-a 3)))
                     (set-one! (list 'p 'q 'r))
                     (let ((g (call-a 1)))
                       (set-one! (inlet 'z 1))
                       (list a b c d e f g (error-type (lambda () (call-a 0))))))))))))
       '(4 4 (2 9) c #\y four r wrong-type-arg))

(check 'two-arguments
       (lambda ()
         (set-two! +)
         (let ((a (call-ss 1 2)) (b (call-sc 5)) (c (call-aa 1 2)))
           (set-two! (lambda (x y) (list y x)))
           (let ((d (call-ss 1 2)) (e (call-sc 5)) (f (call-aa 1 2)))
             (set-two! (lambda* (a (b 0) (c 'c)) (list a b c)))
             (let ((g (call-ss 1 2)) (h (call-sc 5)) (i (call-aa 1 2)))
               (set-two! (make-vector '(2 3) 7))
               (let ((j (call-ss 1 2)) (k (call-aa 0 1)))
                 (set-two! (list (list 1 2) (list 3 4)))
                 (let ((l (call-ss 1 0)) (m (call-aa 0 0)))
                   (set-two! cons)
                   (list a b c d e f g h i j k l m (call-ss 1 2) (call-aa 1 2))))))))
       '(3 7 5 (2 1) (2 5) (3 2) (1 2 c) (5 2 c) (2 3 c) 7 7 3 4 (1 . 2) (2 . 3)))

(check 'three-and-more-arguments
       (lambda ()
         (set-three! list)
         (let ((a (call-sss 1 2 3)) (b (call-aaa 1 2 3)) (c (call-4 1)))
           (set-three! (lambda (x y z) (- x y z)))
           (let ((d (call-sss 10 2 3)) (e (call-aaa 10 2 3)))
             (set-three! (lambda* (x (y 1) (z 2) (w 3)) (list x y z w)))
             (let ((f (call-sss 1 2 3)) (g (call-aaa 1 2 3)) (h (call-4 5)))
               (set-three! (lambda args (apply + args)))
               (let ((i (call-sss 1 2 3)) (j (call-aaa 1 2 3)) (k (call-4 2)))
                 (set-three! vector)
                 (list a b c d e f g h i j k (call-sss 1 2 3)))))))
       '((1 2 3) (1 2 3) (1 1 1 1) 5 5 (1 2 3 3) (1 2 3 3) (5 5 5 5) 6 6 8 #(1 2 3)))

(check 'arguments-that-need-the-evaluator
       (lambda ()
         (set-one! -)
         (set-two! list)
         (let ((a (call-p 1)) (b (call-pp 1)))
           (set-one! (lambda (x) (* x 3)))
           (set-two! (lambda (x y) (+ x y)))
           (let ((c (call-p 1)) (d (call-pp 1)))
             (set-one! (lambda* ((x 1)) (list x)))
             (set-two! (vector 1 2 3))
             (list a b c d (call-p 1) (error-type (lambda () (call-pp 1)))))))
       '(-2 (1 2) 6 3 (2) syntax-error))

(check 'thunks
       (lambda ()
         (set! r-thunk (lambda () 42))
         (let ((a (call0)))
           (set! r-thunk (lambda* ((a 1) (b 2)) (+ a b)))
           (let ((b (call0)))
             (set! r-thunk list)
             (let ((c (call0)))
               (set! r-thunk (lambda args args))
               (let ((d (call0)))
                 (set! r-thunk (make-iterator #(5 6)))
                 (let ((e (call0)))
                   (set! r-thunk (lambda () (display "") 'multi))
                   (list a b c d e (call0))))))))
       '(42 3 () () 5 multi))

;; the errors of a callee that does not fit the site are the general call's
(check 'errors
       (lambda ()
         (set-one! cons)
         (let ((a (error-message (lambda () (call-s 1)))))
           (set-one! (lambda (x y) x))
           (let ((b (error-message (lambda () (call-s 1)))))
             (set-one! 42)
             (let ((c (error-type (lambda () (call-s 1)))))
               (set-one! (lambda* (a) a))
               (let ((d (error-message (lambda () (call-a 1 )))))
                 (set-one! (vector 1 2))
                 (list a b c d (error-type (lambda () (call-s 5)))
                       (error-type (lambda () (call-unbound-arg)))))))))
       '((wrong-number-of-args "cons: not enough arguments: (cons 1)")
         (wrong-number-of-args "(r-one x): not enough arguments: ((lambda (x y) ...) 1)")
         syntax-error
         no-error
         out-of-range
         unbound-variable))

;; a site whose head becomes unbound reports the head
(define (call-gone x) (r-gone x))
(define r-gone car)
(call-gone '(1))
(call-gone '(1))
(check 'unbound-head
       (lambda ()
         (let ((e (curlet)))
           (varlet (rootlet) 'r-gone car)
           (let ((a (call-gone '(8 9))))
             (set! r-gone (lambda (x) x))
             (list a (call-gone 4) (call-gone 5)))))
       '(8 4 5))

;; the same site resolved for a C function, then a closure of one parameter
;; again and again, each of another form: every call runs the callee it names
(define (call-ladder x) (r-ladder x))
(define r-ladder #f)
(define (ladder-run)
  (let loop ((fs (list (lambda (x) (+ x 1))
                       (lambda (x) (display "") (+ x 2))
                       (lambda (x) (set! x (+ x 3)) x)
                       abs
                       (lambda (x) (+ x 4))
                       (lambda (x) (display "") (+ x 5))
                       (vector 0 1 2 3 4 5 6 7 8 9)
                       (lambda (x) (* x 10))))
             (acc '()))
    (if (null? fs)
        (reverse acc)
        (begin
          (set! r-ladder (car fs))
          (loop (cdr fs) (cons (list (call-ladder 1) (call-ladder 2)) acc))))))
(check 'rebound-closures (lambda () (ladder-run))
       '((2 3) (3 4) (4 5) (1 2) (5 6) (6 7) (1 2) (10 20)))

;; heads that are parameters: the body is never walked again, so every
;; change of kind goes through the site's re-check and its resolver
(define (p-one f x) (f x))
(define (p-one-a f x) (f (+ x 1)))
(define (p-two f x y) (f x y))
(define (p-two-a f x y) (f (+ x 0) (- y 0)))
(define (p-three f x y z) (f x y z))
(define (p-thunk f) (f))
(define (p-key f) (f :b))
(define (p-quote f) (f 'k))
(define (q-safe y) (+ y 1))
(define (q-unsafe y) (if (> y 100) (q-undefined y) (- y 1)))
(define (q-multi y) (+ y 2) (* y 2))
(define* (q-star (a 1) (b 2)) (list a b))
(define* (q-star3 a b (c 3)) (list a b c))
(define (q-two a b) (list b a))
(define (q-rest . args) args)
(define (q-three a b c) (+ a b c))
(define (q-thunk) 'thunk)
(define q-vec (vector 'a 'b 'c 'd))
(define q-mat (make-vector '(2 3) 5))
(define q-str "wxyz")
(define q-list (list 10 11 12))
(define q-table (hash-table 1 'one 2 'two))
(define q-let (inlet 'k 'kay))

(check 'parameter-heads-one-argument
       (lambda ()
         (list (map (lambda (f) (p-one f 1)) (list abs q-safe q-unsafe q-multi q-star q-vec q-str q-list q-table q-safe))
               (map (lambda (f) (p-one-a f 1)) (list q-unsafe abs q-star q-vec q-str q-list q-table q-multi q-safe))
               (p-one q-let 'k)
               (map p-quote (list q-let q-star list q-let))
               (map (lambda (f) (error-type (lambda () (p-key f)))) (list q-star q-let symbol? q-star))))
       '((1 2 0 2 (1 2) b #\x 11 one 2)
         (1 2 (2 2) c #\y 12 two 4 3)
         kay
         (kay (k 2) (k) kay)
         (wrong-type-arg no-error no-error wrong-type-arg)))

(check 'parameter-heads-more-arguments
       (lambda ()
         (list (map (lambda (f) (p-two f 1 2)) (list + q-two q-star q-mat q-rest cons q-two))
               (map (lambda (f) (p-two-a f 1 2)) (list q-two + q-mat q-star list))
               (map (lambda (f) (p-three f 1 2 3)) (list + q-three q-star3 q-rest list q-three))
               (map p-thunk (list q-thunk q-star q-rest list q-thunk))))
       '((3 (2 1) (1 2) 5 (1 2) (1 . 2) (2 1))
         ((2 1) 3 5 (1 2) (1 2))
         (6 6 (1 2 3) (1 2 3) (1 2 3) 6)
         (thunk (1 2) () () thunk)))

(check 'parameter-heads-errors
       (lambda ()
         (list (error-message (lambda () (p-one q-two 1)))
               (error-message (lambda () (p-two abs 1 2)))
               (error-type (lambda () (p-one q-vec 9)))
               (error-type (lambda () (p-one 'not-a-function 1)))
               (p-one q-safe 5)
               (error-message (lambda () (p-three q-two 1 2 3)))
               (error-type (lambda () (p-one-a q-str 10)))))
       '((wrong-number-of-args "q-two: not enough arguments: ((lambda (a b) ...) 1)")
         (wrong-number-of-args "abs: too many arguments: (abs 1 2)")
         out-of-range
         syntax-error
         6
         (wrong-number-of-args "q-two: too many arguments: ((lambda (a b) ...) 1 2 3)")
         out-of-range))

;; a head bound to a syntax keyword: the site is that special form, checked
;; as written (with the variable at its head), at every kind of site
(define (syntax-thunk-site c) (c))
(define (quote-thunk-site c) (c))
(define (syntax-one-site c) (c 1))
(define (syntax-two-site c) (c (+ 1 2) 1))
(define syntax-site-target 0)
(define (syntax-set-site c) (c syntax-site-target (+ 1 2)) syntax-site-target)
(check 'syntax-keyword-heads
       (lambda ()
         (list (error-message (lambda () (syntax-thunk-site set!)))
               (error-message (lambda () (syntax-one-site set!)))
               (error-message (lambda () (quote-thunk-site quote)))
               (error-type (lambda () (syntax-two-site set!)))
               (syntax-set-site set!)))
       '((syntax-error "set!: not enough arguments: (c)")
         (syntax-error "set!: not enough arguments: (c 1)")
         (syntax-error "quote: not enough arguments: (c)")
         no-setter
         3))

;; A head that the caller's body defines on one run only: each name below is
;; bound once in the whole file, in the let of that run, which no later run
;; reaches, so every later run finds the head unbound, whatever the site's
;; shape and the callee's kind.
(define (once-0 x) (if x (define (once-g0) 'g0)) (once-g0))
(define (once-c x) (if x (define (once-gc y) (+ y 1))) (once-gc 5))
(define (once-s x) (if x (define (once-gs y) (list y))) (once-gs x))
(define (once-a x) (if x (define (once-ga y) (list y))) (once-ga (list x)))
(define (once-p x) (if x (define (once-gp y) (list y))) (once-gp (car (list (values x x)))))
(define (once-ss x) (if x (define (once-gss y z) (list y z))) (once-gss x x))
(define (once-sc x) (if x (define (once-gsc y z) (list y z))) (once-gsc x 2))
(define (once-aa x) (if x (define (once-gaa y z) (list y z))) (once-gaa (list x) (list 2)))
(define (once-sss x) (if x (define (once-gsss a b c) (list a b c))) (once-gsss x x x))
(define (once-aaa x) (if x (define (once-gaaa a b c) (+ a b c))) (once-gaaa 1 2 3))
(define (once-np x) (if x (define (once-gnp a b c d) (list a b c d))) (once-gnp 1 2 3 (values 4)))
(define (once-rest x) (if x (define (once-grest . r) r)) (once-grest))
(define (once-multi x) (if x (define (once-gmulti y) (display "") y)) (once-gmulti 5))
(define (once-fa x) (if x (define (once-gfa f y) (f y))) (once-gfa (lambda (z) z) 3))
(define once-callers
  (list once-0 once-c once-s once-a once-p once-ss once-sc once-aa once-sss once-aaa once-np once-rest once-multi once-fa))
(define once-first-run (map (lambda (f) (f #t)) once-callers))
(check 'head-defined-by-an-earlier-run
       (lambda () (cons once-first-run (map (lambda (f) (error-type (lambda () (f #f)))) once-callers)))
       (cons '(g0 6 (#t) ((#t)) (#t) (#t #t) (#t 2) ((#t) (2)) (#t #t #t) 6 (1 2 3 4) () 5 3)
             (make-list 14 'unbound-variable)))

;; callers made while their head names a safe closure whose body is one C
;; call on its parameter, the shape whose whole call one fx function computes;
;; the head is then rebound to a closure*, a vector and a macro
(check 'one-c-call-callee-rebound
       (lambda ()
         (let ()
           (define (g x) (list x))
           (define (k x) (+ x 1))
           (define (h y) (g y))
           (define (h2 y) (k y))
           (let ((before (list (h 1) (h2 1))))
             (set! g (lambda* (x) (list 'star x)))
             (set! k (lambda* (x (z 2)) (list x z)))
             (let ((star (list (h 1) (h 1) (h2 3) (h2 3))))
               (set! g (vector 10 20 30))
               (set! k (macro (a) `(list ',a)))
               (list before star (h 1) (h 2) (h2 3))))))
       '(((1) 2) ((star 1) (star 1) (3 2) (3 2)) 20 30 (y)))

;; a C call whose arguments need the evaluator, reached again after its head
;; named a macro: the arguments, unclassified by then, get no fx function
(check 'c-call-site-after-a-macro
       (lambda ()
         (let ()
           (define (g x y) (cons x y))
           (define (h a b) (g (+ a 0) (+ b 0)))
           (set! g (macro (a b) `(list ',a ',b)))
           (let ((m (h 1 2)))
             (set! g cons)
             (list m (h 1 2) (h 3 4)))))
       '(((+ a 0) (+ b 0)) (1 . 2) (3 . 4)))

(finish)
