;; Optional and keyword arguments: lambda* and define* with defaults,
;; keywords in any order, :rest, :allow-other-keys, the binding errors with
;; their texts, and rest lists that belong to the call alone.

(load "lib/check.scm")

;; positional, keyword and default values
(define* (f a (b 2)) (list a b))
(check 'positional-default (lambda () (f 1)) '(1 2))
(check 'positional-both (lambda () (f 1 3)) '(1 3))
(check 'keyword-after-positional (lambda () (f 1 :b 3)) '(1 3))
(check 'keyword-only (lambda () (f :b 3)) '(#f 3))
(check 'keywords-any-order (lambda () (list (f :a 5 :b 6) (f :b 6 :a 5))) '((5 6) (5 6)))
(check 'no-arguments (lambda () (f)) '(#f 2))
(check 'lambda*-form (lambda () ((lambda* ((x 1) (y 'two)) (list x y)) :y 3)) '(1 3))

;; defaults refer to earlier parameters, are computed left to right, and
;; only when no argument was given
(define* (k a (b (+ a 1))) b)
(check 'default-uses-earlier (lambda () (k 1)) 2)
(define* (chain (a 1) (b (+ a 1)) (c (* b 2))) (list a b c))
(check 'defaults-in-order (lambda () (list (chain) (chain 5) (chain :b 10) (chain :c 0))) '((1 2 4) (5 6 12) (1 10 20) (1 2 0)))
(define calls 0)
(define* (counted (a (begin (set! calls (+ calls 1)) calls))) a)
(check 'default-only-when-missing (lambda () (set! calls 0) (counted 7) (counted 8) calls) 0)
(check 'default-each-call (lambda () (set! calls 0) (list (counted) (counted))) '(1 2))
(define* (quoted (a '(1 2)) (b 'sym)) (list a b))
(check 'quoted-defaults (lambda () (quoted)) '((1 2) sym))
(define outer-x 42)
(define* (self-default (outer-x outer-x)) outer-x)
(check 'default-naming-itself-looks-outside (lambda () (list (self-default) (self-default 1))) '(42 1))
(define* (later-default (a later-param) (later-param (+ 1 2))) a)
(check 'default-naming-later-parameter (lambda () (error-control later-default))
       '(syntax-error "lambda* defaults: ~A is unbound"))
(define* (messed-up (a (quote))) a)
(check 'malformed-quote-default (lambda () (error-control messed-up)) '(syntax-error "lambda* default: ~A is messed up"))
(define* (no-defaults a b c) (list a b c))
(check 'missing-parameters-are-false (lambda () (no-defaults 1)) '(1 #f #f))

;; binding errors
(check 'set-twice-keyword-then-positional (lambda () (error-control (lambda () (f :b 3 1))))
       '(wrong-type-arg "parameter set twice, ~S in ~S"))
(check 'set-twice-two-keywords (lambda () (error-control (lambda () (f :a 1 :a 2))))
       '(wrong-type-arg "parameter set twice, ~S in ~S"))
(check 'set-twice-positional-then-keyword (lambda () (error-control (lambda () (f 1 :a 2))))
       '(wrong-type-arg "parameter set twice, ~S in ~S"))
(check 'unknown-key (lambda () (error-control (lambda () (f :c 1)))) '(wrong-type-arg "~A: unknown key: ~S in ~S"))
(check 'keyword-without-value (lambda () (error-control (lambda () (f 1 :b))))
       '(wrong-type-arg "~A: keyword argument's value is missing: ~S in ~S"))
(check 'too-many (lambda () (error-control (lambda () (f 1 2 3))))
       '(wrong-number-of-args "too many arguments: ((lambda* ~S ...)~{~^ ~S~})"))

;; :allow-other-keys
(define* (g a :allow-other-keys) a)
(check 'other-keys-skipped (lambda () (list (g 1 :x 2) (g :x 2 :a 3) (g 1 :x 2 :y 3))) '(1 3 1))
(check 'other-keys-need-pairs (lambda () (error-control (lambda () (g 1 2))))
       '(wrong-type-arg "~A: not a key/value pair: ~S"))
(check 'other-keys-set-twice (lambda () (error-control (lambda () (g 1 :x 2 :a 3))))
       '(wrong-type-arg "parameter set twice, ~S in ~S"))

;; rest parameters
(define* (h :rest r) r)
(check 'rest (lambda () (list (h) (h 1 2))) '(() (1 2)))
(check 'rest-by-keyword (lambda () (error-control (lambda () (h :r 1))))
       '(wrong-type-arg "can't set rest argument ~S to ~S via keyword"))
(define* (rest-after a :rest r) (list a r))
(check 'rest-after-positional (lambda () (list (rest-after 1 2 3) (rest-after :a 1 2))) '((1 (2 3)) (1 (2))))
(define* (dotted a . r) (list a r))
(check 'dotted-rest (lambda () (list (dotted 1) (dotted 1 2 3))) '((1 ()) (1 (2 3))))
(check 'dotted-rest-by-keyword (lambda () (error-control (lambda () (dotted 1 :r 2))))
       '(wrong-type-arg "can't set rest argument ~S to ~S via keyword"))
(check 'star-bare-symbol (lambda () ((lambda* args args) 1 :a 2)) '(1 :a 2))

;; each call's rest list is its own
(define (rest-only . r) r)
(check 'rest-lists-distinct (lambda () (list (rest-only 1) (rest-only 2))) '((1) (2)))
(check 'rest-list-fresh (lambda () (let ((a (rest-only 1 2)) (b (rest-only 1 2))) (set-car! a 9) (list a b))) '((9 2) (1 2)))
(check 'star-rest-lists-distinct (lambda () (let ((a (h 1)) (b (h 2))) (list a b))) '((1) (2)))

;; a closure* keeps the let of each call apart
(define* (adder (n 1)) (lambda (x) (+ x n)))
(check 'closures-keep-their-bindings (lambda () (let ((a1 (adder)) (a5 (adder :n 5))) (list (a1 1) (a5 1)))) '(2 6))
(check 'recursive-star
       (lambda ()
         (define* (count-down n (acc ())) (if (= n 0) acc (count-down (- n 1) :acc (cons n acc))))
         (count-down 3))
       '(1 2 3))

;; a default that gives several values or raises an error
(define* (values-default (a (values 1 2))) a)
(define* (error-default (a (error 'in-default))) a)
(check 'default-values-and-errors
       (lambda ()
         (list (error-control (lambda () (values-default))) (values-default 3)
               (catch #t (lambda () (error-default)) (lambda (type info) type)) (error-default 4)))
       '((syntax-error "lambda*: argument default value can't be ~S") 3 in-default 4))

;; ---- closure* through map, for-each and apply ----
(define* (plus a (b 10)) (+ a b))
(define (make-pair-maker n) (lambda* ((x n) (y (* x 2))) (list x y)))
(check 'star-through-map
       (lambda ()
         (list (map plus '(1 2 3)) (map plus '(1 2) '(3 4))
               (map (lambda* (a :rest r) (cons a r)) '(1 2) '(3 4))
               (map (make-pair-maker 3) '(1 2))
               (map (lambda* (a b) (list a b)) '(1 2))
               (map (lambda* (a) (values a a)) '(1 2))))
       '((11 12 13) (4 6) ((1 3) (2 4)) ((1 2) (2 4)) ((1 #f) (2 #f)) (1 1 2 2)))
(check 'star-through-for-each
       (lambda ()
         (let ((r '()))
           (for-each (lambda* (a (b 5)) (set! r (cons (+ a b) r))) '(1 2))
           (for-each (lambda* (a b) (set! r (cons (list a b) r))) '(7) '(8))
           r))
       '((7 8) 7 6))
(check 'star-through-apply
       (lambda ()
         (list (apply plus '(1)) (apply plus '(1 :b 2)) (apply plus 1 '(:b 3))
               ((make-pair-maker 3)) (apply (make-pair-maker 3) '(:y 1)) (apply (make-pair-maker 3) 4 '())))
       '(11 3 4 (3 6) (3 1) (4 8)))
(check 'star-map-errors
       (lambda ()
         (list (error-control (lambda () (map plus '(1 2) '(3 4) '(5 6))))
               (error-control (lambda () (map (lambda* (a :rest r) r) '(:r) '(1))))))
       '((wrong-number-of-args "map ~A: ~A argument~P?") (wrong-type-arg "can't set rest argument ~S to ~S via keyword")))

(finish)
