;; What a stack trace shows of the calls that wait on an argument: each such
;; call is a line of its own, the call itself (never the value of an
;; argument computed before it), once, whichever call shape waits there (a C
;; function or a closure, on its first, middle or last argument, with any
;; number of arguments). The frames of those calls also keep what the call
;; still needs: several values and a continuation resumed twice go on as
;; before. Each case runs three ways (see lib/check.scm).

(load "lib/check.scm")

;; st-h records the trace; its callers have bodies of several forms, so that
;; every call of them waits in a frame of its caller
(define st-trace "")
(define st-calls 0)
(define (st-h x) (set! st-calls (+ st-calls 1)) (set! st-trace (stacktrace 60 1000 2000 1000)) x)
(define (st-g x) (set! st-calls (+ st-calls 1)) (+ 0 (st-h x)))
(define (st-c2 a b) (set! st-calls (+ st-calls 1)) (list a b))
(define (st-c3 a b c) (set! st-calls (+ st-calls 1)) (list a b c))
(define (st-c5 a b c d e) (set! st-calls (+ st-calls 1)) (list a b c d e))
(define (st-n2 a b) (set! st-calls (+ st-calls 1)) b)
(define st-lst (list 'a 'b 'c))
(define (two) (values 1 2))

;; The code of each line of the last trace: the text after the function's
;; name, up to the notes.
(define (st-codes)
  (let loop ((start 0) (codes ()))
    (let ((end (char-position #\newline st-trace start)))
      (if (not end)
          (reverse codes)
          (let* ((line (substring st-trace start end))
                 (paren (char-position #\( line))
                 (named (string-position ": (" line))
                 (code (substring line (if (and named paren (< named paren)) (+ named 2) 0)))
                 (notes (string-position "  " code)))
            (loop (+ end 1) (cons (if notes (substring code 0 notes) code) codes)))))))

;; how many lines of the last trace show code
(define (st-lines code)
  (let loop ((codes (st-codes)) (n 0))
    (cond ((null? codes) n)
          ((string=? (car codes) code) (loop (cdr codes) (+ n 1)))
          (else (loop (cdr codes) n)))))

;; ---- the calls that wait on an argument, one line each ----
(check 'c-function-last-after-an-atom (lambda () (+ 1 (st-g 1)) (st-lines "(+ 1 (st-g 1))")) 1)
(check 'c-function-first-then-an-atom (lambda () (list (st-g 1) 2) (st-lines "(list (st-g 1) 2)")) 1)
(check 'c-function-first-then-more (lambda () (list (st-g 1) 'a 'b) (st-lines "(list (st-g 1) 'a 'b)")) 1)
(check 'c-function-two-forms (lambda () (list (st-g 1) (st-g 2)) (st-lines "(list (st-g 1) (st-g 2))")) 1)
(check 'c-function-three-forms (lambda () (list (st-g 1) (st-g 2) (st-g 3)) (st-lines "(list (st-g 1) (st-g 2) (st-g 3))"))
       1)
(check 'c-function-many-arguments
       (lambda () (vector 1 (st-g 1) 3 (car (list 4))) (st-lines "(vector 1 (st-g 1) 3 (car (list 4)))"))
       1)
(check 'c-function-many-arguments-last
       (lambda () (vector 1 (st-g 1) 3 (st-g 2)) (st-lines "(vector 1 (st-g 1) 3 (st-g 2))"))
       1)
(check 'closure-last-after-a-value
       (lambda () (st-c2 st-lst (st-g 1)) (list (st-lines "(st-c2 st-lst (st-g 1))") (st-lines "(a b c)")))
       '(1 0))
(check 'closure-first-then-a-value (lambda () (st-c2 (st-g 1) 5) (st-lines "(st-c2 (st-g 1) 5)")) 1)
(check 'closure-two-forms (lambda () (st-c2 (st-g 1) (st-g 2)) (st-lines "(st-c2 (st-g 1) (st-g 2))")) 1)
(check 'closure-three-forms
       (lambda () (st-c3 (st-g 1) (st-g 2) (st-g 3)) (st-lines "(st-c3 (st-g 1) (st-g 2) (st-g 3))"))
       1)
(check 'closure-many-arguments
       (lambda () (st-c5 1 (st-g 1) 3 (car (list 4)) 5) (st-lines "(st-c5 1 (st-g 1) 3 (car (list 4)) 5)"))
       1)
;; an and waiting on a clause keeps the clauses after it
(check 'and-clauses-after (lambda () (and (st-g 1) 1 2) (list (st-lines "(1 2)") (st-lines "((st-g 1) 1 2)"))) '(1 0))
;; a chain of callers, each waiting on the next
(check 'nested-callers
       (lambda ()
         (list 1 (+ 2 (st-n2 st-lst (* 3 (st-g 4)))))
         (map st-lines '("(+ 0 (st-h x))" "(* 3 (st-g 4))" "(st-n2 st-lst (* 3 (st-g 4)))"
                         "(+ 2 (st-n2 st-lst (* 3 (st-g 4))))" "(list 1 (+ 2 (st-n2 st-lst (* 3 (st-g 4)))))")))
       '(1 1 1 1 1))

;; ---- what those frames keep for the call ----
(check 'values-into-the-waiting-calls
       (lambda ()
         (list (list (two) 'a) (list (two) (car '(3)) 4) (list 0 (two)) (vector 1 (two) 3 (two))
               (st-c3 1 (two)) (st-c3 (two) 3) (st-c5 (two) 3 (two))))
       '((1 2 a) (1 2 3 4) (0 1 2) #(1 1 2 3 1 2) (1 1 2) (1 2 3) (1 2 3 1 2)))

(check 'closure-argument-count-after-values
       (lambda () (error-message (lambda () (st-c2 1 (two)))))
       '(wrong-number-of-args "st-c2: too many arguments: ((lambda (a b) ...) 1 1 2)"))

(check 'continuation-resumed-in-waiting-calls
       (lambda ()
         (let ((k #f) (n 0) (r (list)))
           (let ((v (list (st-c2 st-lst (call/cc (lambda (c) (set! k c) 1)))
                          (list (call/cc (lambda (c) c)) 'x 'y))))
             (set! n (+ n 1))
             (set! r (cons (car v) r))
             (if (< n 2) (k 2))
             r)))
       '(((a b c) 2) ((a b c) 1)))

(finish)
