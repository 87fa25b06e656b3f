;; Calls of closures whose body compares or multiplies its parameters: the
;; body reads them by slot of the callee's own let, whether its call site
;; was classified when the caller was made or resolved at its first run.
;; The callers bind names of their own (some the callee's names, in another
;; order), the callees rebind and shadow theirs, and the values change
;; types between calls; every value and error must be the general path's.

(load "lib/check.scm")

(define (value-or-error thunk) (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

;; ---- callees made before their callers: classified sites ----

(define (cmp2 x y) (list (< x y) (<= x y) (>= x y) (= x y) (* x y)))
(define (lt2 x y) (< x y))
(define (mul2 x y) (* x y))
(define (cmp3 x y z) (list (< x y) (= x y) (* x y) z))
(define (sq1 x) (* x x))

(define (with-cmp2 a b) (cmp2 a b))                 ; two symbols
(define (with-cmp2-swapped y x) (cmp2 x y))         ; the caller's names, in the other order
(define (with-lt2 a b) (lt2 (car a) (cdr b)))       ; two fx arguments
(define (with-mul2 a) (mul2 a a))
(define (with-cmp3 a b c) (cmp3 a b c))             ; three symbols
(define (with-cmp3-fx a) (cmp3 (car a) (cadr a) 1)) ; three fx arguments
(define (with-sq1 a) (sq1 (car a)))

(define want-cmp2 (lambda (a b) (list (< a b) (<= a b) (>= a b) (= a b) (* a b))))

(check 'classified-sites
       (lambda ()
         (list (with-cmp2 1 2) (with-cmp2 2.5 2.5) (with-cmp2 1/2 1/3) (with-cmp2-swapped 1 2)
               (with-lt2 '(1) '(0 . 2)) (with-lt2 '(3) '(0 . 2)) (with-mul2 4611686018427387904) (with-mul2 1/2)
               (with-cmp3 3 3 'z) (with-cmp3-fx '(2 1)) (with-sq1 '(7)) (with-sq1 '(1.5))))
       (list (want-cmp2 1 2) (want-cmp2 2.5 2.5) (want-cmp2 1/2 1/3) (want-cmp2 2 1)
             #t #f (* 4611686018427387904 4611686018427387904) 1/4
             (list #f #t 9 'z) (list #f #f 2 1) 49 2.25))

;; the same sites with values whose types change from call to call, errors included
(check 'classified-sites-changing-types
       (lambda ()
         (map (lambda (a b) (value-or-error (lambda () (list (with-cmp2 a b) (with-cmp2-swapped a b) (with-cmp3 a b 0)))))
              '(1 1.5 1/2 a 1 1+2i 2)
              '(2 1 1 1 "s" 1 2)))
       (map (lambda (a b) (value-or-error (lambda () (list (want-cmp2 a b) (want-cmp2 b a) (list (< a b) (= a b) (* a b) 0)))))
            '(1 1.5 1/2 a 1 1+2i 2)
            '(2 1 1 1 "s" 1 2)))

;; methods answer for an open let, as on the general path
(define cmp-obj (openlet (inlet '< (lambda args 'less) '<= (lambda args #f) '>= (lambda args 'geq)
                                '= (lambda args 'same) '* (lambda args 'times))))
(check 'classified-sites-methods
       (lambda () (list (with-cmp2 cmp-obj 1) (with-cmp2 1 cmp-obj) (with-mul2 cmp-obj) (with-cmp3-fx (list cmp-obj 2))))
       (list (want-cmp2 cmp-obj 1) (want-cmp2 1 cmp-obj) (* cmp-obj cmp-obj)
             (list (< cmp-obj 2) (= cmp-obj 2) (* cmp-obj 2) 1)))

;; ---- callers made before their callees: resolved sites ----

(define (call-r2 a b) (r-cmp2 a b))
(define (call-r2-fx a b) (r-cmp2 (car a) (car b)))
(define (call-r3 a) (r-cmp3 (car a) (cadr a) 1))
(define (call-r3-s a b c) (r-cmp3 a b c))
(define (call-r1 a) (r-sq (car a)))

(define (r-cmp2 x y) (list (< x y) (<= x y) (>= x y) (= x y) (* x y)))
(define (r-cmp3 x y z) (list (< x y) (= x y) (* x y) z))
(define (r-sq x) (* x x))

(check 'resolved-sites
       (lambda ()
         (map (lambda (a b)
                (value-or-error
                 (lambda () (list (call-r2 a b) (call-r2-fx (list a) (list b)) (call-r3 (list a b)) (call-r3-s a b 'c)
                                  (call-r1 (list a))))))
              '(1 2.5 1/2 -0.0 a 3 1)
              '(2 2.5 1 0 1 "s" 1)))
       (map (lambda (a b)
              (value-or-error
               (lambda () (list (want-cmp2 a b) (want-cmp2 a b) (list (< a b) (= a b) (* a b) 1)
                                (list (< a b) (= a b) (* a b) 'c) (* a a)))))
            '(1 2.5 1/2 -0.0 a 3 1)
            '(2 2.5 1 0 1 "s" 1)))

;; ---- the callee rebound: its parameters in another order, a let that
;; shadows them, another arity, a C function ----

(define r-flex (lambda (x y) (< x y)))
(define (call-flex a b) (r-flex a b))
(define (call-flex-fx a b) (r-flex (+ a 0) (+ b 0)))

(check 'callee-rebound
       (lambda ()
         (let ((before (list (call-flex 1 2) (call-flex-fx 1 2))))
           (set! r-flex (lambda (y x) (< x y)))            ; the same names, slots swapped
           (let ((swapped (list (call-flex 1 2) (call-flex-fx 1 2))))
             (set! r-flex (lambda (x y) (let ((x (* y 2))) (< x y)))) ; x shadowed inside
             (let ((shadowed (list (call-flex 1 2) (call-flex-fx 1 -2))))
               (set! r-flex (lambda (x y) (* x y)))
               (let ((product (list (call-flex 3 4) (call-flex-fx 1.5 2))))
                 (set! r-flex <=)
                 (let ((c-function (list (call-flex 2 2) (call-flex-fx 3 2))))
                   (set! r-flex (lambda (x y) (< x y)))
                   (list before swapped shadowed product c-function
                         (value-or-error (lambda () (call-flex 'a 1)))
                         (value-or-error (lambda () (call-flex-fx 1 +nan.0))))))))))
       (list '(#t #t) '(#f #f) '(#f #t) '(12 3.0) '(#t #f)
             (value-or-error (lambda () (< 'a 1))) #f))

;; a site of three fx arguments inside a let of the caller: its callee
;; rebound to a closure* and back, the arguments read in the caller's let
(define r3 (lambda (x y z) (list (< x y) z)))
(define (k3 a b) (let ((c (+ a 1))) (r3 c a (* b 2))))
(check 'callee-rebound-to-a-closure*
       (lambda ()
         (let ((before (list (k3 1 2) (k3 2.5 3))))
           (set! r3 (lambda* (x (y 0) (z 0)) (list z y x)))
           (let ((star (list (k3 1 2) (k3 0.5 1/2))))
             (set! r3 (lambda (x y z) (list (< x y) z)))
             (list before star (k3 1 2) (value-or-error (lambda () (k3 'a 1)))))))
       (list '((#f 4) (#f 6)) '((4 1 2) (1 0.5 1.5)) '(#f 4) (value-or-error (lambda () (+ 'a 1)))))

;; a callee whose parameter names are the caller's, in another order, and
;; an inner let of one variable that rebinds the first of them
(define (inner-cmp y x) (let ((y (+ y 1))) (list (< y x) (* y x) (= y x))))
(define (outer-call x y) (inner-cmp x y))
(check 'shared-names-and-shadowing
       (lambda () (list (outer-call 1 3) (outer-call 2 3) (outer-call 1.5 2) (value-or-error (lambda () (outer-call 'q 1)))))
       (list (list #t 6 #f) (list #f 9 #t) (list #f 5.0 #f) (value-or-error (lambda () (+ 'q 1)))))

(finish)
