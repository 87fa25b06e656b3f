;; Values that the fast paths must give exactly as the general path does:
;; the name a function gets from its own define, whatever later defines
;; bind it under other names; the shared "" of string-append
;; with empty strings; and a quoted constant compared with a variable,
;; which reaches the comparison as its datum.

(load "lib/check.scm")

;; (op variable 'datum): the datum is the argument, in the value and in the
;; error, whichever parameter the variable is
(define (leq-second c a) (<= a 'car))
(define (lt-first c a) (< c 'car))
(define (gt-list c a) (> a '(1 2)))
(define (geq-number c a) (>= a '3))
(define (leq-number a) (<= a '2))
(define (compare-by-caller) (leq-second 0 0))
(check 'quoted-constant-in-a-comparison
       (lambda ()
         (list (error-message (lambda () (leq-second 0 0)))
               (error-message compare-by-caller)
               (error-message (lambda () (lt-first 0 0)))
               (error-message (lambda () (gt-list 0 0)))
               (error-of (lambda () (geq-number 0 3))) (error-of (lambda () (geq-number 0 2)))
               (error-of (lambda () (leq-number 2))) (error-of (lambda () (leq-number 3)))))
       '((wrong-type-arg "<= second argument, car, is a symbol but should be a real")
         (wrong-type-arg "<= second argument, car, is a symbol but should be a real")
         (wrong-type-arg "< second argument, car, is a symbol but should be a real")
         (wrong-type-arg "> second argument, (1 2), is a pair but should be a real")
         #t #f #t #f))

;; an inner (define (name) ...) names the function, a later (define other
;; name) does not rename it; the body of the function safe or not
(check 'inner-define-keeps-its-name
       (lambda ()
         (define (unsafe-helper) (ash (logxor) (and)))
         (define (bad-helper) (0))
         (define (safe-helper x) (+ x 1))
         (define a unsafe-helper)
         (define b bad-helper)
         (define c safe-helper)
         (list (object->string a) (object->string b) (object->string c)
               (error-text (lambda () (vector-set! b 0 0)))))
       '("unsafe-helper" "bad-helper" "safe-helper"
         "vector-set! first argument, bad-helper, is a function but should be a vector"))

(define (named-by-inner-define)
  (define (helper) (ash (logxor) (and)))
  (define z helper)
  z)
(check 'inner-define-name-seen-from-outside
       (lambda () (list (object->string (named-by-inner-define)) (object->string (named-by-inner-define))))
       '("helper" "helper"))

;; string-append of empty strings gives the shared "" (the one string that
;; (string) gives too), two arguments included; fill! then reports its filler
(define (append-two a b) (string-append a b))
(check 'string-append-of-empty-strings
       (lambda ()
         (let ((e ""))
           (list (eq? (string-append e e) (string))
                 (eq? (append-two e e) (string))
                 (eq? (string-append e e e) (string))
                 (eq? (string-append e) (string))
                 (eq? (string-append) (string))
                 (eq? (string-append e "a") (string))
                 (error-message (lambda () (fill! (string-append e e) 0)))
                 (error-message (lambda () (fill! (append-two e e) '((1 2) (3)))))
                 (let ((s (string-append "a" e))) (fill! s #\z) s))))
       '(#t #t #t #t #t #f
         (wrong-type-arg "fill! second argument, 0, is an integer but should be a character")
         (wrong-type-arg "fill! second argument, ((1 2) (3)), is a pair but should be a character")
         "z"))

(finish)
