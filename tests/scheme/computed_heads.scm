;; Calls whose head is itself a form: a call, a lambda, let or if form, or a
;; read from a vector, list, string or hash table. The head's value is found
;; anew at every evaluation. The first evaluation of such a call classifies
;; it and takes the general path; later ones run by the stored operation, and
;; every one must give the same value or error. Each case runs three times as
;; a top-level form (one form object evaluated in the rootlet) and three
;; times as the body of a function, and check runs each of those twice.

(load "lib/check.scm")

;; The value of a thunk, or (error type message). A message's closing "in
;; <form>" names the form the history recorded last, which depends on how
;; much of the call has been classified yet: it is left out.
(define (before-in text)
  (let loop ((k (- (string-length text) 4)))
    (cond ((< k 0) text)
          ((string=? (substring text k (+ k 4)) " in ") (substring text 0 k))
          (else (loop (- k 1))))))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (before-in (apply format #f info))))))

(define (thrice thunk)
  (let* ((a (thunk)) (b (thunk)) (c (thunk)))
    (list a b c)))

(define-macro (check-head name form want)
  `(let ((top ',form))
     (check (list ,name 'top-level)
            (lambda () (thrice (lambda () (outcome (lambda () (eval top (rootlet)))))))
            (let ((w ,want)) (list w w w)))
     (check (list ,name 'in-body)
            (lambda () (thrice (lambda () (outcome (lambda () ,form)))))
            (let ((w ,want)) (list w w w)))))

(define x (list 1 2))
(define i 1)
(define (g) car)
(define v (vector car cdr length))
(define fs (list cadr car))
(define s "hello")
(define h (make-hash-table))
(hash-table-set! h 'f reverse)
(define (compose f1 f2) (lambda (a) (f1 (f2 a))))
(define (g2) (lambda (a) car))

;; the call that used to fail from its second run on
(define (call-twice) ((g) x))
(check 'call-head-in-a-function (lambda () (list (call-twice) (call-twice) (call-twice))) '(1 1 1))

;; heads that are calls, reads of collections, lambda, let and if forms
(check-head 'call ((g) x) 1)
(check-head 'vector-ref ((vector-ref v 0) x) 1)
(check-head 'vector-ref-2 ((vector-ref v 2) x) 2)
(check-head 'car ((car fs) x) 2)
(check-head 'list-ref ((list-ref fs 1) x) 1)
(check-head 'hash-table-ref ((hash-table-ref h 'f) x) '(2 1))
(check-head 'string-as-head ((string-append s "!") i) #\e)
(check-head 'compose ((compose car cdr) x) 2)
(check-head 'head-of-head (((g2) x) x) 1)
(check-head 'lambda-call-head (((lambda () car)) x) 1)
(check-head 'lambda-head ((lambda (a) (cdr a)) x) '(2))
(check-head 'let-head ((let () car) x) 1)
(check-head 'let-binding-head ((let ((f cdr)) f) x) '(2))
(check-head 'if-head ((if (pair? x) car cdr) x) 1)
(check-head 'constant-argument ((g) '(5 6)) 5)
(check-head 'two-arguments ((vector-ref v 0) (cdr x)) 2)
(check-head 'list-ref-two ((car (list list-ref)) x i) 2)
(check-head 'thunk-head (((lambda () (lambda () 'done)))) 'done)

;; a head that takes its arguments unevaluated receives the symbol itself
(define-macro (quote-it a) `',a)
(define (gm) quote-it)
(check-head 'macro-head ((gm) x) 'x)
(define (gq) quote)
(check-head 'syntax-head ((gq) x) 'x)

;; a head that keeps its argument list gets a fresh one at every call
(define (grest) (lambda args args))
(check-head 'copy-args (let ((a ((grest) x)) (b ((grest) i))) (list a b (eq? a b))) '(((1 2)) (1) #f))

;; errors: the same on every run
(check-head 'not-applicable ((string-ref s 0) i)
            '(error syntax-error "attempt to apply a character #\\h to (1)"))
(check-head 'not-applicable-integer ((car (list 5)) x)
            '(error syntax-error "attempt to apply an integer 5 to ((1 2))"))
;; a quoted syntactic symbol as the head is applied as the symbol; a
;; malformed quote as the pair it is
(check-head 'quoted-syntax-head ((quote if) 1)
            '(error syntax-error "attempt to apply a symbol if to (1)"))
(check-head 'malformed-quote-head ((quote) 1)
            '(error syntax-error "attempt to apply a pair (quote) to (1)"))
(check-head 'head-arity ((g) x x)
            '(error wrong-number-of-args "car: too many arguments: (car (1 2) (1 2))"))

;; apply, with a computed function and with a bad last list
(check-head 'apply-computed (apply (g) (list x)) 1)
(check-head 'apply-spread (apply + 1 '(2 3)) 6)
(check-head 'apply-dotted (apply + '(1 . 2))
            '(error wrong-type-arg "apply's last argument should be a proper list: (+ (1 . 2))"))
(check-head 'apply-dotted-spread (apply + 1 '(2 . 3))
            '(error wrong-type-arg "apply's last argument should be a proper list: (+ 1 (2 . 3))"))
(check-head 'apply-atom (apply + 5)
            '(error wrong-type-arg "apply's last argument should be a proper list: (+ 5)"))
(check-head 'apply-dotted-rest (apply (grest) '(1 . 2))
            '(error wrong-type-arg "apply's last argument should be a proper list: (#<lambda args> (1 . 2))"))
(define circular (let ((c (list 1 2))) (set-cdr! (cdr c) c) c))
(check-head 'apply-circular (apply + circular)
            '(error wrong-type-arg "apply's last argument should be a proper list: (+ #1=(1 2 . #1#))"))

;; heads nested far deeper than the stack's spare room, and a head that is
;; the call itself: the stack grows for the one and the other is rejected
(define (self a) self)
(define (g-self) self)
(define deep (do ((n 0 (+ n 1)) (form '(g-self) (list form 'x))) ((= n 20000) form)))
(check 'deep-heads (lambda () (thrice (lambda () (eq? (eval deep (rootlet)) self)))) '(#t #t #t))
(define cyclic (list #f 'x))
(set-car! cyclic cyclic)
(check 'cyclic-head (lambda () (thrice (lambda () (error-type (lambda () (eval cyclic (rootlet)))))))
       '(syntax-error syntax-error syntax-error))

(finish)
