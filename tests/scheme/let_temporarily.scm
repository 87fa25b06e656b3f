;; let-temporarily on variables, generalized places and a variable's setter:
;; the values during the body, binding order, and the restore after a normal
;; end, an error in the body, an error while assigning, a throw and an exit;
;; the checker's errors.

(load "lib/check.scm")

(define x 0)
(define y 0)
(define watched-by-exit 0)
(set! (setter 'watched-by-exit) (lambda (s v) v))

;; ---- variables ----
(check 'variable (lambda () (list (let-temporarily ((x 1)) x) x)) '(1 0))
(check 'two-variables (lambda () (list (let-temporarily ((x 1) (y 2)) (list x y)) x y)) '((1 2) 0 0))
(check 'local-variable (lambda () (let ((z 'a)) (list (let-temporarily ((z 'b)) z) z))) '(b a))
(check 'computed-values (lambda () (list (let-temporarily ((x (+ 1 2)) (y (* 2 x))) (list x y)) x y)) '((3 6) 0 0))
(check 'symbol-value (lambda () (let ((v 'new)) (list (let-temporarily ((x v)) x) x))) '(new 0))
;; old values are all read first, new ones assigned in binding order, the
;; same on every evaluation of the form
(check 'binding-order (lambda () (list (let-temporarily ((x 1) (y x)) y) x y)) '(1 0 0))
(check 'binding-order-computed (lambda () (let-temporarily ((x 5) (y (+ x 1))) (list x y))) '(5 6))
(check 'empty-body (lambda () (list (let-temporarily ((x 1))) x)) '(() 0))
(check 'no-bindings (lambda () (let-temporarily () 3)) 3)
(check 'body-sequence (lambda () (let-temporarily ((x 1)) (set! x (+ x 1)) x)) 2)
(check 'assigned-in-body-restored (lambda () (let-temporarily ((x 1)) (set! x 10)) x) 0)
(check 'nested (lambda () (list (let-temporarily ((x 1)) (let-temporarily ((x 2)) x)) x)) '(2 0))

;; ---- generalized places ----
(check 'list-place
       (lambda () (let ((l (list 1 2 3))) (list (let-temporarily (((list-ref l 1) 'b)) (copy l)) l)))
       '((1 b 3) (1 2 3)))
(check 'car-place
       (lambda () (let ((l (list 1 2))) (list (let-temporarily (((car l) 'a) (x 4)) (list (car l) x)) l x)))
       '((a 4) (1 2) 0))
(check 'string-place
       (lambda () (let ((s (make-string 2 #\a))) (list (let-temporarily (((string-ref s 0) #\z)) (string-copy s)) s)))
       '("za" "aa"))
(check 'let-place
       (lambda () (let ((v 1)) (list (let-temporarily ((((curlet) 'v) 2)) v) v)))
       '(2 1))
;; an old value that is a symbol or a list is put back quoted
(check 'quoted-old-values
       (lambda () (let ((l (list 'sym '(a b)))) (let-temporarily (((car l) 1) ((list-ref l 1) 2)) (copy l)) l))
       '(sym (a b)))

;; ---- restores on the way out ----
(check 'error-in-body-restores
       (lambda ()
         (let ((l (list 1)))
           (list (error-type (lambda () (let-temporarily ((x 1) ((car l) 'a)) (error 'boom x))))
                 x l)))
       '(boom 0 (1)))
(check 'error-while-assigning-restores-what-was-set
       (lambda ()
         (list (error-type (lambda () (let-temporarily ((x 1) (y (error 'boom))) 'never))) x y))
       '(boom 0 0))
(check 'error-while-assigning-a-place
       (lambda ()
         (let ((l (list 1)))
           (list (error-type (lambda () (let-temporarily ((x 1) ((list-ref l 5) 2)) 'never))) x l)))
       '(out-of-range 0 (1)))
(check 'throw-restores
       (lambda () (list (catch 'tag (lambda () (let-temporarily ((x 1)) (throw 'tag x))) (lambda (t i) (car i))) x))
       '(1 0))
(check 'catch-inside-body
       (lambda () (list (let-temporarily ((x 1)) (catch #t (lambda () (error 'boom)) (lambda a x))) x))
       '(1 0))
(check 'exit-restores
       (lambda () (list (call-with-exit (lambda (k) (let-temporarily ((x 1)) (k x)))) x))
       '(1 0))
;; every path restores on an exit or a continuation's escape
(check 'exit-and-escape-restore
       (lambda ()
         (let ((l (list 1 2)))
           (list (call-with-exit (lambda (k) (let-temporarily ((x 1) (y 2)) (k x y)))) x y
                 (call-with-exit (lambda (k) (let-temporarily (((car l) 9)) (k (car l))))) l
                 (call/cc (lambda (k) (let-temporarily (((car l) 8) (x 3)) (k (car l) x)))) l x
                 (call/cc (lambda (k) (let-temporarily ((x 4)) (k x)))) x
                 (call-with-exit (lambda (k) (let-temporarily (((setter 'watched-by-exit) #f)) (k 5))))
                 (procedure? (setter 'watched-by-exit)))))
       '(1 2 0 0 9 (1 2) 8 3 (1 2) 0 4 0 5 #t))
;; re-entering the body by a continuation: the restore runs again on every
;; way out, so the place ends with its old value each time
(define (reentered place-ref body-of)
  (let ((k #f) (n 0) (seen (list)))
    (body-of (lambda () (call/cc (lambda (c) (set! k c))) (set! seen (cons (place-ref) seen))))
    (set! seen (cons (list 'out (place-ref)) seen))
    (set! n (+ n 1))
    (if (< n 3) (k #f))
    (list (car (reverse-list seen)) (place-ref) (length seen))))
(define (reverse-list l) (let loop ((l l) (r (list))) (if (null? l) r (loop (cdr l) (cons (car l) r)))))
(check 'reenter-variable
       (lambda () (reentered (lambda () x) (lambda (body) (let-temporarily ((x 1)) (body)))))
       '(1 0 6))
(check 'reenter-place
       (lambda ()
         (let ((l (list 1)))
           (reentered (lambda () (car l)) (lambda (body) (let-temporarily (((car l) 5)) (body))))))
       '(5 1 6))

;; ---- several values from the body ----
(check 'body-values
       (lambda ()
         (let ((l (list 1 2)))
           (list (let-temporarily ((x 1)) (values x 2)) x
                 (+ (let-temporarily ((x 1) (y 2)) (values x y)))
                 (let-temporarily (((car l) 9)) (values (car l) 2)) l
                 (let-temporarily (((setter 'watched-by-exit) #f)) (values 3 4))
                 (let-temporarily ((x 5)) (call/cc (lambda (k) (k x 6)))) x
                 (let-temporarily ((x 7)) (call-with-exit (lambda (k) (k x 8))))
                 (let-temporarily ((x 9)) (dynamic-wind #f (lambda () (values x 10)) #f)) x)))
       '(1 2 0 3 9 2 (1 2) 3 4 5 6 0 7 8 9 10 0))
(check 'value-expression-values
       (lambda () (list (catch #t (lambda () (let-temporarily ((x (values 1 2))) x)) (lambda (type info) (apply format #f info)))
                        x))
       '("set!: can't set x to (values 1 2)" 0))

;; ---- setters ----
(define watched 0)
(define seen '())
(set! (setter 'watched) (lambda (s v) (set! seen (cons v seen)) v))
(define top (rootlet))
;; the setter sees the new value and, at the restore, the old one
(check 'setter-runs-on-set-and-restore
       (lambda () (set! seen '()) (set! watched 1) (list (let-temporarily ((watched 2)) watched) watched seen))
       '(2 1 (1 2 1)))
(check 'setter-removed-for-the-body
       (lambda () (set! seen '())
               (list (let-temporarily (((setter 'watched top) #f)) (set! watched 3) watched)
                     (procedure? (setter 'watched))
                     (begin (set! watched 1) seen)))
       '(3 #t (1)))
(check 'setter-removed-general-path
       (lambda () (list (let-temporarily (((setter 'watched (rootlet)) #f)) (set! watched 4) watched)
                        (procedure? (setter 'watched))))
       '(4 #t))
(check 'setter-back-after-error
       (lambda ()
         (list (error-type (lambda () (let-temporarily (((setter 'watched top) #f)) (error 'boom))))
               (procedure? (setter 'watched))))
       '(boom #t))
(check 'setter-back-after-throw
       (lambda ()
         (list (catch 'tag (lambda () (let-temporarily (((setter 'watched top) #f)) (throw 'tag))) (lambda a 'caught))
               (procedure? (setter 'watched))))
       '(caught #t))
(define typed 0)
(set! (setter 'typed) integer?)
(check 'typed-variable
       (lambda () (list (error-type (lambda () (let-temporarily ((typed 1.5)) typed))) typed)) '(wrong-type-arg 0))

;; ---- errors ----
(define-constant constant-var 1)
(check 'checker-errors
       (lambda ()
         (list (error-text (lambda () (let-temporarily ((x 1 2)) x)))
               (error-text (lambda () (let-temporarily ((3 4)) x)))
               (error-text (lambda () (let-temporarily (x) x)))
               (error-text (lambda () (let-temporarily ((x)) x)))
               (error-text (lambda () (let-temporarily ((constant-var 2)) x)))
               (error-text (lambda () (let-temporarily x 1)))
               (error-text (lambda () (let-temporarily ((x 1) . 2) 1)))
               (error-text (lambda () (let-temporarily ((x 1)) 1 . 2)))
               (error-type (lambda () (let-temporarily ((pi 2)) x)))
               (error-type (lambda () (let-temporarily ((not-bound-here 1)) 1)))))
       '("let-temporarily: variable declaration has more than one value?: (x 1 2)"
         "let-temporarily: bad variable (3 4) (the name should be a symbol  or a pair)"
         "let-temporarily: bad variable x (it should be a pair (name value))"
         "let-temporarily: variable declaration value is messed up: (x)"
         "let-temporarily: can't bind an immutable object: ((constant-var 2))"
         "let-temporarily: variable list is messed up: (let-temporarily x 1)"
         "let-temporarily: improper list of variables? (let-temporarily ((x 1) . 2) 1)"
         "stray dot in let-temporarily body: (1 . 2)"
         wrong-type-arg
         unbound-variable))

(finish)
