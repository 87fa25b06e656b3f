;; A variant of a built-in, an fx evaluator or a compiled cell raises the
;; built-in's own error: the same argument position and the same text. Each
;; case runs at top level and as a function body called twice; the compiled
;; cells (zv-optimize) are held to eval of the same expression.

(load "lib/check.scm")

(define (n->s x) (number->string x))
(define (inv x) (/ x))
(define (vset v i x) (vector-set! v i x))
(define (vref v i) (vector-ref v i))
(define (out-to port) (format port "s"))
(define empty (vector))
;; stores into a fresh empty vector; the second call runs the stored operations
(define (set-empty-1) (let ((v (vector))) (vector-set! v 1 a)))
(define (set-empty-2) (let ((v (vector)) (i 1)) (vector-set! v i (+ i 1))))
(define a 5)

(check 'argument-positions
       (lambda ()
         (list (error-message (lambda () (n->s #t)))
               (error-message (lambda () (number->string 'a)))
               (error-message (lambda () (inv #t)))
               (error-message (lambda () (/ "s")))))
       '((wrong-type-arg "number->string first argument, #t, is boolean but should be a number")
         (wrong-type-arg "number->string first argument, a, is a symbol but should be a number")
         (wrong-type-arg "/ argument, #t, is boolean but should be a number")
         (wrong-type-arg "/ argument, \"s\", is a string but should be a number")))

;; an empty vector is the bad argument, whatever the index
(check 'empty-vector-index
       (lambda ()
         (list (error-message (lambda () (vector-set! (vector) 1 a)))
               (error-message (lambda () (vset empty 0 a)))
               (error-message set-empty-1)
               (error-message set-empty-1)
               (error-message set-empty-2)
               (error-message set-empty-2)
               (error-message (lambda () (vref empty 0)))
               (error-message (lambda () (let ((i 1)) (vector-ref empty (- i 1)))))
               (error-message (lambda () (do ((i 0 (+ i 1))) ((= i 2)) (vector-set! empty i i))))
               (error-message (lambda () (vset (vector 1) 3 a)))))
       '((out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-ref first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-ref first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! first argument, #(), is out of range (it is too large)")
         (out-of-range "vector-set! second argument, 3, is out of range (it is too large)")))

(check 'format-destination
       (lambda ()
         (list (error-message (lambda () (format "abc" "s")))
               (error-message (lambda () (format "abc" "~A" 1)))
               (error-message (lambda () (out-to 'p)))))
       '((wrong-type-arg "format first argument, \"abc\", is a string but should be an output port")
         (wrong-type-arg "format first argument, \"abc\", is a string but should be an output port")
         (wrong-type-arg "format first argument, p, is a symbol but should be an output port")))

;; compiled cells against eval: (compiled general) for expr in a let of
;; bindings; compiled is #<undefined> where nothing compiles (and always in a
;; build without the optimizer)
(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))
(define (compiled-and-general bindings expr)
  (let ((r (eval `(let ,bindings
                    (list (outcome (lambda () (zv-optimize (list ',expr))))
                          (outcome (lambda () ,expr))))
                 (rootlet))))
    (if (eq? (car r) #<undefined>) (cadr r) (if (equal? (car r) (cadr r)) (car r) r))))

(check 'compiled-cells
       (lambda ()
         (map (lambda (c) (compiled-and-general (car c) (cadr c)))
              '((() (floor (sqrt -1.0)))
                (() (floor (exp 1000)))
                (((x -4.0)) (ceiling (sqrt x)))
                (((x 1e300)) (round (* x x)))
                (((x 1.5) (y -9223372036854775808)) (modulo x y))
                (((x -1.0) (y 9223372036854775807)) (modulo (abs x) y))
                (((x 1e300) (y -9223372036854775808)) (remainder x y))
                (((x 2.5) (y 2)) (modulo x y)))))
       '((error wrong-type-arg "floor argument, 0.0+1.0i, is a complex number but should be a real number")
         (error out-of-range "floor argument, +inf.0, is out of range (it is infinite)")
         (error wrong-type-arg "ceiling argument, 0.0+2.0i, is a complex number but should be a real number")
         (error out-of-range "round argument, +inf.0, is out of range (it is infinite)")
         (error out-of-range "modulo second argument, -9223372036854775808, is out of range (it is too large)")
         (error out-of-range "modulo second argument, 9223372036854775807, is out of range (it is too large)")
         (error out-of-range "remainder argument, (1e+300 -9223372036854775808), is out of range (it is too large)")
         0.5))

;; typed-vector stores check the vector, then the index, then the value, as
;; the built-ins do: an index out of range is reported before a bad value
(define (iv-set-listed a b) (list (int-vector-set! b 0 a)))
(define (fv-set-listed a b) (list (float-vector-set! b 0 a)))
(define (bv-set-listed a b) (list (byte-vector-set! b 0 a)))
(check 'typed-vector-store-check-order
       (lambda ()
         (let ((iv (int-vector)) (fv (float-vector)) (bv (byte-vector 1)) (x #f) (big 300))
           (list (error-message (lambda () (iv-set-listed #f (int-vector))))
                 (error-message (lambda () (iv-set-listed #f (int-vector))))
                 (error-message (lambda () (int-vector-set! iv 0 x)))
                 (error-message (lambda () (list (int-vector-set! iv 0 x))))
                 (error-message (lambda () (list (int-vector-set! iv 'i x))))
                 (error-message (lambda () (list (int-vector-set! 'v 0 x))))
                 (error-message (lambda () (fv-set-listed #f (float-vector))))
                 (error-message (lambda () (list (float-vector-set! fv 0 x))))
                 (error-message (lambda () (bv-set-listed #f (byte-vector))))
                 (error-message (lambda () (list (byte-vector-set! bv 3 big))))
                 (error-message (lambda () (list (byte-vector-set! bv 0 big)))))))
       '((out-of-range "int-vector-set! second argument, 0, is out of range (it is too large)")
         (out-of-range "int-vector-set! second argument, 0, is out of range (it is too large)")
         (out-of-range "int-vector-set! second argument, 0, is out of range (it is too large)")
         (out-of-range "int-vector-set! second argument, 0, is out of range (it is too large)")
         (wrong-type-arg "int-vector-set! second argument, i, is a symbol but should be an integer")
         (wrong-type-arg "int-vector-set! first argument, v, is a symbol but should be an int-vector")
         (out-of-range "float-vector-set! second argument, 0, is out of range (it is too large)")
         (out-of-range "float-vector-set! second argument, 0, is out of range (it is too large)")
         (out-of-range "byte-vector-set! second argument, 0, is out of range (it is too large)")
         (out-of-range "byte-vector-set! second argument, 3, is out of range (it is too large)")
         (wrong-type-arg "byte-vector-set! third argument, 300, is an integer but should be a byte")))

;; a float store of a remainder computes in doubles, but its error shows an
;; exact operand as the caller gave it
(define (store-modulo n m) (let ((r 0.0) (z 0)) (do ((k 0 (+ k 1))) ((= k 2) r) (set! z k) (set! r (modulo n m)))))
(define (store-remainder n m)
  (let ((r 0.0) (z 0)) (do ((k 0 (+ k 1))) ((= k 2) r) (set! z k) (set! r (remainder n m)))))
(define (store-modulo-of-1 m) (let ((r 0.0) (z 0)) (do ((k 0 (+ k 1))) ((= k 2) r) (set! z k) (set! r (modulo 1 m)))))
(define (store-remainder-by n)
  (let ((r 0.0) (z 0)) (do ((k 0 (+ k 1))) ((= k 2) r) (set! z k) (set! r (remainder n 1e-300)))))

(check 'float-store-remainders
       (lambda ()
         (list (error-message (lambda () (store-modulo 1 1e-300)))
               (error-message (lambda () (store-remainder 1 1e-300)))
               (error-message (lambda () (store-modulo-of-1 1e-300)))
               (error-message (lambda () (store-remainder-by 1)))
               (error-message (lambda () (store-modulo 1.0 1e-300)))
               (store-modulo 7.5 2.0)
               (store-remainder 7 2.5)))
       '((out-of-range "modulo argument, (/ 1 1e-300), is out of range (intermediate result is too large)")
         (out-of-range "remainder argument, (1 1e-300), is out of range (it is too large)")
         (out-of-range "modulo argument, (/ 1 1e-300), is out of range (intermediate result is too large)")
         (out-of-range "remainder argument, (1 1e-300), is out of range (it is too large)")
         (out-of-range "modulo argument, (/ 1.0 1e-300), is out of range (intermediate result is too large)")
         1.5 2.0))

(finish)
