;; letrec and letrec*: recursive and mutually recursive bindings, the order
;; values are computed and become visible, and the checker's syntax errors.

(load "lib/check.scm")

;; recursion and mutual recursion
(check 'letrec-fact
       (lambda () (letrec ((f (lambda (n) (if (= n 0) 1 (* n (f (- n 1))))))) (f 5)))
       120)
(check 'letrec*-fact
       (lambda () (letrec* ((f (lambda (n) (if (= n 0) 1 (* n (f (- n 1))))))) (f 5)))
       120)
(define (parity n)
  (letrec ((ev? (lambda (n) (if (= n 0) #t (od? (- n 1)))))
           (od? (lambda (n) (if (= n 0) #f (ev? (- n 1))))))
    (list (ev? n) (od? n))))
(check 'mutual (lambda () (list (parity 10) (parity 7))) '((#t #f) (#f #t)))
(check 'mutual-deep (lambda () (parity 10001)) '(#f #t))
(check 'letrec*-mutual
       (lambda ()
         (letrec* ((ev? (lambda (n) (if (= n 0) #t (od? (- n 1)))))
                   (od? (lambda (n) (if (= n 0) #f (ev? (- n 1))))))
           (ev? 100)))
       #t)

;; letrec computes values last to first and commits them together;
;; letrec* computes first to last and stores each at once
(define (order form)
  (let ((p (open-output-string)))
    (form p)
    (get-output-string p)))
(check 'letrec-order
       (lambda () (order (lambda (p) (letrec ((a (display 1 p)) (b (display 2 p))) 0))))
       "21")
(check 'letrec*-order
       (lambda () (order (lambda (p) (letrec* ((a (display 1 p)) (b (display 2 p))) 0))))
       "12")
(check 'letrec-not-yet (lambda () (letrec ((a b) (b 1)) a)) #<undefined>)
(check 'letrec-sees-undefined (lambda () (letrec ((a 1) (b a)) b)) #<undefined>)
(check 'letrec*-sees-earlier (lambda () (letrec* ((a 1) (b (+ a 1))) b)) 2)
(check 'letrec*-later-undefined (lambda () (letrec* ((a b) (b 1)) a)) #<undefined>)

;; empty binding lists and bodies of several forms
(check 'letrec-empty (lambda () (letrec () 1 2)) 2)
(check 'letrec*-empty (lambda () (letrec* () 3)) 3)
(check 'letrec-body (lambda () (letrec ((x 1)) (set! x (+ x 1)) x)) 2)
(check 'letrec-scope (lambda () (let ((x 10)) (letrec ((y 1)) (+ x y)))) 11)

;; a closure bound by letrec is known by its name
(check 'letrec-named
       (lambda () (letrec ((named-f (lambda () 1))) (object->string named-f)))
       "named-f")
(check 'letrec*-named
       (lambda () (letrec* ((a 1) (named-g (lambda () a))) (list (object->string named-g) (named-g))))
       '("named-g" 1))

;; syntax errors
(check 'duplicate (lambda () (error-message (lambda () (letrec ((a 1) (a 2)) a))))
       '(syntax-error "letrec: duplicate identifier: a"))
(check 'constant (lambda () (error-message (lambda () (letrec* ((pi 1)) pi))))
       '(wrong-type-arg "letrec*: can't bind an immutable object: ((pi 1))"))
(check 'stray-dot-body (lambda () (error-message (lambda () (letrec ((x 1)) x . 2))))
       '(syntax-error "stray dot in letrec body: (x . 2)"))
(check 'no-body (lambda () (error-message (lambda () (letrec ((x 1)) . 2))))
       '(syntax-error "letrec has no body: (letrec ((x 1)) . 2)"))
(check 'no-body-at-all (lambda () (error-message (lambda () (letrec* ((x 1))))))
       '(syntax-error "letrec* has no body: (letrec* ((x 1)))"))
(check 'messed-up (lambda () (error-message (lambda () (letrec 1 2))))
       '(syntax-error "letrec: variable list is messed up: (letrec 1 2)"))
(check 'nothing (lambda () (error-message (lambda () (letrec*))))
       '(syntax-error "letrec*: variable list is messed up: (letrec*)"))
(check 'improper (lambda () (error-message (lambda () (letrec ((x 1) . 3) x))))
       '(syntax-error "letrec: improper list of variables? (letrec ((x 1) . 3) x)"))
(check 'not-pair (lambda () (error-message (lambda () (letrec (x) x))))
       '(syntax-error "letrec: bad variable x (should be a pair (name value))"))
(check 'not-symbol (lambda () (error-message (lambda () (letrec (("x" 1)) 1))))
       '(syntax-error "letrec: bad variable (\"x\" 1) (it is not a symbol)"))
(check 'no-value (lambda () (error-message (lambda () (letrec ((x)) 1))))
       '(syntax-error "letrec: variable declaration has no value?: (x)"))
(check 'dotted (lambda () (error-message (lambda () (letrec* ((x . 1)) 1))))
       '(syntax-error "letrec*: variable declaration is not a proper list?: (x . 1)"))
(check 'two-values (lambda () (error-message (lambda () (letrec ((x 1 2)) 1))))
       '(syntax-error "letrec: variable declaration has more than one value?: (x 1 2)"))
;; bindings are checked one at a time: the earlier fault is reported
(check 'earlier-first (lambda () (error-message (lambda () (letrec ((x 1 2) (3 4)) 1))))
       '(syntax-error "letrec: variable declaration has more than one value?: (x 1 2)"))

(finish)
