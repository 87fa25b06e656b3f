;; Constants, quoted data and variables in the places where checkers and the
;; evaluator compute a value without the stack once fx evaluators are chosen:
;; arguments of an in-place lambda call, let bindings, tests of if, when,
;; cond and case, clauses of and and or, do steps and ends, set! values. Each
;; must give what the general path gives, errors included.

(load "lib/check.scm")

(define top 'top-value)
(define (top-reader) top)

;; constants: self-evaluating atoms, keywords and else evaluate to themselves
(check 'lambda-constants
       (lambda () (list ((lambda (x) x) 12) ((lambda (x) x) :key) ((lambda (x) x) else)
                        ((lambda (x y) (list y x)) "s" #\c) ((lambda (x) x) #(1 2)) ((lambda (x) x) ())))
       (list 12 :key 'else (list #\c "s") #(1 2) ()))
(check 'let-constants (lambda () (let ((a 1.5) (b :k) (c else)) (list a b c))) (list 1.5 :k 'else))
(check 'tests-constants
       (lambda () (list (if else 'yes 'no) (if :k 'yes 'no) (if #f 'yes 'no) (and 1 :k else) (or #f () 3)))
       '(yes yes no else () ))

;; a quoted datum is the code's own, the same cell at every evaluation
(define (quoted) ((lambda (x) x) '(1 2)))
(check 'quote-identity (lambda () (list (quoted) (eq? (quoted) (quoted)))) '((1 2) #t))
(define (let-quoted) (let ((x '#(a b))) x))
(check 'let-quote-identity (lambda () (eq? (let-quoted) (let-quoted))) #t)
(check 'quote-shapes (lambda () (list ((lambda (x) x) 'sym) (let ((q ''a)) q) (and 'a '()))) '(sym (quote a) ()))

;; a malformed quote where a value would be computed, left unevaluated
(check 'malformed-quote-unevaluated (lambda () (list (and #f (quote)) (or 1 (quote a b)) (if #t 2 (quote)))) '(#f 1 2))
(check 'malformed-quote-evaluated
       (lambda () (list (error-message (lambda () (and 1 (quote)))) (error-message (lambda () (let ((x (quote a b))) x)))))
       '((syntax-error "quote: not enough arguments: (quote)") (syntax-error "quote: too many arguments (quote a b)")))

;; variables: local, from an enclosing let, global, and global names bound locally
(define (locals a b)
  (let ((c 3))
    (list ((lambda (x) x) a) ((lambda (x y) (list x y)) b c) (let ((d a) (e top)) (list d e))
          (if a 'a-true 'a-false) (and a b c) (or #f b) (cond (c 'c) (else 'none)))))
(check 'variables (lambda () (locals 1 2)) '(1 (2 3) (1 top-value) a-true 3 2 c))
(define (shadow top) (list top (top-reader) ((lambda (x) x) top)))
(check 'global-name-bound-locally (lambda () (list (shadow 'inside) (top-reader) ((lambda (x) x) top)))
       '((inside top-value inside) top-value top-value))
(define (step-sum n)
  (do ((i 0 (+ i 1)) (acc () (cons i acc)) (last #f i)) ((= i n) (list acc last))))
(check 'do-steps (lambda () (step-sum 3)) '((2 1 0) 2))
(define (set-leaves a)
  (let ((x 0) (y 0) (z 0))
    (set! x a)
    (set! y top)
    (set! z 'q)
    (list x y z)))
(check 'set-values (lambda () (set-leaves 7)) '(7 top-value q))
(define (case-leaf k) (case k ((1) 'one) ((a) 'a) (else k)))
(check 'case-selector (lambda () (list (case-leaf 1) (case-leaf 'a) (case-leaf "s"))) '(one a "s"))

;; a letrec name read before its value exists gives #<undefined>, as the general path does
(check 'letrec-early (lambda () (error-message (lambda () (letrec ((a (car b)) (b '(1))) a))))
       '(wrong-type-arg "car argument, #<undefined>, is an undefined object but should be a pair"))

;; *unbound-variable-hook* supplies values, asked for in evaluation order
(define asked ())
(set! (hook-functions *unbound-variable-hook*)
      (list (lambda (h)
              (set! asked (cons (h 'variable) asked))
              (set! (h 'result) (list 'hooked (h 'variable))))))
(define (hooked)
  (set! asked ())
  (let ((r (list ((lambda (x y) (list x y)) u1 u2) (let ((a u3)) a) (if u4 (list u5 (car u6)) 'no))))
    (list r (reverse asked))))
(check 'unbound-hook (lambda () (hooked))
       '((((hooked u1) (hooked u2)) (hooked u3) ((hooked u5) hooked)) (u1 u2 u3 u4 u5 u6)))
(set! (hook-functions *unbound-variable-hook*) ())

(finish)
