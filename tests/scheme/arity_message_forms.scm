;; An anonymous closure that gets too many arguments, because an argument
;; gave several values, is named in the message by the call that applied it,
;; whatever the call stands in (another call, a binding, a test) and however
;; many arguments it has, never by a form that ran before it.

(load "lib/check.scm")

;; closures bound by set!, so that no name is found for them
(define c1 #f) (set! c1 (lambda (a) a))
(define c2 #f) (set! c2 (lambda (a b) a))
(define c3 #f) (set! c3 (lambda (a b c) a))
(define c4 #f) (set! c4 (lambda (a b c d) (list a d)))
(define c5 #f) (set! c5 (lambda (a b c d e) a))
;; values under another name, as a program may rebind a built-in to it
(define spread #f) (set! spread values)
(define (one x) x)

(check 'several-values-one-or-two-arguments
       (lambda ()
         (let ((x 1))
           (map error-text
                (list (lambda () (list (c1 (values x 2))))
                      (lambda () (let ((y (c1 (spread x 2)))) y))
                      (lambda () (list (c2 (values x 2) x)))
                      (lambda () (list (c2 (values x 2) (one x))))))))
       '("(c1 (values x 2)): too many arguments: ((lambda (a) ...) 1 2)"
         "(c1 (spread x 2)): too many arguments: ((lambda (a) ...) 1 2)"
         "(c2 (values x 2) x): too many arguments: ((lambda (a b) ...) 1 2 1)"
         "(c2 (values x 2) (one x)): too many arguments: ((lambda (a b) ...) 1 2 1)"))

;; the two generated programs this came from: values under another name as
;; the last of three arguments, the call at top level and in a function
(define (apply-c3 b) (c3 0 0 (spread 0 0)))
(check 'several-values-three-or-more-arguments
       (lambda ()
         (let ((x 1))
           (map error-text
                (list (lambda () (c3 0 0 (spread 0 0)))
                      (lambda () (list (apply-c3 0)))
                      (lambda () (list (c3 0 (values x x) 0)))
                      (lambda () (list (c3 (one x) (one x) (values x x))))
                      (lambda () (let ((y (c4 x x x (values x x)))) y))
                      (lambda () (list (c4 (values x x) (one x) (one x) (one x))))
                      (lambda () (list (c5 (one x) x x (values x x) (one x))))
                      (lambda () (list (c5 x (values x x) x x (one x))))))))
       '("(c3 0 0 (spread 0 0)): too many arguments: ((lambda (a b c) ...) 0 0 0 0)"
         "(c3 0 0 (spread 0 0)): too many arguments: ((lambda (a b c) ...) 0 0 0 0)"
         "(c3 0 (values x x) 0): too many arguments: ((lambda (a b c) ...) 0 1 1 0)"
         "(c3 (one x) (one x) (values x x)): too many arguments: ((lambda (a b c) ...) 1 1 1 1)"
         "(c4 x x x (values x x)): too many arguments: ((lambda (a b c d) ...) 1 1 1 1 1)"
         "(c4 (values x x) (one x) (one x) (one x)): too many arguments: ((lambda (a b c d) ...) 1 1 1 1 1)"
         "(c5 (one x) x x (values x x) (one x)): too many arguments: ((lambda (a b c d e) ...) 1 1 1 1 1 1)"
         "(c5 x (values x x) x x (one x)): too many arguments: ((lambda (a b c d e) ...) 1 1 1 1 1 1)"))

;; spliced values that make the count right still call the closure
(check 'several-values-right-count
       (lambda ()
         (let ((x 1))
           (list (c2 (values x 2)) (c4 (one x) (values 2 3) 4) (c5 x (values 2 3) (one 4) 5))))
       '(1 (1 4) 1))

;; the values as the last of two arguments, after a constant, a variable or
;; a call; the wrong call of two in one form; too few as well as too many
(define (two x) (values x x))
(define (last-of-two x) (list (c2 (one x) (two x))))
(check 'several-values-last-of-two
       (lambda ()
         (let ((x 1))
           (map error-text
                (list (lambda () (list (c2 x (spread 0 x))))
                      (lambda () (c2 0 (spread 0 0)))
                      (lambda () (last-of-two x))
                      (lambda () (last-of-two 2))
                      (lambda () (list (c2 1 (one x)) (c2 2 (spread x x))))
                      (lambda () (list (c3 x (two x)) (c4 x (two x))))
                      (lambda () (list (c4 x (two x))))))))
       '("(c2 x (spread 0 x)): too many arguments: ((lambda (a b) ...) 1 0 1)"
         "(c2 0 (spread 0 0)): too many arguments: ((lambda (a b) ...) 0 0 0)"
         "(c2 (one x) (two x)): too many arguments: ((lambda (a b) ...) 1 1 1)"
         "(c2 (one x) (two x)): too many arguments: ((lambda (a b) ...) 2 2 2)"
         "(c2 2 (spread x x)): too many arguments: ((lambda (a b) ...) 2 1 1)"
         "(c4 x (two x)): not enough arguments: ((lambda (a b c d) ...) 1 1 1)"
         "(c4 x (two x)): not enough arguments: ((lambda (a b c d) ...) 1 1 1)"))

;; an anonymous closure passed in and called in an if's branch with the
;; wrong count, its arguments a variable, a constant or none
(define (branch-call-s n c d) (if (< n 0) (c d) (branch-call-s -1 c d)))
(define (branch-call-c n c) (if (< n 0) (c 1) (branch-call-c -1 c)))
(define (branch-call-none n c) (if (< n 0) (c) (branch-call-none -1 c)))
(check 'passed-closure-wrong-count
       (lambda ()
         (map error-text
              (list (lambda () (branch-call-s 0 (lambda (h k) 0) 0))
                    (lambda () (branch-call-c 0 (lambda (h k) 0)))
                    (lambda () (branch-call-none 0 (lambda (h) 0))))))
       '("(c d): not enough arguments: ((lambda (h k) ...) 0)"
         "(c 1): not enough arguments: ((lambda (h k) ...) 1)"
         "(c): not enough arguments: ((lambda (h) ...))"))

;; a lambda written at the head of its call names the call and the values
;; its arguments gave, on the first run and on later ones alike
(check 'head-lambda-wrong-count
       (lambda ()
         (map error-text
              (list (lambda () ((lambda (c y) 0) #t (spread 1 2)))
                    (lambda () ((lambda (c y) 0) (+ 1 2)))
                    (lambda () ((lambda (c y) 0) 1 (values 2 3 4) 5))
                    (lambda () ((lambda (c y z) 0) (values 2 3)))
                    (lambda () ((lambda (c) 0))))))
       '("((lambda (c y) 0) #t (spread 1 2)): too many arguments: ((lambda (c y) ...) #t 1 2)"
         "((lambda (c y) 0) (+ 1 2)): not enough arguments: ((lambda (c y) ...) 3)"
         "((lambda (c y) 0) 1 (values 2 3 4) 5): too many arguments: ((lambda (c y) ...) 1 2 3 4 5)"
         "((lambda (c y z) 0) (values 2 3)): not enough arguments: ((lambda (c y z) ...) 2 3)"
         "((lambda (c) 0)): not enough arguments: ((lambda (c) ...))"))

;; a built-in applied by a step whose argument gave several values keeps its
;; call: the procedure that apply passes them to names that call
(define (spread-into g p) (apply g (spread (p))))
(check 'several-values-into-apply
       (lambda () (error-text (lambda () (spread-into (lambda (a b) a) (lambda () (values 1 '(2 3)))))))
       "(apply g (spread (p))): too many arguments: ((lambda (a b) ...) 1 2 3)")

(finish)
