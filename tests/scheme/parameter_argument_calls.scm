;; A call of a built-in whose argument is a parameter of the function: the
;; rewritten evaluator reads it from the call's let and calls the built-in's
;; typed implementation (or the variant a chooser gave the call) on it. The
;; value, an open let's method for the built-in, and the built-in's error
;; under its own name, are what the built-in gives. (One-argument symbol is
;; left out of the method and error tables: its typed implementation is
;; string->symbol's, which looks for that method and names that built-in.)

(load "lib/check.scm")

;; the variant for a quoted list of symbols, called from another function
(define (in-a x) (tree-set-memq '(a) x))
(define (in-a-or-b x) (tree-set-memq '(a b) x))
(define (h) (in-a '(b a)))

(define (lr l) (list-ref l 1))
(define (n->s2 x) (number->string x 2))
(define (s->n x) (string->number x))
(define (s->n16 x) (string->number x 16))
(define (sym1 a) (symbol a))

;; an open let whose methods give their name and arguments
(define (open-with . names)
  (openlet (apply inlet (apply append (map (lambda (name) (list name (lambda args (cons name args)))) names)))))

(check 'tree-set-memq-on-a-parameter
       (lambda () (list (h) (in-a '(b c)) (in-a 'a) (in-a '(b (c . a))) (in-a-or-b '(c (d b))) (in-a-or-b 1)))
       '(#t #f #t #t #t #f))

(check 'methods-of-a-parameter
       (lambda ()
         (map (lambda (f) (let ((r (f (open-with 'list-ref 'number->string 'string->number))))
                            (cons (car r) (length r))))
              (list lr n->s2 s->n s->n16)))
       '((list-ref . 3) (number->string . 3) (string->number . 2) (string->number . 3)))

(check 'a-method-in-the-argument
       (lambda () (lr (openlet (inlet 'list-ref (lambda (l i) (list 'lr i))))))
       '(lr 1))

(check 'errors-of-a-parameter
       (lambda ()
         (list (sym1 "ab")
               (error-message (lambda () (lr (inlet 'a 1))))
               (error-message (lambda () (n->s2 'a)))
               (error-message (lambda () (s->n16 'a)))
               (error-message (lambda () (s->n 1)))))
       '(ab
         (wrong-type-arg "list-ref first argument, (inlet 'a 1), is a let but should be a pair")
         (wrong-type-arg "number->string first argument, a, is a symbol but should be a number")
         (wrong-type-arg "string->number first argument, a, is a symbol but should be a string")
         (wrong-type-arg "string->number first argument, 1, is an integer but should be a string")))

;; a built-in with further indices runs Scheme code for its first one (an
;; index's method, a table's equality function) and then reads the rest of
;; its arguments, which that code's own calls of three arguments must not
;; have refilled
(define index-obj (openlet (inlet 'list-ref (lambda (l i) (list 'm l i)))))
(define (lr-obj o) (list-ref '(1 2 3) o 1))
(define listing-table
  (let ((t (make-hash-table 8 (cons (lambda (a b) (car (list (= a b) a b))) (lambda (x) 0)))))
    (hash-table-set! t 1 (vector 'a 'b 'c))
    t))
(define (ht-ref k i) (hash-table-ref listing-table k i))
;; an element reached by a vector's index takes the rest implicitly: a let
;; whose fallback calls list
(define listing-let
  (openlet (inlet 'let-ref-fallback (lambda (l s) (car (list (list 10 20 30) l s))))))
(define (vector-let-ref v s i) (vector-ref v 0 s i))

(check 'further-indices-after-scheme-code
       (lambda ()
         (list (lr-obj index-obj) (ht-ref 1 2) (ht-ref 1 0)
               (vector-let-ref (vector listing-let) 'missing 2)
               (vector-let-ref (vector listing-table) 1 1)))
       '((1 2 3) c a 30 b))

(finish)
