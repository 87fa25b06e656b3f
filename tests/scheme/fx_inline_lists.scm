;; Built-ins done inline on variables (cons, car, cdr, cadr, cddr, the type
;; predicates, not, and pair?, null? and symbol? of a list element), run as
;; arguments of calls in a function body and at top level over one set of
;; operands. Each must give what the built-in itself gives when applied
;; (the oracle below), value, error type and message alike; open lets with
;; methods are answered through their methods exactly as the built-ins
;; answer them.

(load "lib/check.scm")

;; heads that no later definition can change: their sites skip the callee
;; check, so their inline evaluators are chosen
(for-each immutable!
          '(car cdr cadr cddr caar cons list null? pair? symbol? eof-object? integer? string? vector? procedure?
            proper-list? keyword? char? unspecified? hash-table? boolean? not))

;; the value of expr or the error it raises, as (type message); expr is
;; an argument among others, where its own inline evaluator computes it
(define-expansion (outcome expr)
  `(catch #t (lambda () (car (list ,expr 1 2 3))) (lambda (type info) (list type (apply format #f info)))))

;; the same for a thunk that applies built-ins: the general path's answer
(define (general thunk)
  (catch #t thunk (lambda (type info) (list type (apply format #f info)))))

(define (accessors-of x)
  (list (outcome (car x)) (outcome (cdr x)) (outcome (cadr x)) (outcome (cddr x))))

(define (predicates-of x)
  (list (outcome (null? x)) (outcome (pair? x)) (outcome (symbol? x)) (outcome (eof-object? x))
        (outcome (integer? x)) (outcome (string? x)) (outcome (vector? x)) (outcome (procedure? x))
        (outcome (proper-list? x)) (outcome (keyword? x)) (outcome (char? x)) (outcome (unspecified? x))
        (outcome (hash-table? x)) (outcome (boolean? x)) (outcome (not x)) (outcome (not (pair? x)))
        (outcome (not (null? x))) (outcome (not (symbol? x)))))

(define (element-predicates-of x)
  (list (outcome (pair? (car x))) (outcome (pair? (cdr x))) (outcome (pair? (cadr x))) (outcome (pair? (cddr x)))
        (outcome (null? (cdr x))) (outcome (null? (cadr x))) (outcome (null? (cddr x)))
        (outcome (symbol? (cadr x)))))

;; The functions above are classified before any let binds the names of the
;; built-ins (the open lets below do): a binding made later leaves their
;; inline evaluators in place, and these must then answer an open operand
;; through its methods as the built-ins do.
(for-each (lambda (f) (f '(1 (2) 3))) (list accessors-of predicates-of element-predicates-of))

;; ---- before any let binds a built-in's name ----

;; each evaluation makes a fresh pair of the very values
(check 'cons-fresh
       (lambda ()
         (let ((x (list 1)) (y 8192))
           (let ((a (list (cons x y) (cons x y) (cons 8192 x) (cons 8192 x) (cons 1 2) (cons 1 2))))
             (list (eq? (car a) (cadr a)) (eq? (caar a) x) (eq? (cdar a) y) (eq? (caddr a) (cadddr a))
                   (eq? (cdr (caddr a)) x) (equal? (list-ref a 4) '(1 . 2)) (eq? (list-ref a 4) (list-ref a 5))
                   (car a) (caddr a)))))
       '(#f #t #t #f #t #t #f ((1) . 8192) (8192 1)))

;; the documented answers, spelled out
(check 'element-answers
       (lambda ()
         (let ((a '(1 2)) (b '(1)) (c '(1 a)) (n 5))
           (list (outcome (pair? (cdr a))) (outcome (pair? (cdr b))) (outcome (null? (cddr a)))
                 (outcome (symbol? (cadr c))) (outcome (null? (cddr b))) (outcome (pair? (car n)))
                 (outcome (cadr b)) (outcome (cddr '(1 . 2))) (outcome (car '())))))
       '(#t #f #t #t
         (wrong-type-arg "cddr argument, (1), is a pair but should be a pair whose cdr is also a pair")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "cadr argument, (1), is a pair but should be a pair whose cdr is also a pair")
         (wrong-type-arg "cddr argument, (1 . 2), is a pair but should be a pair whose cdr is also a pair")
         (wrong-type-arg "car argument, (), is nil but should be a pair")))

;; ---- over the operands, open lets among them ----

(define circular (let ((p (list 1 2))) (set-cdr! (cdr p) p) p))
;; an open let that answers every accessor and predicate of this file
(define answering
  (openlet (inlet 'car (lambda (x) 'car-method) 'cdr (lambda (x) 'cdr-method) 'cadr (lambda (x) '(cadr-method))
                  'cddr (lambda (x) '()) 'null? (lambda (x) #t) 'pair? (lambda (x) 'yes) 'symbol? (lambda (x) #t)
                  'eof-object? (lambda (x) #t) 'integer? (lambda (x) #t) 'string? (lambda (x) #t)
                  'vector? (lambda (x) #t) 'proper-list? (lambda (x) #t) 'keyword? (lambda (x) #t)
                  'char? (lambda (x) 'char-method) 'hash-table? (lambda (x) #t) 'procedure? (lambda (x) #t))))
;; an open let without any of those methods
(define silent (openlet (inlet 'size 1)))

(define operands
  (list '() #f #t 0 8191 8192 9223372036854775807 -9223372036854775808 1/2 -0.0 +nan.0 +inf.0 2.0 1+2i
        'a :key "str" #\a (vector 1) (float-vector 1.0) (int-vector 1) (byte-vector 1) (make-hash-table)
        car (lambda () 1) #<unspecified> #<eof> circular '(1 . 2) '(1) '(1 2) '((1) a (b)) '(1 () . c)
        answering silent))

;; ---- accessors and pair construction ----

(for-each
 (lambda (x)
   (check (list 'accessors x) (lambda () (accessors-of x))
          (map (lambda (f) (general (lambda () (apply f (list x))))) (list car cdr cadr cddr))))
 operands)

;; ---- type predicates and their negations ----

(for-each
 (lambda (x)
   (check (list 'predicates x) (lambda () (predicates-of x))
          (append (map (lambda (f) (general (lambda () (apply f (list x)))))
                       (list null? pair? symbol? eof-object? integer? string? vector? procedure? proper-list?
                             keyword? char? unspecified? hash-table? boolean? not))
                  (map (lambda (f) (general (lambda () (not (apply f (list x)))))) (list pair? null? symbol?)))))
 operands)

;; a method's answer counts as written, also where the inline test says #f
(check 'predicate-methods
       (lambda ()
         (let ((x answering) (y silent))
           (list (outcome (pair? x)) (outcome (null? x)) (outcome (char? x)) (outcome (not (pair? x)))
                 (outcome (procedure? x)) (outcome (pair? (cdr x))) (outcome (null? (cddr x)))
                 (outcome (symbol? (cadr x))) (outcome (pair? y)) (outcome (not (pair? y))) (outcome (car y)))))
       '(yes #t char-method #f #f #f #t #f #f #t (missing-method "missing car method in (inlet 'size 1)")))

;; ---- pair?, null? and symbol? of a list element ----

(for-each
 (lambda (x)
   (check (list 'element-predicates x) (lambda () (element-predicates-of x))
          (map (lambda (fs) (general (lambda () (apply (car fs) (list (apply (cadr fs) (list x)))))))
               (list (list pair? car) (list pair? cdr) (list pair? cadr) (list pair? cddr) (list null? cdr)
                     (list null? cadr) (list null? cddr) (list symbol? cadr)))))
 operands)

(finish)
