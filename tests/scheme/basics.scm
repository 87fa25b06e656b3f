;; Basic evaluation run by the zv host: arithmetic, the core special forms,
;; closures, named let, errors caught by catch, and a few built-ins.
;; Each case runs three ways (at top level, and by two calls of a function
;; with the same body; see lib/check.scm); a failed way prints the case, the
;; way and both values and the file exits 1.

(load "lib/check.scm")

;; arithmetic and comparison
(check 'add (lambda () (+ 1 2)) 3)
(check 'nested (lambda () (* (+ 1 2) (- 10 4))) 18)
(check 'float (lambda () (+ 0.5 0.25)) 0.75)
(check 'compare (lambda () (< 1 2 3)) #t)

;; if, when, unless, and, or
(check 'if-true (lambda () (if (> 2 1) 'yes 'no)) 'yes)
(check 'if-false (lambda () (if (> 1 2) 'yes 'no)) 'no)
(check 'when (lambda () (when (= 1 1) 'a 'b)) 'b)
(check 'unless (lambda () (unless (= 1 2) 'c)) 'c)
(check 'and (lambda () (and 1 2 3)) 3)
(check 'and-false (lambda () (and 1 #f 3)) #f)
(check 'or (lambda () (or #f 2)) 2)

;; define, lambda, let, named let, closures
(define (fact n) (if (= n 0) 1 (* n (fact (- n 1)))))
(check 'recursion (lambda () (fact 10)) 3628800)
(check 'named-let
       (lambda () (let loop ((i 0) (acc ())) (if (= i 4) acc (loop (+ i 1) (cons i acc)))))
       '(3 2 1 0))
(define counter
  (let ((n 0))
    (lambda () (set! n (+ n 1)) n)))
(check 'closure-over-let (lambda () (counter) (counter) (< 1 (counter))) #t)
(define (make-adder k) (lambda (x) (+ x k)))
(check 'closure-argument (lambda () ((make-adder 5) 10)) 15)
(check 'let-shadow (lambda () (let ((x 1)) (let ((x 2)) x))) 2)
(check 'quote (lambda () '(a b c)) '(a b c))

;; lists and strings
(check 'list (lambda () (list 1 2 3)) '(1 2 3))
(check 'length (lambda () (length '(1 2 3 4))) 4)
(check 'string-append (lambda () (string-append "ab" "cd")) "abcd")
(check 'format (lambda () (format #f "~A+~A" 1 2)) "1+2")

;; errors and catch
(check 'catch-type (lambda () (catch #t (lambda () (car 1)) (lambda (type info) type))) 'wrong-type-arg)
(check 'catch-error (lambda () (catch 'my-error (lambda () (error 'my-error "oops") 1) (lambda args 'caught))) 'caught)
(check 'arity (lambda () (arity car)) '(1 . 1))
(check 'syntax-arity (lambda () (arity if)) '(2 . 3))
(check 'pi (lambda () pi) 3.141592653589793)

(finish)
