;; zv-optimize: the value of its holder's expression through a compiled
;; chain, which must be what eval gives for the same expression in the same
;; let, errors included; #<undefined> where nothing compiles, and for every
;; expression in a build without the optimizer.

(load "lib/check.scm")

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

;; (compiled general) for expr in a let of bindings
(define (both bindings expr)
  (eval `(let ,bindings
           (list (outcome (lambda () (zv-optimize (list ',expr))))
                 (outcome (lambda () ,expr))))
        (rootlet)))

;; equal?, but a NaN is the same as a NaN
(define (same? a b)
  (or (equal? a b) (and (real? a) (real? b) (nan? a) (nan? b))))

;; The cases whose compiled outcome does not agree with eval's, or that were
;; expected to compile (want-chain) and did not, each as (bindings expr
;; compiled general). run gives (compiled general) for bindings and expr;
;; value picks the value of zv-optimize out of the compiled outcome.
(define (faults-of run value agree? cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (bindings (car c))
               (expr (cadr c))
               (want-chain (and compiling (pair? (cddr c)) (caddr c)))
               (r (run bindings expr))
               (compiled (car r))
               (general (cadr r))
               (ok (if (eq? (value compiled) #<undefined>)
                       (not want-chain)
                       (and compiling (agree? compiled general)))))
          (loop (cdr cases) (if ok bad (cons (list bindings expr compiled general) bad)))))))

(define (faults cases) (faults-of both (lambda (v) v) same? cases))

(define big 9223372036854775807)
(define small -9223372036854775808)

;; constants and variables: integers compile as integers, reals as floats,
;; anything else as an object; an unbound variable does not compile
(check 'leaves
       (lambda ()
         (faults `((() 12 #t) (() -3 #t) (() 1.5 #t) (() 1/2 #t) (() "str" #t) (() #\c #t) (() #t #t) (() () #t)
                   (((x 12)) x #t) (((x ,big)) x #t) (((x 1.5)) x #t) (((x 1/3)) x #t) (((x "s")) x #t)
                   (((x #t)) x #t) (((x #f)) x #t) (((x 'sym)) x #t) (((x (list 1 2))) x #t)
                   (() no-such-variable-here #f))))
       ())

;; one argument: constant, variable and child operands, through the integer,
;; float and object routes, at the edges of the integer range
(check 'one-argument
       (lambda ()
         (faults `((((n 5)) (abs n) #t) (((n -5)) (abs n) #t) (((n ,small)) (abs n)) (((n ,(+ small 1))) (abs n) #t)
                   (((n ,small)) (- n)) (((n 7)) (- n) #t) (((n ,big)) (abs (+ n 1))) (((n -7)) (abs (+ n 1)) #t)
                   (((n 12)) (lognot n) #t) (((n 12)) (integer-length n) #t) (() (abs -4) #t) (() (lognot 0) #t)
                   (((x 2.5)) (floor x) #t) (((x -2.5)) (ceiling x) #t) (((x 2.5)) (round x) #t)
                   (((x -2.7)) (truncate x) #t) (() (floor 2.5) #t) (() (floor 1/2) #t) (((x 7/2)) (floor x) #t)
                   (((x 1e300)) (floor x)) (((x -1e300)) (round x)) (((x +nan.0)) (floor x))
                   (((x 9.3e18)) (floor x)) (((x -9.2233720368547758e18)) (floor x) #t)
                   (((n 5)) (floor n) #t) (((c #\a)) (char->integer c) #t) (((s "abc")) (string-length s) #t)
                   (((n 5)) (string-length n)) (((v (vector 1 2 3))) (vector-length v) #t)
                   (((n 3)) (floor (abs n)) #t))))
       ())

;; two arguments: every shape of constant (c), variable (s) and child (f)
;; operands, and the arithmetic at the edges of the integer range, where
;; the general path's real is the answer
(check 'two-arguments
       (lambda ()
         (faults `((() (+ 3 4) #t) (((n 4)) (+ 3 n) #t) (((n 4)) (+ n 3) #t) (((n 4) (m 5)) (+ n m) #t)
                   (((n 4)) (+ 3 (abs n)) #t) (((n 4)) (+ n (abs n)) #t) (((n 4)) (+ (abs n) 3) #t)
                   (((n 4)) (+ (abs n) (lognot n)) #t) (((n 4)) (- n 3) #t) (((n 4)) (- 3 n) #t) (((n 4)) (* 3 n) #t)
                   (((n 4)) (* n 3) #t) (((n 4)) (* (abs n) 3) #t) (((n 4)) (* 3 (abs n)) #t)
                   (((y ,big)) (+ y 1) #t) (((y ,big)) (+ 1 y) #t) (((y ,big) (z 1)) (+ y z) #t)
                   (((y ,small)) (- y 1) #t) (((y ,small)) (- 0 y) #t) (((y ,big)) (+ (abs y) 1) #t)
                   (((y ,big)) (+ y (abs y)) #t) (((n ,(- (expt 2 62)))) (* 3 n) #t) (((n ,(- (expt 2 62)))) (* n 3) #t)
                   (((n ,(expt 2 62))) (* n n) #t) (((n ,(expt 2 62))) (* (abs n) 2) #t)
                   (((n ,(expt 2 31))) (* n n) #t) (((y ,big)) (- (+ y 1) 1) #t)
                   (((n 7)) (quotient n 2) #t) (((n -7)) (quotient n 2) #t) (((n 7)) (quotient n -2) #t)
                   (((n 7)) (quotient n 0)) (((n ,small)) (quotient n -1)) (((n 7)) (remainder n 1) #t)
                   (((n -7)) (remainder n 2) #t) (((n -7)) (modulo n 2) #t) (() (modulo -7 2) #t) (((n 7)) (modulo n 1) #t)
                   (((n 7)) (modulo n 0)) (((n 7)) (quotient (abs n) 2) #t) (((n -7)) (remainder (abs n) 3) #t)
                   (((n -3)) (ash n -1) #t) (((n 3)) (ash n -100) #t) (((n -3)) (ash n -100) #t)
                   (((n 3)) (ash n 62) #t) (((n 3)) (ash n 63)) (((n 1)) (ash n 64)) (((n 5) (k 2)) (ash n k) #t)
                   (((n 5) (m 9)) (max n m) #t) (((n 5)) (min n -2) #t) (((n 12) (m 10)) (logand n m) #t)
                   (((n 12)) (logior n 3) #t) (((n 12)) (logxor 5 n) #t)
                   ;; a callee bound in a let is left to the general path
                   (((modulo quotient) (n 7)) (modulo n 2)) (((quotient modulo) (n -7)) (quotient n 2))
                   (((ash quotient) (n 7)) (ash n -1)) (((plus +) (n ,big)) (plus n 1))
                   (((n 4) (x 1.5)) (+ n x)) (((n 4) (s "a")) (+ n s)) (((a 1) (b 2)) (/ a b)))))
       ())

;; three and more arguments: sums and products of any length while the head
;; means the built-in, three-argument implementations, overflow at any step
(check 'more-arguments
       (lambda ()
         (faults `((() (+) #t) (() (*) #t) (((n 4)) (+ n n n n) #t) (((n 4)) (* n 2 n 3) #t)
                   (((n 1)) (+ n n n n n n n n n n n n) #t) (((n 1)) (+ n n n n n n n n n n n n n))
                   (((n 4) (m 7)) (max n m 5) #t) (((n 4) (m 7)) (min n (abs m) -5) #t) (((n 12)) (logand n 7 5) #t)
                   (((n ,big)) (+ n 0 1) #t) (((n ,big)) (+ -1 n 1) #t) (((n ,small)) (- n 1 -1) #t)
                   (((n ,(expt 2 32))) (* n n 1) #t) (((n ,(expt 2 32))) (* 1 n n 1) #t) (((n ,big)) (+ 1 1 1 1 n) #t)
                   (((n ,big)) (* n n n n n) #t) (((plus *) (n 3)) (plus n n n n)) (((n 2) (x 1.5)) (+ n n n x)))))
       ())

;; floats: a chain only where the general value is a real, rounding as the
;; general path rounds, -0.0 kept, errors with the general path's messages
(check 'floats
       (lambda ()
         (faults `((((x 1.5)) (+ x 1) #t) (((x 1.5) (n 3)) (+ n x) #t) (((x 1.5) (r 1/3)) (* r x)) (((y -2.25)) (/ (- 1 y) 1/3))
                   (((x 1.5)) (- 1 x) #t) (((x 1.5)) (- x 0.25) #t) (((x 1.5) (y 0.5)) (- x y) #t)
                   (((x 1.5) (y 0.5)) (* x y) #t) (((x 1.5) (y 0.5)) (+ x y) #t) (((x 1.5) (y 3.0)) (/ x y) #t)
                   (((x -0.0)) (+ x -0.0) #t) (((x -0.0) (y -0.0)) (+ x y) #t) (((x -0.0)) (abs x) #t)
                   (((x 0.0)) (/ x)) (((x -0.0)) (/ x)) (((x 4.0)) (/ x) #t) (((x 0.0)) (/ 1.0 x)) (((x 2.0)) (/ 1 x) #t)
                   (((x 4.0)) (sin x) #t) (((x 4.0)) (cos (* 2.0 x)) #t) (((x -4.0)) (abs (+ x 1)) #t)
                   (((x 1.0)) (max x 3)) (((x 1.0) (y 2.0)) (max x y)) (((x 1.0) (y +nan.0)) (min x y)) (((x 0.0) (y -0.0)) (max x y)) (((z -0.0)) (atan -0.0 (/ z +inf.0)) #t)
                   (((x 1.0) (y 2.0)) (+ x (* y y)) #t) (((x 1.0) (y 2.0) (z 3.0)) (+ (* x z) (* y y)) #t)
                   (((x 1.0) (y 2.0) (z 3.0)) (- (* x z) (* y z)) #t) (((a 1/2)) (abs a)) (((n 0)) (sin n))
                   (() (+ 1/2 1/3)) (((a 1) (b 2)) (/ a b)) (((x 5.5)) (modulo x 2) #t) (((x 5.5)) (remainder x 0.0))
                   (((x 1.5)) (* (+ x 1) (- x 1)) #t) (((x 1e308)) (* x 10) #t) (((x 1.5) (n 9007199254740993)) (+ n x) #t)
                   (((x 2.5)) (floor (* x 2)) #t) (((x 1.5)) (atan x 1) #t) (((x 1.5) (n 4)) (+ x (* n n))) (((x -0.0)) (+ x 0)) (((x -0.0) (n 0)) (+ x n) #t) (((y 0.0) (n 0)) (- n y) #t)
                   (((x 1.5) (s "s")) (+ x s))
                   (((x 1.5) (y 2.0)) (+ x y 1) #t) (((x 1.5) (n 3)) (- n x n) #t) (((x 1.5) (y 0.25)) (* x y y 2) #t)
                   (((x -0.0) (y -0.0)) (+ x y -0.0) #t) (((x 1.5) (n 9007199254740993)) (+ n 1 x))
                   (((x 1.5) (n 9007199254740993)) (+ x n 1) #t) (((x 1.0) (y 2.0)) (- x (* y y) (abs x) 0.5) #t)
                   (((x 1.5) (y 0.25) (z -3.0)) (- x y z) #t) (((x 1.5) (y 0.25) (z -3.0)) (* x y (abs z)) #t)
                   (((x 1.5) (y 0.25) (n 3)) (- x y n) #t) (((x 1.5) (y 0.25) (z -3.0)) (+ x (abs y) (- z 1)) #t)
                   (((x -0.0) (y -0.0) (z -0.0)) (+ x y z) #t) (((x 1.5) (n 2) (m 3)) (- x n m) #t)
                   (((x 1.5) (y 0.25) (n 0)) (+ x y n)) (((x 1.5) (y 0.25) (s "s")) (- x y s))
                   (((x 1.5) (y 0.25)) (+ x y x y x y) #t) (((x 1.5) (y 0.25)) (* x y 2 3 4 5) #t)
                   (((x 0.1)) (+ x x x x x x x x x x x x) #t) (((x 0.1)) (+ x x x x x x x x x x x x x))
                   (((x -0.0)) (+ x x x x x x) #t) (((x 1e308)) (+ x x x x x (- x)) #t) (((n 1) (x 1.5)) (+ n n x x x x))
                   (((n 1) (x 1.5)) (+ x n n n n n (abs x)) #t) (((x 1.5) (s "s")) (* x x x x x s)))))
       ())

;; object cells: calls of no argument, of one argument and of two integers
;; or two reals, boxing typed results or calling a safe function's generic
;; entry; a value that changed kind or carries methods gives eval's result
(check 'objects
       (lambda ()
         (faults `((() (string) #t) (() (vector) #t) (() (list) #t) (() (current-output-port) #t)
                   (((l (list 1 2 3))) (cdr l) #t) (((l (list 1 2 3))) (cadr l) #t) (((l 5)) (cdr l) #t)
                   (((l (list 1 2 3))) (car (reverse l)) #t) (((l (list 1 2 3))) (length (cdr l)) #t)
                   (((l (list 0.5))) (exp (car l)) #t) (((l (list "a"))) (exp (car l)) #t) (() (car '(1 2)))
                   (((r -1/2)) (abs r) #t) (((r -1/2)) (abs (- r)) #t) (((n 12)) (number->string n) #t)
                   (((n ,big)) (number->string (+ n 1)) #t) (((n 65)) (integer->char n) #t)
                   (((n 64)) (integer->char (+ n 1)) #t) (((n -1)) (integer->char n) #t)
                   (((n 0)) (/ n)) (((n 2)) (/ n) #t) (((n ,small)) (/ n) #t) (() (abs ,small) #t) (() (- ,small) #t)
                   (() (lognot 5) #t) (((x 0.5)) (number->string (sin x)) #t) (((x 1.5)) (rationalize x) #t)
                   (((n 2)) (number->string (sin n))) (((x 0.5)) (number->string (sin (+ x 1))) #t)
                   (((s "abc")) (string-upcase s) #t) (((l (list #\a #\b))) (list->string l) #t)
                   (() (list->string '(#\a))) (((l (list 1 2))) (list->vector (cdr l)) #t)
                   (((l (openlet (inlet 'a 1)))) (length l)) (((l (openlet (inlet 'a 1)))) (string-upcase l))
                   (() (exp 0.0) #t) (() (/ 0.0)) (() (/ 2.0) #t) (() (+ 1.5) #t)
                   (((a 1) (b 2)) (/ a b) #t) (((a 4) (b 2)) (/ a b) #t) (((a 1) (b 0)) (/ a b))
                   (((a ,small) (b -1)) (/ a b) #t) (((a 3) (b 2)) (/ (+ a 1) (- b 4)) #t)
                   (((a ,big) (b 2)) (/ (+ a 1) b) #t) (((a 3) (b 2)) (< a b) #t) (((a 3) (b 2)) (< (+ a 1) b) #t)
                   (((a 3) (b 2)) (complex a b) #t) (((a 3) (b 0)) (complex a b) #t) (((a 2) (b 7)) (make-int-vector a b) #t)
                   (((x 1.5)) (< x 2.5) #t) (((x 1.5)) (> 2.5 x) #t) (((x +nan.0)) (< x 2.5) #t) (() (< 1.5 2.5) #t)
                   (((x 1.5)) (complex 2.0 x) #t) (((x 1.5)) (complex x 0.0) #t) (((n 1)) (< n 2.5)) (((x 1.5)) (< x 2)))))
       ())

;; A chain that changes state (a random draw, a port read) is built only
;; where nothing can bail after the change, so the change happens once
;; whether the chain or the general path gives the value. Each side runs
;; from the same random state, and the draw that follows must agree too.
(define (drawn bindings expr)
  (eval `(let ,bindings
           (define (run thunk)
             (let-set! *zv* 'default-random-state (random-state 42 7))
             (let ((v (outcome thunk)))
               (list v (random 1000000))))
           (list (run (lambda () (zv-optimize (list ',expr))))
                 (run (lambda () ,expr))))
        (rootlet)))

(define (draw-faults cases) (faults-of drawn car equal? cases))

(check 'random-draws
       (lambda ()
         (draw-faults `((() (random 10) #t) (() (random 2.5) #t) (() (random -7) #t) (((n 10)) (random n) #t)
                        (((n 10)) (random (+ n 1)) #t) (((n ,big)) (random (+ n 1)) #t) (((x 1.5)) (random x) #t)
                        (() (+ 5 (random 10)) #t) (() (- (random 10) 5) #t) (() (+ -5 (random -10)) #t)
                        (() (+ ,(- big 5) (random 10)) #f) (() (- (random -10) ,(- big)) #t) (() (- (random 10) ,small) #f)
                        (() (- (random 1.0) 0.5) #t) (() (- (random 2.5) 1) #t)
                        (() (+ (random 10) 5) #f) (() (* (random 1.0) (random 1.0)) #f)
                        (((n 3)) (+ n (random 10)) #f) (((n ,big)) (+ (abs n) (random 10)) #f))))
       ())

(check 'port-reads-once
       (lambda ()
         (let ((p (open-input-string "abcd")) (n big))
           (list (zv-optimize (list '(+ (char->integer (read-char p)) n)))
                 (zv-optimize (list '(read-char p)))
                 (zv-optimize (list '(char-upcase (read-char p))))
                 (read-char p))))
       (if compiling (list #<undefined> #\a #<undefined> #\b) (list #<undefined> #<undefined> #<undefined> #\a)))

;; set! of a variable holding an integer or a real, compiled and on the
;; general path, each in a let of its own: the value and the variable
;; afterwards must agree; a chain that bails stores nothing itself
(define (set-both bindings expr)
  (define (run e)
    (eval `(let ,bindings (let ((v (outcome (lambda () ,e)))) (list v x))) (rootlet)))
  (list (run `(zv-optimize (list ',expr))) (run expr)))

;; the value and the variable afterwards each the same
(define (set-faults cases)
  (faults-of set-both car (lambda (c g) (and (same? (car c) (car g)) (same? (cadr c) (cadr g)))) cases))

(check 'set-shapes
       (lambda ()
         (set-faults `((((x 1)) (set! x (+ x 1)) #t) (((x 1) (y 2)) (set! x (* y 3)) #t) (((x 1) (y 2)) (set! x y) #t)
                       (((x ,big)) (set! x (+ x 1)) #t) (((x 1) (y ,big)) (set! x (* y y)) #t) (((x 1) (y 1.5)) (set! x y) #f)
                       (((x 1.5)) (set! x (+ x 1.0)) #t) (((x 1.5)) (set! x (* x 2)) #t) (((x -0.0)) (set! x (+ x -0.0)) #t)
                       (((x 1.5) (y 2.5)) (set! x y) #t) (((x 1.5) (n 2)) (set! x n) #f) (((x 1)) (set! x 1.5) #f)
                       (((x 1.5)) (set! x 2) #f) (((x 1)) (+ (set! x 2) 1) #f) (((x 1)) (set! x (+ x (set! x 5))) #f)
                       (((x 1.5)) (set! x (/ x 0.0)) #t) (((x 1) (s "s")) (set! x (+ x s)) #f))))
       ())

;; A chain holds at most 255 records: (+ (+ ... (+ x 1) ...) 1) nested k deep takes k.
(define (nested k)
  (let loop ((e '(+ x 1)) (k (- k 1)))
    (if (= k 0) e (loop (list '+ e 1) (- k 1)))))

(check 'pool-end
       (lambda ()
         (let ((x 0))
           (list (zv-optimize (list (nested 255)))
                 (zv-optimize (list (nested 256)))
                 (zv-optimize (list '(+ x 2)))
                 (eval (nested 256)))))
       (if compiling (list 255 #<undefined> 2 256) (list #<undefined> #<undefined> #<undefined> 256)))

;; Random small integer expressions over three variables, compared with eval.
(define seed 20261213)
(define (next-random n)
  (set! seed (modulo (+ (* seed 1103515245) 12345) 2147483648))
  (modulo (quotient seed 65536) n))
(define (pick items) (list-ref items (next-random (length items))))

(define values-at-edges
  (list 0 1 -1 2 7 -13 255 65536 (expt 2 31) (- (expt 2 32)) (expt 2 62) (- (expt 2 62)) (- big 1) big small (+ small 1)))
(define (random-expr depth)
  (if (or (= depth 0) (= (next-random 3) 0))
      (if (= (next-random 2) 0) (pick '(a b c)) (pick values-at-edges))
      (case (next-random 3)
        ((0) (list (pick '(abs - lognot integer-length)) (random-expr (- depth 1))))
        ((1) (list (pick '(+ - * + - * max min logand logior logxor)) (random-expr (- depth 1)) (random-expr (- depth 1))))
        (else (list (pick '(quotient remainder modulo ash)) (random-expr (- depth 1)) (pick '(1 2 -1 -3 7 0 62 -64)))))))

;; now and then boxed through an object cell: an exact quotient, a
;; comparison, a complex or a number's text of integer expressions
(define (random-top-expr)
  (case (next-random 8)
    ((0) (list (pick '(/ < = complex)) (random-expr 2) (random-expr 2)))
    ((1) (list 'number->string (random-expr 2)))
    (else (random-expr 3))))

(define (random-faults count)
  (let loop ((i 0) (bad ()))
    (if (= i count)
        bad
        (let ((bindings `((a ,(pick values-at-edges)) (b ,(pick values-at-edges)) (c ,(pick values-at-edges)))))
          (loop (+ i 1) (append bad (faults (list (list bindings (random-top-expr))))))))))

(check 'random-expressions (lambda () (random-faults 3000)) ())

;; Random small float expressions, with integer and ratio operands mixed in.
(define float-values (list 0.0 -0.0 1.5 -2.25 1e-300 1e300 -7.0 0.1 0 3 -4 1/3 +inf.0 -inf.0 +nan.0))
(define (random-float-expr depth)
  (if (or (<= depth 0) (= (next-random 3) 0))
      (if (= (next-random 2) 0) (pick '(x y z)) (pick float-values))
      (if (= (next-random 4) 0)
          (list (pick '(abs sin cos - /)) (random-float-expr (- depth 1)))
          (case (next-random 4)
            ((3) (cons (pick '(+ *)) (map (lambda (i) (random-float-expr (- depth 2))) (make-list (+ 6 (next-random 3)) 0))))
            ((0) (list (pick '(+ - *)) (random-float-expr (- depth 1)) (random-float-expr (- depth 1))
                       (random-float-expr (- depth 1))))
            ((1) (list (pick '(+ - *)) (random-float-expr (- depth 1)) (random-float-expr (- depth 1))
                       (random-float-expr (- depth 1)) (random-float-expr (- depth 1))))
            (else (list (pick '(+ - * / + - * max min atan)) (random-float-expr (- depth 1))
                        (random-float-expr (- depth 1))))))))

(define (random-float-faults count)
  (let loop ((i 0) (bad ()))
    (if (= i count)
        bad
        (let ((bindings `((x ,(pick float-values)) (y ,(pick float-values)) (z ,(pick float-values)))))
          (loop (+ i 1) (append bad (faults (list (list bindings (random-float-expr 3))))))))))

(check 'random-float-expressions (lambda () (random-float-faults 2000)) ())

(finish)
