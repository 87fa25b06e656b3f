;; Making and changing lets: let?, funclet?, openlet?, openlet, coverlet,
;; unlet, sublet, inlet, varlet, cutlet and let->list, with their methods on
;; open objects and their error paths.

(load "lib/check.scm")

(define (slot-names e) (map car (let->list e)))

;; ---- predicates ----
(check 'let? (lambda () (list (let? (inlet)) (let? (rootlet)) (let? 1) (let? '()))) '(#t #t #f #f))
(check 'let?-method (lambda () (let? (openlet (inlet 'let? (lambda (x) 'yes))))) #t)
(check 'let?-closure-method
       (lambda () (let ((f (let ((let? (lambda (x) 'yes))) (lambda () 1)))) (let? (openlet f))))
       'yes)
(define (funclet-test-f) 1)
(check 'funclet?
       (lambda () (list (funclet? (inlet)) (funclet? 1) (funclet? (funclet funclet-test-f))))
       '(#f #f #t))
(check 'funclet?-maclet
       (lambda () (let () (define-macro (m) (list 'quote (funclet? (curlet)))) (m)))
       #t)
(check 'openlet?
       (lambda () (let ((e (inlet 'a 1))) (list (openlet? e) (openlet? (openlet e)) (openlet? 3))))
       '(#f #t #f))
(check 'openlet?-while-openlets-off
       (lambda ()
         (let ((e (openlet (inlet 'a 1))))
           (set! (*zv* 'openlets) #f)
           (let ((r (openlet? e)))
             (set! (*zv* 'openlets) #t)
             r)))
       #t)
(check 'openlet?-method
       (lambda () (openlet? (openlet (inlet 'openlet? (lambda args (length args))))))
       1)

;; ---- openlet and coverlet ----
(check 'openlet-returns-arg (lambda () (let ((e (inlet))) (eq? (openlet e) e))) #t)
(check 'openlet-closure
       (lambda () (let ((f (let ((x 1)) (lambda () x)))) (openlet f) (let ((r (openlet? f))) (coverlet f) (list r (openlet? f)))))
       '(#t #f))
(check 'openlet-zv (lambda () (eq? (openlet *zv*) *zv*)) #t)
(check 'openlet-rootlet
       (lambda () (list (error-message (lambda () (openlet (rootlet)))) (error-message (lambda () (openlet '())))))
       '((out-of-range "can't openlet rootlet") (out-of-range "can't openlet rootlet")))
(check 'openlet-non-let (lambda () (error-text (lambda () (openlet 1))))
       "openlet argument, 1, is an integer but should be a let (environment)")
(check 'coverlet (lambda () (let ((e (openlet (inlet)))) (coverlet e) (openlet? e))) #f)
(check 'coverlet-refused
       (lambda () (list (error-message (lambda () (coverlet (rootlet)))) (error-type (lambda () (coverlet *zv*)))
                        (error-text (lambda () (coverlet "a")))))
       '((out-of-range "can't coverlet (rootlet)") out-of-range
         "coverlet argument, \"a\", is a string but should be a let (environment)"))
(check 'coverlet-method
       (lambda () (coverlet (openlet (inlet 'coverlet (lambda (e) 'covered)))))
       'covered)

;; ---- sublet and inlet ----
(check 'inlet-empty (lambda () (let ((e (inlet))) (list (let->list e) (eq? (outlet e) (rootlet))))) '(() #t))
(check 'sublet-rootlet (lambda () (eq? (outlet (sublet (rootlet))) (rootlet))) #t)
(check 'sublet-null (lambda () (let ((e (sublet () 'a 1))) (list (eq? (outlet e) (rootlet)) (e 'a)))) '(#t 1))
(check 'sublet-order
       (lambda () (let* ((e (inlet 'z 0)) (s (sublet e 'a 1 '(b . 2) :c 3)))
                    (list (let->list s) (eq? (outlet s) e) (s 'z))))
       '(((a . 1) (b . 2) (c . 3)) #t 0))
(check 'inlet-keyword-pair (lambda () (let->list (inlet '(:k . 1)))) '((k . 1)))
;; a let item's slots are pushed at the front; the name/value bindings keep
;; their order after the first one, and none of the let's slots is lost
(check 'inlet-let-items
       (lambda () (list (let->list (inlet (inlet 'x 1 'y 2) 'a 3 'b 4 'c 5))
                        (let->list (inlet 'a 3 (inlet 'x 1) 'b 4))))
       '(((a . 3) (b . 4) (c . 5) (y . 2) (x . 1)) ((x . 1) (a . 3) (b . 4))))
(check 'inlet-lookup
       (lambda () (list (with-let (inlet 'a 1 'b 2 'c 3) (+ a b c)) (with-let (sublet (inlet 'x 1) 'y 2) (+ x y))))
       '(6 3))
(check 'inlet-duplicates (lambda () (let->list (inlet 'a 1 'a 2))) '((a . 1) (a . 2)))
(check 'inlet-many
       (lambda () (let ((e (apply inlet (let loop ((i 0) (acc ())) (if (= i 300) acc (loop (+ i 1) (cons (string->symbol (format #f "v~D" i)) (cons i acc))))))))
                    (list (length (let->list e)) (e 'v0) (e 'v299))))
       '(300 0 299))
(check 'inlet-errors
       (lambda ()
         (list (error-message (lambda () (inlet 'a)))
               (error-text (lambda () (inlet 1)))
               (error-text (lambda () (sublet (inlet) 1)))
               (error-text (lambda () (inlet 'a 1 'if 2)))
               (error-text (lambda () (inlet '(1 . 2))))
               (error-text (lambda () (inlet 'pi 3)))
               (error-text (lambda () (sublet 3 'a 1)))))
       '((syntax-error "inlet: entry a, but no value: (a)")
         "inlet first argument, 1, is an integer but should be a symbol"
         "sublet second argument, 1, is an integer but should be a symbol"
         "inlet third argument, if, is a symbol but should be a non-syntactic name"
         "inlet first argument, (1 . 2), is a pair but should be a symbol"
         "inlet first argument, pi, is a symbol but should be a non-constant symbol"
         "sublet first argument, 3, is an integer but should be a let (environment)"))
(check 'sublet-inherits-flags
       (lambda () (let ((e (openlet (inlet 'a 1)))) (list (openlet? (sublet e)) (openlet? (sublet (inlet))))))
       '(#t #f))
(check 'inlet-fallback-flag
       (lambda () (let ((e (inlet 'let-ref-fallback (lambda (e sym) 'fell-back))))
                    (openlet e)
                    (e 'nothing-here)))
       'fell-back)
(check 'sublet-method
       (lambda () (sublet (openlet (inlet 'sublet (lambda args (length args)))) 'a 1))
       3)
(check 'inlet-zv-let
       (lambda () (let ((e (inlet *zv*))) (list (e 'safety) (length (let->list e)))))
       (list (*zv* 'safety) 56))

;; ---- varlet ----
(check 'varlet-adds
       (lambda () (let ((e (inlet 'a 1))) (list (eq? (varlet e 'b 2 '(c . 3) (inlet 'd 4)) e) (let->list e))))
       '(#t ((d . 4) (c . 3) (b . 2) (a . 1))))
(check 'varlet-shadows (lambda () (let ((e (inlet))) (varlet e 'a 1 'a 2) (list (e 'a) (let->list e))))
       '(2 ((a . 2) (a . 1))))
(check 'varlet-curlet (lambda () (let ((x 1)) (varlet (curlet) 'y 2) (+ x y))) 3)
(define varlet-global-test 1)
(check 'varlet-rootlet
       (lambda () (varlet (rootlet) 'varlet-global-test 5 'varlet-new-global 6)
               (list varlet-global-test (symbol->value 'varlet-new-global)))
       '(5 6))
(check 'varlet-null (lambda () (varlet () 'varlet-null-global 7) (symbol->value 'varlet-null-global)) 7)
(check 'varlet-errors
       (lambda ()
         (list (error-message (lambda () (varlet (inlet) 'a)))
               (error-text (lambda () (varlet (inlet) 'a 1 2)))
               (error-text (lambda () (varlet (inlet) '(:a . 1))))
               (error-text (lambda () (varlet (inlet) 'pi 1)))
               (error-text (lambda () (varlet (rootlet) 'if 1)))
               (error-text (lambda () (varlet 'x 'a 1)))
               (error-message (lambda () (varlet *zv* 'a 1)))
               (error-type (lambda () (let ((e (inlet))) (immutable! e) (varlet e 'a 1))))))
       '((syntax-error "varlet: keyword a, but no value: ((inlet) a)")
         "varlet fourth argument, 2, is an integer but should be a symbol"
         "varlet second argument, :a, is a symbol but should be a non-constant symbol"
         "varlet second argument, pi, is a symbol but should be a non-constant symbol"
         "varlet second argument, if, is a symbol but should be a non-syntactic keyword"
         "varlet first argument, x, is a symbol but should be a let (environment)"
         (immutable-error "can't (varlet *zv* a 1), *zv* is immutable")
         immutable-error))
(check 'varlet-fallback
       (lambda ()
         (let ((plain (inlet)) (with (inlet 'let-ref-fallback (lambda (e s) 0))))
           (varlet plain 'let-ref-fallback 1)
           (list (plain 'let-ref-fallback) (openlet? plain)
                 (error-message (lambda () (varlet with 'let-ref-fallback 2))))))
       '(1 #f (out-of-range "varlet can't shadow let-ref-fallback")))
(check 'varlet-method (lambda () (varlet (openlet (inlet 'varlet (lambda args 'mine))) 'a 1)) 'mine)

;; ---- cutlet ----
(check 'cutlet
       (lambda () (let ((e (inlet 'a 1 'b 2 'a 3)))
                    (list (eq? (cutlet e 'a 'missing :b) e) (let->list e))))
       '(#t ((a . 3))))
(check 'cutlet-lookup
       (lambda () (let ((x 1)) (let ((x 2)) (cutlet (curlet) 'x) x)))
       1)
(define cutlet-global 1)
(check 'cutlet-rootlet
       (lambda () (cutlet (rootlet) 'cutlet-global) (list (defined? 'cutlet-global) (eq? cutlet-global #<undefined>)))
       '(#t #t))
(check 'cutlet-errors
       (lambda ()
         (list (error-text (lambda () (cutlet (inlet 'a 1) 'a 2)))
               (error-message (lambda () (cutlet *zv* 'a)))
               (error-message (lambda () (cutlet (inlet 'let-set-fallback (lambda args 0)) 'let-set-fallback)))
               (error-text (lambda () (cutlet 1 'a)))))
       '("cutlet third argument, 2, is an integer but should be a symbol"
         (immutable-error "can't cutlet *zv* (it is immutable)")
         (out-of-range "cutlet can't remove let-set-fallback")
         "cutlet first argument, 1, is an integer but should be a let (environment)"))

;; ---- unlet ----
(check 'unlet-fresh (lambda () (let->list (unlet))) '((else . #t)))
(check 'unlet-local (lambda () (let ((abs 1)) (let ((e (unlet))) (list (procedure? (e 'abs)) (e 'else)))))
       '(#t #t))
(check 'unlet-outlet (lambda () (let ((x 1)) (eq? (outlet (unlet)) (curlet)))) #t)
(define saved-abs abs)
(set! abs 1)
(check 'unlet-redefined (lambda () (let ((e (unlet))) (list (eq? (e 'abs) saved-abs) (with-let e (abs -2))))) '(#t 2))
(set! abs saved-abs)

;; ---- let->list ----
(check 'let->list-order (lambda () (let->list (inlet 'a 1 'b 2))) '((a . 1) (b . 2)))
(define let->list-newest 1)
(check 'let->list-rootlet (lambda () (car (let->list (rootlet)))) '(let->list-newest . 1))
(check 'let->list-zv (lambda () (list (length (let->list *zv*)) (caar (let->list *zv*)) (assq 'safety (let->list *zv*))))
       (list 56 'stack-top (cons 'safety (*zv* 'safety))))
(check 'let->list-c-pointer (lambda () (let->list (c-pointer 1 #f (inlet 'a 1)))) '((a . 1)))
(check 'let->list-errors (lambda () (list (error-text (lambda () (let->list 1))) (error-type (lambda () (let->list (c-pointer 1))))))
       '("let->list argument, 1, is an integer but should be a let (environment)" wrong-type-arg))
(check 'let->list-make-iterator-method
       (lambda () (list (map car (let->list (openlet (inlet 'make-iterator (lambda (e) ()) 'a 1))))
                        (error-text (lambda () (let->list (openlet (inlet 'make-iterator (lambda (e) 5))))))))
       '((make-iterator a) "let->list argument, 5, is an integer but should be an iterator"))
(check 'let->list-method (lambda () (let->list (openlet (inlet 'let->list (lambda (e) 'listed))))) 'listed)

;; ---- let-ref and let-set! of (cdr x) and a quoted name ----
;; This shape has fast forms; a miss must be let-ref's and let-set!'s own: the
;; let's outlets, then the let's fallback when it is open, else the global
;; value (let-ref) or an error that leaves the global alone (let-set!).
(define fast-field 'global-field)
(define (fast-ref p) (let-ref (cdr p) 'fast-field))
(define (fast-set p v) (let-set! (cdr p) 'fast-field v))
(define fast-open (openlet (inlet 'let-ref-fallback (lambda (e s) (list 'fell-back s))
                                  'let-set-fallback (lambda (e s v) (list 'set-fell-back s v)))))
(check 'fast-let-ref-miss
       (lambda ()
         (let ((q (cons 0 fast-open)) (plain (cons 0 (openlet (inlet 'a 1)))) (inner (cons 0 (sublet (inlet 'fast-field 5)))))
           (list (fast-ref q) (let-ref (cdr q) 'fast-field) (fast-ref plain) (let-ref (cdr plain) 'fast-field)
                 (fast-ref inner) (let-ref (cdr inner) 'fast-field) (fast-ref (cons 0 (inlet))))))
       '((fell-back fast-field) (fell-back fast-field) #<undefined> #<undefined> 5 5 global-field))
(check 'fast-let-set-miss
       (lambda ()
         (let ((q (cons 0 fast-open)) (plain (cons 0 (inlet 'a 1))))
           (list (fast-set q 1) (let-set! (cdr q) 'fast-field 2)
                 (error-text (lambda () (fast-set plain 3)))
                 (error-text (lambda () (let-set! (cdr plain) 'fast-field 4)))
                 fast-field)))
       '((set-fell-back fast-field 1) (set-fell-back fast-field 2)
         "let-set!: fast-field is not defined in (inlet 'a 1)" "let-set!: fast-field is not defined in (inlet 'a 1)"
         global-field))

(finish)
