;; Several values that reach code the optimizer chose before any object was
;; open: a recursion whose combining call's operand, or a loop's test,
;; argument or let value, is rebound during the run (by a hash table's
;; equality function, which C code runs, or a helper the test calls), through
;; every route that stores into a global binding, and bodies walked before
;; the first open object, whose method then gives several values (the first
;; open object moves the code epoch: the bodies are walked again, and the
;; code running then is left to the evaluator). Nothing in this file may open
;; an object before the last part, which runs a few rebinding shapes again.

(load "lib/check.scm")

;; ---- a recursion's combining call: (op (g n) (f (- n 1))) with g rebound
;; while the recursion runs, when n reaches 2, to a procedure that gives
;; several values ----
(define rebound abs)
(define (rebinding-table new)
  (let ((t (make-hash-table 8 (cons (lambda (a b) (if (= a 2) (set! rebound new)) (= a b)) (lambda (x) 0)))))
    (hash-table-set! t 0 #t)
    t))
(define pair-table (rebinding-table (lambda (x) (values #f x))))
(define sum-table (rebinding-table (lambda (x) (values 10 x))))
(define none-table (rebinding-table (lambda (x) (values))))
(define (rebound-list n) (if (hash-table-ref pair-table n) () (list (rebound n) (rebound-list (- n 1)))))
(define (rebound-sum n) (if (hash-table-ref sum-table n) 0 (+ (rebound n) (rebound-sum (- n 1)))))
(define (rebound-later n) (if (hash-table-ref pair-table n) () (list (rebound-later (- n 1)) (rebound n))))
(define (rebound-none n) (if (hash-table-ref none-table n) () (list (rebound n) (rebound-none (- n 1)))))
(define (rebound-arg n) (if (hash-table-ref sum-table n) 0 (+ 1 (rebound-arg (rebound (- n 1))))))

(define (each-run f n)
  (let ((r1 (begin (set! rebound abs) (catch #t (lambda () (f n)) (lambda (type info) type)))))
    (set! rebound abs)
    (list r1 (catch #t (lambda () (f n)) (lambda (type info) type)))))

(check 'combining-call (lambda () (each-run rebound-list 3))
       '((3 (#f 2 (#f 1 ()))) (3 (#f 2 (#f 1 ())))))
(check 'combining-sum (lambda () (each-run rebound-sum 3)) '(26 26))
(check 'combining-second (lambda () (each-run rebound-later 3))
       '((((() #f 1) #f 2) #f 3) (((() #f 1) #f 2) #f 3)))
(check 'combining-none (lambda () (each-run rebound-none 3))
       (let ((none (values))) ; the value (values) leaves as an argument
         (list (list 3 (list none (list none ()))) (list 3 (list none (list none ()))))))
(check 'self-call-argument (lambda () (each-run rebound-arg 3)) '(wrong-number-of-args wrong-number-of-args))

;; the same in the cond-shaped recursions and those of two and three
;; parameters, over a name of their own
(define shape-rebound abs)
(define (shape-table new)
  (let ((t (make-hash-table 8 (cons (lambda (a b) (if (= a 2) (set! shape-rebound new)) (= a b)) (lambda (x) 0)))))
    (hash-table-set! t 0 #t)
    t))
(define shape-pairs (shape-table (lambda (x) (values #f x))))
(define shape-sums (shape-table (lambda (x) (values 10 x))))
(define (cond-list n) (cond ((hash-table-ref shape-pairs n) ()) (else (list (shape-rebound n) (cond-list (- n 1))))))
(define (cond-sum n) (cond ((hash-table-ref shape-sums n) 0) (else (+ (shape-rebound n) (cond-sum (- n 1))))))
(define (cond-arg n) (cond ((hash-table-ref shape-sums n) 0) (else (+ 1 (cond-arg (shape-rebound (- n 1)))))))
(define (cond-test n) (cond ((hash-table-ref shape-pairs n) 0) ((shape-rebound n) 'first) (else (+ 1 (cond-test (- n 1))))))
(define (two-sum n m) (if (hash-table-ref shape-sums n) m (+ (shape-rebound n) (two-sum (- n 1) m))))
(define (two-list n m) (if (hash-table-ref shape-pairs n) m (list (shape-rebound n) (two-list (- n 1) m))))
(define (three-list n m k) (if (hash-table-ref shape-pairs n) m (list (shape-rebound n) (three-list (- n 1) m k))))
(define (and-list n) (and (not (hash-table-ref shape-pairs n)) (list (shape-rebound n) (and-list (- n 1)))))
(define (shape-run f n)
  (let ((r1 (begin (set! shape-rebound abs) (catch #t (lambda () (f n)) (lambda (type info) type)))))
    (set! shape-rebound abs)
    (list r1 (catch #t (lambda () (f n)) (lambda (type info) type)))))
(check 'other-recursion-shapes
       (lambda ()
         (list (shape-run cond-list 3) (shape-run cond-sum 3) (shape-run cond-arg 3) (shape-run cond-test 3)
               (shape-run (lambda (n) (two-sum n 0)) 3) (shape-run (lambda (n) (two-list n ())) 3)
               (shape-run (lambda (n) (three-list n () 0)) 3) (shape-run and-list 3)))
       '(((3 (#f 2 (#f 1 ()))) (3 (#f 2 (#f 1 ()))))
         (26 26)
         (wrong-number-of-args wrong-number-of-args)
         (first first)
         (26 26)
         ((3 (#f 2 (#f 1 ()))) (3 (#f 2 (#f 1 ()))))
         ((3 (#f 2 (#f 1 ()))) (3 (#f 2 (#f 1 ()))))
         ((3 (#f 2 (#f 1 #f))) (3 (#f 2 (#f 1 #f))))))

;; ---- a combining call whose operand is computed after the rebinding:
;; (k (g n) (f (- n 1))) where g is rebound, when n reaches 2, by the test of
;; a later level (a hash table's equality function, which C runs, or a
;; helper the test calls): the level that then computes (g n) keeps its
;; several values while the self call runs, and the combining call splices
;; them as the general path does. The fault shows on g's first rebinding
;; only, in a body as its definition walked it: each case defines its own
;; names at top level and runs at once, twice. In body and route, test
;; stands for the test, g for the rebound name, k for a combining function
;; of its own (first the value of combiner), f for the function itself and
;; new for g's new value, which gives the values first and its argument;
;; route is the store that rebinds g, params f's parameters and args the
;; arguments of its runs. ----
(define held-count 0)
(define* (held-case trigger route body (params '(n)) (args '(3)) (first 10) (combiner 'list))
  (set! held-count (+ held-count 1))
  (let* ((part (lambda (suffix) (symbol "held-" (number->string held-count) suffix)))
         (name (part "-f")) (g (part "-g")) (k (part "-k")) (table (part "-table")) (helper (part "-test"))
         (test (if (eq? trigger 'table) `(hash-table-ref ,table n) `(,helper n))))
    (define (subst x)
      (cond ((eq? x 'test) test)
            ((eq? x 'g) g)
            ((eq? x 'k) k)
            ((eq? x 'f) name)
            ((pair? x) (cons (subst (car x)) (subst (cdr x))))
            (else x)))
    (let ((rebind `(if (= a 2) (let ((new (lambda (x) (values ,first x)))) ,(subst route)))))
      (eval `(begin
               (define ,g abs)
               (define ,k ,combiner)
               ,(if (eq? trigger 'table)
                    `(define ,table
                       (let ((t (make-hash-table 8 (cons (lambda (a b) ,rebind (= a b)) (lambda (x) 0)))))
                         (hash-table-set! t 0 #t)
                         t))
                    `(define (,helper a) ,rebind (= a 0)))
               (define (,name ,@params) ,(subst body))
               (map (lambda (run)
                      (set! ,g abs)
                      (set! ,k ,combiner)
                      (catch #t (lambda () (,name ,@args)) (lambda (type info) type)))
                    '(1 2)))
            (rootlet)))))
(define (k2 a b) (list 'k2 a b))
(define (k2-unsafe a b) (define c 0) (list 'k2 a b c))
(define (k3 a b c) (list 'k3 a b c))
(check 'operand-computed-after-the-rebinding
       (lambda ()
         (map (lambda (c) (held-case (car c) (if (pair? (cddr c)) (caddr c) '(set! g new)) (cadr c)))
              '((table (if test 'b (k2 (g n) (f (- n 1)))))
                (table (if test 'b (k2-unsafe (g n) (f (- n 1)))))
                (table (if test 'b (k3 (g n) (f (- n 1)) 0)))
                (table (if test 0 (+ 1 (f (g (- n 1))))))
                (table (if test 0 (+ (f (g (- n 1))) (f (- n 2)))))
                (table (if test 0 (+ (f (- n 1)) (f (g (- n 2))))))
                (table (if test () (list (g n) (f (- n 1)))))
                (table (if test () (k (g n) (f (- n 1)))) (begin (set! k (lambda args (cons 'kk args))) (set! g new)))
                (helper (if test () (list (g n) (f (- n 1)))))
                (helper (if test () (list (g n) (f (- n 1)))) (let-set! (rootlet) 'g new))
                (helper (if test () (cons (g n) (f (- n 1)))))
                (helper (if test () (list (begin (g n)) (f (- n 1)))))
                (helper (if test 0 (+ (g n) (f (- n 1)))))
                (helper (if test 1 (* (g n) (f (- n 1)))))
                (helper (if test 'b (k2 (g n) (f (- n 1)))))
                (helper (if test 'b (k2-unsafe (g n) (f (- n 1)))))
                (helper (cond (test ()) (else (list (g n) (f (- n 1)))))))))
       '((wrong-number-of-args wrong-number-of-args)
         (wrong-number-of-args wrong-number-of-args)
         (wrong-number-of-args wrong-number-of-args)
         (wrong-number-of-args wrong-number-of-args)
         (wrong-number-of-args wrong-number-of-args)
         (wrong-number-of-args wrong-number-of-args)
         ((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))
         ((3 (kk 10 2 (kk 10 1 ()))) (3 (kk 10 2 (kk 10 1 ()))))
         ((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))
         ((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))
         (wrong-number-of-args wrong-number-of-args)
         ((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))
         (26 26)
         (600 600)
         (wrong-number-of-args wrong-number-of-args)
         (wrong-number-of-args wrong-number-of-args)
         ((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))))

;; the same in loops that run their self calls in place: a test, a self
;; call's argument or a let's value computed after the rebinding takes the
;; several values as the general path does
(check 'loop-parts-computed-after-the-rebinding
       (lambda ()
         (map (lambda (c) (apply held-case 'table '(set! g new) c))
              '(((if test acc (f (g (- n 1)) (+ acc 1))) (n acc) (4 0))
                ((if test acc (if (g n) (f (- n 1) (+ acc 1)) (list 'stop n acc))) (n acc) (4 0) #f)
                ((cond (test acc) ((g n) (f (- n 1) (+ acc 1))) (else (list 'stop n acc))) (n acc) (4 0) #f)
                ((let loop ((n n) (acc 0)) (if test acc (if (g n) (loop (- n 1) (+ acc 1)) (list 'stop n acc))))
                 (n) (4) #f)
                ((let loop ((n n)) (if test 'done (loop (g (- n 1))))) (n) (2))
                ((let ((k (g n))) (if test acc (f (- n 1) (+ acc 1)))) (n acc) (4 0))
                ((let ((k (+ n 1))) (when (not test) (f (g (- n 1)) (+ acc 1)))) (n acc) (4 0)))))
       '((wrong-number-of-args wrong-number-of-args)
         ((stop 2 2) (stop 2 2))
         ((stop 2 2) (stop 2 2))
         ((stop 2 2) (stop 2 2))
         (wrong-number-of-args wrong-number-of-args)
         (syntax-error syntax-error)
         (wrong-number-of-args wrong-number-of-args)))

;; every route that stores into a global binding, taken by code that C runs
;; while the recursion runs: the engine notices each one
(check 'every-route-moves-the-epoch
       (lambda ()
         (map (lambda (route) (held-case 'table route '(if test () (list (g n) (f (- n 1))))))
              '((set! g new)
                (let-set! (rootlet) 'g new)
                (varlet (rootlet) 'g new)
                (set! ((rootlet) 'g) new)
                (eval (list 'define 'g new) (rootlet))
                (eval '(define (g x) (values 10 x)) (rootlet))
                (with-let (rootlet) (define (g x) (values 10 x)))
                (copy (inlet 'g new) (rootlet))
                (eval-string (format #f "(set! ~A (lambda (x) (values 10 x)))" 'g) (rootlet))
                (dynamic-wind (lambda () #f) (lambda () (set! g new)) (lambda () #f))
                (begin (set! (setter 'g) (lambda (name v) v)) (set! g new))
                (begin (set! (setter 'g) (lambda (name v) v)) (eval (list 'define 'g new) (rootlet))))))
       (make-list 12 '((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))))

;; ---- bodies walked before the first open object ----
(define (walked-list x) (list (car x) 3))
(define (walked-test x) (if (car x) 'y 'n))
(define (walked-bind x) (let ((a (car x))) a))
(define (walked-sum x) (+ (abs x) 10))
(define (walked-loop x) (do ((i 0 (+ i 1)) (a 0 (car x))) ((= i 2) a)))
(define plain (list 5 6))
(check 'before-any-open-object
       (lambda () (list (walked-list plain) (walked-test plain) (walked-bind plain) (walked-sum -2) (walked-loop plain)))
       '((5 3) y 5 12 5))

;; the first open object, made while a body runs: the code under way is
;; classified afresh
(define opened #f)
(define (open-one . vals)
  (let ((m (lambda args (apply values vals))))
    (set! opened (openlet (inlet 'car m 'abs m)))
    opened))
(define (opening-body) (list (car (open-one #f 2)) (car opened) 3))
(check 'opened-while-running (lambda () (opening-body)) '(#f 2 #f 2 3))

(define (each-result f x) (catch #t (lambda () (f x)) (lambda (type info) type)))
(check 'walked-before
       (lambda ()
         (let ((o (open-one #f 2)))
           (list (each-result walked-list o) (each-result walked-test o) (each-result walked-bind o)
                 (each-result walked-sum (open-one 1 2)) (each-result walked-loop o))))
       '((#f 2 3) n syntax-error 13 syntax-error))

;; once an object is open (the objects above are): a few of the shapes of
;; the tables before
(check 'computed-after-the-rebinding-once-open
       (lambda ()
         (list (held-case 'table '(set! g new) '(if test 'b (k2 (g n) (f (- n 1)))))
               (held-case 'helper '(let-set! (rootlet) 'g new) '(if test () (list (g n) (f (- n 1)))))
               (held-case 'table '(set! g new) '(if test acc (if (g n) (f (- n 1) (+ acc 1)) (list 'stop n acc)))
                          '(n acc) '(4 0) #f)))
       '((wrong-number-of-args wrong-number-of-args)
         ((3 (10 2 (10 1 ()))) (3 (10 2 (10 1 ()))))
         ((stop 2 2) (stop 2 2))))

(finish)
