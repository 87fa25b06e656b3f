;; Call sites whose head is rebound, again and again, to objects of other
;; kinds: a site that holds a macro, an exit procedure, a continuation, an
;; iterator or a let meets a closure, a C function, a closure*, another
;; macro, a collection or nothing at all, and back. Every value and error
;; must be the general call's: the oracle is the same call made in a form of
;; its own, evaluated once. Each kind is kept for three rounds, so the
;; operation a site is resolved to runs more than once.

(load "lib/check.scm")

;; the heads live in a let of their own, so they can be removed as well; a
;; head has one binding at most (varlet alone would shadow the old one)
(define hl (inlet))
(define (put! name v) (cutlet hl name) (varlet hl name v))

;; the callers are made while their heads are unbound
(define s0 (with-let hl (lambda (i) (h0))))
(define s1 (with-let hl (lambda (x) (h1 x))))
(define s1c (with-let hl (lambda (i) (h1 5))))
(define s1p (with-let hl (lambda (x) (h1 (+ x 1)))))
(define s2 (with-let hl (lambda (x) (h2 x (+ x 1)))))
(define s2s (with-let hl (lambda (x) (h2 x x))))
(define s3 (with-let hl (lambda (x) (h3 x 1 (+ x 2)))))
(define s3s (with-let hl (lambda (x) (h3 x x x))))
(define s2k (with-let hl (lambda (x) (h2 x 'k))))
(define s2q (with-let hl (lambda (x) (h2 '(q) x))))
(define s2v (with-let hl (lambda (x) (h2 (values x 1) (let ((y x)) (values y 2))))))
(define s3q (with-let hl (lambda (x) (h3 'q x "s"))))

;; the same calls, each in a new form
(define (fresh form) (eval form hl))
(define (o0 i) (fresh (list 'h0)))
(define (o1 x) (fresh (list 'h1 x)))
(define (o1c i) (fresh (list 'h1 5)))
(define (o1p x) (fresh (list 'h1 (list '+ x 1))))
(define (o2 x) (fresh (list 'h2 x (list '+ x 1))))
(define (o2s x) (fresh (list 'h2 x x)))
(define (o3 x) (fresh (list 'h3 x 1 (list '+ x 2))))
(define (o3s x) (fresh (list 'h3 x x x)))
(define (o2k x) (fresh (list 'h2 x ''k)))
(define (o2q x) (fresh (list 'h2 ''(q) x)))
(define (o2v x) (fresh (list 'h2 (list 'values x 1) (list 'let (list (list 'y x)) '(values y 2)))))
(define (o3q x) (fresh (list 'h3 ''q x "s")))

(define-macro (mac . args) `(list 'm ,@args))
(define-macro* (mac* (a 0) (b 0) (c 0)) `(list 'm* ,a ,b ,c))

;; The head under kind: a marker for what must be made at the call
;; (continuation, goto, unbound), else the value itself.
(define (with-head name kind thunk)
  (case kind
    ((continuation) (call/cc (lambda (k) (put! name k) (thunk))))
    ((goto) (call-with-exit (lambda (k) (put! name k) (thunk))))
    ((unbound) (cutlet hl name) (thunk))
    (else (put! name kind) (thunk))))

;; For each kind in turn, three rounds of every call (round i passes i);
;; an error gives its type.
(define (rotate name kinds calls)
  (map (lambda (kind)
         (let loop ((i 1) (acc '()))
           (if (> i 3)
               (reverse acc)
               (loop (+ i 1)
                     (cons (map (lambda (call) (error-of (lambda () (with-head name kind (lambda () (call i))))))
                                calls)
                           acc)))))
       kinds))

;; A macro before every kind (macro -> kind -> macro ...), then the kinds
;; one after another, forwards and backwards.
(define (order kinds)
  (append (apply append (map (lambda (k) (list mac k)) kinds)) (list mac) kinds (reverse kinds)))

(define (kinds-0)
  (list (lambda () 'thunk) (lambda () (when (> (random 1) 5) (no-such-function)) 'unsafe)
        (lambda* ((a 1) (b 2)) (list a b)) list mac* (make-iterator #(1 2 3 4 5 6 7 8 9 10 11 12 13 14 15))
        (lambda (a) a) 'unbound 42 'goto (lambda args args) (inlet 'a 1)))
(define (kinds-1)
  (list (lambda (a) (* a 10)) (lambda (a) (if (> a 100) (no-such-function a) (- a)))
        (lambda* ((a 1) (b 2)) (list a b)) abs eval mac* 'continuation 'goto
        (vector 'a 'b 'c 'd 'e 'f) "abcdefgh" (hash-table 1 'one 2 'two 3 'three 4 'four 5 'five)
        (list 10 11 12 13 14 15 16) (inlet 'a 1) (lambda (a b) a) 'unbound 42 (lambda args args)
        (lambda (a) (display "") (+ a 1000))))
(define (kinds-2)
  (list (lambda (a b) (list b a)) (lambda (a b) (if (> a 100) (no-such-function a) (- a b)))
        (lambda* ((a 1) (b 2) (c 3)) (list a b c)) + cons mac*
        (list (list 1 2 3 4 5) (list 6 7 8 9 10) (list 11 12 13 14 15) (list 16 17 18 19 20))
        (make-vector '(4 5) 7) (lambda (a) a) 'unbound (vector 1 2) 42 (lambda args args)))
(define (kinds-3)
  (list (lambda (a b c) (+ a b c)) (lambda (a b c) (if (> a 100) (no-such-function a) (- a b c)))
        (lambda* ((a 1) (b 2) (c 3)) (list a b c)) + list mac* (lambda (a b) a) 'unbound
        (vector 1 2 3) 42 (lambda args args) (lambda (a . b) (cons a b))))

(check 'no-arguments
       (lambda () (rotate 'h0 (order (kinds-0)) (list s0)))
       (rotate 'h0 (order (kinds-0)) (list o0)))
(check 'one-argument
       (lambda () (rotate 'h1 (order (kinds-1)) (list s1 s1c s1p)))
       (rotate 'h1 (order (kinds-1)) (list o1 o1c o1p)))
(check 'two-arguments
       (lambda () (rotate 'h2 (order (kinds-2)) (list s2 s2s s2k s2q)))
       (rotate 'h2 (order (kinds-2)) (list o2 o2s o2k o2q)))
(check 'three-arguments
       (lambda () (rotate 'h3 (order (kinds-3)) (list s3 s3s s3q)))
       (rotate 'h3 (order (kinds-3)) (list o3 o3s o3q)))
;; arguments that give several values are spliced into the call
(check 'arguments-with-several-values
       (lambda () (rotate 'h2 (order (list list + (lambda args args) (lambda (a b) a) cons vector)) (list s2v)))
       (rotate 'h2 (order (list list + (lambda args args) (lambda (a b) a) cons vector)) (list o2v)))

;; the values themselves, for one site through macro, closure, macro*,
;; C function, continuation, exit procedure and back
(check 'one-argument-values
       (lambda ()
         (rotate 'h1 (list mac (lambda (a) (* a 10)) mac* abs 'continuation mac 'goto (lambda (a) (- a)) mac)
                 (list s1 s1p)))
       '((((m 1) (m 2)) ((m 2) (m 3)) ((m 3) (m 4)))
         ((10 20) (20 30) (30 40))
         (((m* 1 0 0) (m* 2 0 0)) ((m* 2 0 0) (m* 3 0 0)) ((m* 3 0 0) (m* 4 0 0)))
         ((1 2) (2 3) (3 4))
         ((1 2) (2 3) (3 4))
         (((m 1) (m 2)) ((m 2) (m 3)) ((m 3) (m 4)))
         ((1 2) (2 3) (3 4))
         ((-1 -2) (-2 -3) (-3 -4))
         (((m 1) (m 2)) ((m 2) (m 3)) ((m 3) (m 4)))))

;; a macro site whose head is gone, or names a closure of another arity,
;; reports what the general call reports
(check 'macro-site-errors
       (lambda ()
         (put! 'h1 mac)
         (s1 1)
         (cutlet hl 'h1)
         (let ((a (catch #t (lambda () (s1 1)) (lambda (type info) (list type (cadr info))))))
           (put! 'h1 mac)
           (s1 1)
           (put! 'h1 (lambda (a b) a))
           (let ((b (error-message (lambda () (s1 1)))))
             (put! 'h1 mac)
             (list a b (s1 2)))))
       '((unbound-variable h1)
         (wrong-number-of-args "(h1 x): not enough arguments: ((lambda (a b) ...) 1)")
         (m 2)))

;; an exit procedure or a continuation site whose head becomes a closure, a
;; C function or nothing, and back: an escape leaves from the site each time
(check 'escape-sites
       (lambda ()
         (let ((exits (map (lambda (i) (call-with-exit (lambda (k) (put! 'h1 k) (s1 i) 'not-left))) '(1 2 3))))
           (put! 'h1 (lambda (a) (+ a 100)))
           (let ((calls (map s1 '(1 2 3))))
             (let ((ks (map (lambda (i) (call/cc (lambda (k) (put! 'h1 k) (s1p i) 'not-left))) '(1 2 3))))
               (put! 'h1 -)
               (let ((negs (map s1p '(1 2 3))))
                 (cutlet hl 'h1)
                 (let ((gone (error-type (lambda () (s1 1)))))
                   (list exits calls ks negs gone
                         (call-with-exit (lambda (k) (put! 'h1 k) (s1 4) 'not-left)))))))))
       '((1 2 3) (101 102 103) (2 3 4) (-2 -3 -4) unbound-variable 4))

(finish)
