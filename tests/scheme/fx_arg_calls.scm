;; Calls of built-ins whose arguments are themselves computed without the
;; stack (nested calls among them), with one to four arguments, any number of
;; arguments, and list, vector and inlet built from their values: each must
;; give the general path's value and error, over operands whose types matter.

(load "lib/check.scm")

(define big 9223372036854775807)
(define small -9223372036854775808)

;; ---- one and two arguments ----

(define (two x y n)
  (list (abs (car x))                     ; (f a)
        (+ (car x) (car y))               ; (f a a)
        (- n (car y))                     ; (f s a)
        (- (car x) n)                     ; (f a s)
        (* 3 (car y))                     ; (f c a)
        (expt (car x) 2)                  ; (f a c)
        (cons (car x) (cdr y))
        (number->string (car x) (car n-radix))
        (eq? (car y) 'q)
        (not (pair? (car x)))))
(define n-radix '(16))

(check 'two-integers (lambda () (two '(6) '(-4) 10)) '(6 2 14 -4 -12 36 (6) "6" #f #t))
(check 'two-ratios (lambda () (two '(1/3) '(2/3 q) 1/2)) '(1/3 1 -1/6 -1/6 2 1/9 (1/3 q) "1/3" #f #t))
(check 'two-reals (lambda () (two '(1.5) '(0.25) 2.0)) '(1.5 1.75 1.75 -0.5 0.75 2.25 (1.5) "1.8" #f #t))
;; integer sums and products past the 64-bit range become reals
(check 'two-limits
       (lambda ()
         (let ((x (list big)) (y (list small)))
           (list (+ (car x) (car x)) (- (car y) (car x)) (* (car x) (car x)) (+ (car x) (car y))
                 (- (car y) 1) (* 2 (car y)))))
       (list (* 2.0 big) (- (* 2.0 small) -1.0) (* 1.0 big big) -1 (- small 1.0) (* 2.0 small)))

;; the errors name the built-in and the argument position
(define (add-args x y) (list (+ (car x) (car y))))
(define (sub-args x y) (list (- (car x) (car y))))
(define (mul-s n y) (list (* n (car y))))
(define (cons-args x y) (list (cons (car x) (car y))))
(define (radix x y) (list (number->string (car x) (car y))))
(check 'arith-errors
       (lambda ()
         (list (error-message (lambda () (add-args '(a) '(1))))
               (error-message (lambda () (add-args '(1.5) '("s"))))
               (error-message (lambda () (sub-args '(1) '(#\c))))
               (error-message (lambda () (mul-s 'z '(2.0))))
               (error-message (lambda () (radix '(10) '(1))))
               (error-message (lambda () (radix '(x) '(10))))
               (error-message (lambda () (cons-args 1 '(2))))))
       '((wrong-type-arg "+ first argument, a, is a symbol but should be a number")
         (wrong-type-arg "+ second argument, \"s\", is a string but should be a number")
         (wrong-type-arg "- second argument, #\\c, is a character but should be a number")
         (wrong-type-arg "* first argument, z, is a symbol but should be a number")
         (out-of-range "number->string second argument, 1, is out of range (it should be between 2 and 16)")
         (wrong-type-arg "number->string first argument, x, is a symbol but should be a number")
         (wrong-type-arg "car argument, 1, is an integer but should be a pair")))

;; ---- three and four arguments ----

(define (three x a b)
  (list (+ (car x) (cadr x) (caddr x))    ; (f a a a)
        (+ a b (car x))                   ; (f s s a)
        (- a (car x) b)                   ; (f s a s)
        (+ a (car x) (cadr x))            ; (f s a a)
        (list 1 a (car x))                ; (f c s a)
        (list a 1 (car x))                ; (f s c a)
        (- (car x) a b)                   ; (f a s s)
        (list 1 (car x) 2)                ; (f c a c)
        (list (car x) 'q "s")             ; (f a g g)
        (+ (car x) (cadr x) (caddr x) (car x)) ; (f a a a a)
        (list (car x) 1 (cadr x) 'q)))
(check 'three-integers (lambda () (three '(1 2 3) 10 20))
       '(6 31 -11 13 (1 10 1) (10 1 1) -29 (1 1 2) (1 q "s") 7 (1 1 2 q)))
(check 'three-mixed (lambda () (three '(1/2 0.5 3) 1/2 2))
       '(4.0 3 -2 1.5 (1 1/2 1/2) (1/2 1 1/2) -2 (1 1/2 2) (1/2 q "s") 4.5 (1/2 1 0.5 q)))
(check 'three-limits (lambda () (let ((r (three (list big 1 small) big 1))) (list (car r) (cadr r) (list-ref r 9))))
       (list 0.0 (+ 1.0 big big) (+ 1.0 big big small)))
(check 'three-errors
       (lambda ()
         (list (error-message (lambda () (three '(1 2 "s") 1 2)))
               (error-message (lambda () (three '(1 2 3) 'a 2)))
               (error-message (lambda () (three '(1 2 3) 1 #t)))))
       '((wrong-type-arg "+ third argument, \"s\", is a string but should be a number")
         (wrong-type-arg "+ first argument, a, is a symbol but should be a number")
         (wrong-type-arg "+ second argument, #t, is boolean but should be a number")))

;; ---- any number of arguments, on a list lent by the cache ----

(define (many x a b)
  (list (+ (car x) (car x) (car x) (car x) (cadr x))                 ; 5 fx arguments
        (+ a b a b a b a b a)                                        ; 9 variables
        (list (car x) a (car x) b (car x) a (car x) b)
        ;; an argument that is itself a call of the same length
        (+ (car x) (car x) (car x) (car x) (+ (car x) (car x) (car x) (car x) (car x)))
        ;; and of other lengths, inside and after it
        (list (car x) (+ (car x) (cadr x) a b (car x) (car x)) (car x) (car x) (+ a b a b a b a b a))))
(check 'many (lambda () (many '(1 2) 3 4))
       '(6 31 (1 3 1 4 1 3 1 4) 9 (1 12 1 1 31)))
(check 'many-limits (lambda () (car (many (list big 1) 1 1))) (+ 1.0 big big big big))

;; seventy arguments: a fresh list each time
(define seventy
  (eval `(lambda (x) (list (+ ,@(map (lambda (i) '(car x)) (make-list 70 0)))))))
(check 'seventy (lambda () (list (seventy '(1)) (seventy '(1/2)))) '((70) (35)))

;; an error inside a call holding a lent list gives the list back: the calls
;; after it, of that length and of others, get their values right
(define (five x y) (list (+ (car x) (car x) (car x) (car x) (car y))))
(define (five-in-six x y) (list (list (car x) (car x) (car x) (car x) (car x) (five x y))))
(check 'lent-list-after-errors
       (lambda ()
         (list (error-message (lambda () (five '(1) '(a))))
               (five '(1) '(2))
               (error-message (lambda () (five-in-six '(1) 3)))
               (five-in-six '(1) '(2))
               (many '(1 2) 3 4)))
       '((wrong-type-arg "+ fifth argument, a, is a symbol but should be a number")
         (6)
         (wrong-type-arg "car argument, 3, is an integer but should be a pair")
         ((1 1 1 1 1 (6)))
         (6 31 (1 3 1 4 1 3 1 4) 9 (1 12 1 1 31))))

(define (vectors x a b) (list (vector (car x) (cadr x) (car x) (cadr x) (car x)) (vector a b a b a)))
(check 'vectors (lambda () (vectors '(1 "s") 1.5 'q)) '(#(1 "s" 1 "s" 1) #(1.5 q 1.5 q 1.5)))

(define (lets x) (let ((e (inlet :a (car x) 'b (cadr x)))) (list (e 'a) (e 'b) (length e))))
(define (twice x) (let ((e (inlet 'a (car x) 'a (cadr x)))) (list (e 'a) (length e))))
(check 'inlet (lambda () (list (lets '(1 2)) (twice '(1 2)))) '((1 2 2) (2 2)))
(define (constant-key x) (list (inlet 'a (car x) 'pi (cadr x))))
(check 'inlet-constant-key (lambda () (error-message (lambda () (constant-key '(1 2)))))
       '(wrong-type-arg "inlet third argument, pi, is a symbol but should be a non-constant symbol"))

;; ---- values that wait while a later argument allocates ----

;; (each shape is an argument, so that it is computed by its evaluator; the
;; late argument allocates enough for two collections, so that the window of
;; recently made cells does not keep the first value)
(define (waits x y) (list (+ (* x 1.5) (caddr (list (make-list 100000 0) (make-list 100000 0) y)))))
(define (waits-cons x y) (list (cons (* x 1.5) (caddr (list (make-list 100000 0) (make-list 100000 0) y)))))
(define (waits-three x y) (list (list (* x 1.5) (* y 2.5) (caddr (list (make-list 100000 0) (make-list 100000 0) y)))))
(define (waits-four x y) (list (list (* x 1.5) (* y 2.5) (* x 3.5) (caddr (list (make-list 100000 0) (make-list 100000 0) y)))))
(define (waits-many x y) (list (list (* x 1.5) (* y 2.5) (* x 3.5) (* y 4.5) (caddr (list (make-list 100000 0) (make-list 100000 0) y)))))
(define (waits-s x y) (let ((z (* x 1.5))) (list (list z (caddr (list (make-list 100000 0) (make-list 100000 0) y))))))
(check 'waiting-values
       (lambda ()
         (let ((old (*zv* 'gc-temps-size)))
           (set! (*zv* 'gc-temps-size) 1)
           (let ((r (list (waits 2.0 1.0) (waits-cons 2.0 1.0) (waits-three 2.0 1.0) (waits-four 2.0 1.0)
                          (waits-many 2.0 1.0) (waits-s 2.0 1.0))))
             (set! (*zv* 'gc-temps-size) old)
             r)))
       '((4.0) ((3.0 . 1.0)) ((3.0 2.5 1.0)) ((3.0 2.5 7.0 1.0)) ((3.0 2.5 7.0 4.5 1.0)) ((3.0 1.0))))

;; a hook that runs while arguments wait: it collects and fills the same
;; scratch lists, and the call still gets its own arguments
(define (hooked x) (list (list (car x) (cons (car x) (cadr x)) u1)))
(define (hooked-aa x) (list (list (+ (car x) (cadr x)) (list (car x) (cadr x)) u2)))
(check 'hook-runs-mid-call
       (lambda ()
         (set! (hook-functions *unbound-variable-hook*)
               (list (lambda (h)
                       (let ((q (list 7 8 9)))
                         (gc)
                         (set! (h 'result) (list (h 'variable) (list (car q) (cadr q) (caddr q)) (+ (car q) (cadr q))))))))
         (let ((r (list (hooked '(1 2)) (hooked-aa '(1 2)))))
           (set! (hook-functions *unbound-variable-hook*) ())
           r))
       '(((1 (1 . 2) (u1 (7 8 9) 15))) ((3 (1 2) (u2 (7 8 9) 15)))))

;; ---- deep nesting: a frame per level, and the stack grows as needed ----

(define (nest head n) (if (= n 0) '(car x) `(,head (car x) ,(nest head (- n 1)))))
(define deep (eval `(lambda (x) (car (list ,(nest '+ 1500))))))
(define deep-cons (eval `(lambda (x) (car (list ,(nest 'cons 1500))))))
(check 'deep-nesting (lambda () (list (deep '(1)) (deep '(1/2)) (length (deep-cons '(1 2))))) '(1501 1501/2 -1500))

(finish)
