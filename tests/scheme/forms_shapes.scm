;; The shapes of cond, case, when, unless, and, or, let*, letrec and letrec*
;; whose tests, selectors and values are constants, quoted data or
;; variables: the optimizer gives those fx functions, and the forms then
;; store their fx shapes. Every case must give the same value either way.

(load "lib/check.scm")

(define x 5) (define y #f) (define z '(1 2))
(check 'when-a (lambda () (list (when 'a 1 2) (when #f 1 2))) (list 2 (if #f #f)))
(check 'unless-a (lambda () (list (unless #f 1 2) (unless 'a 1 2))) (list 2 (if #f #f)))
(check 'cond-na-2e (lambda () (list (cond (x 1) (else 2)) (cond (y 1) (else 2)))) '(1 2))
(check 'cond-na-3e (lambda () (list (cond (y 1) (x 2) (else 3)) (cond (y 1) (#f 2) (#t 3)))) '(2 3))
(check 'cond-na-np-o (lambda () (list (cond (y 1) (x (+ x 1))) (cond (y 1) (#f 2)))) (list 6 (if #f #f)))
(check 'cond-na-np (lambda () (list (cond (y 1 2) (x 3 (+ x 1) 7) (else 0)) (cond (y 1) (x 'a (+ x 2))))) '(7 7))
(check 'cond-na-np-2 (lambda () (cond (y 1 2) (x (+ 1 2) 'b (+ x 3) 'c))) 'c)
(check 'cond-na-na (lambda () (list (cond (y 1 2) (x 3 4)) (cond (y 1)))) (list 4 (if #f #f)))
(check 'cond-feed-fx (lambda () (cond (x => (lambda (v) (* v 2))))) 10)
;; two values for a one-parameter receiver: an argument-count error, the
;; values never being evaluated as code
(check 'cond-feed-mv (lambda () (error-type (lambda () (cond ((values 'a 'b) => (lambda (v) v))))))
       'wrong-number-of-args)
(check 'cond-general-fx (lambda () (list (cond (y => car) (z => car)) (cond (x) (y 1)))) '(1 5))
(check 'case-a (lambda () (list (case x ((5) 'five) (else 'no)) (case 'q ((a) 1) ((q) 2)) (case x ((1 5) 'yes) (else 'no)))) '(five 2 yes))
(check 'case-a-s-g (lambda () (list (case 'b ((a b) 1) ((c) 2) (else 3)) (case 'zz ((a b) 1) ((c) 2) (else 3)) (case 'c ((a b) 1) ((c) 2)))) '(1 3 2))
(check 'case-a-e-g (lambda () (list (case #\b ((#\a #\b) 1) (else 3)) (case 5 ((#\a #\b) 1) (else 3)) (case #\z ((#\a) 1) ((#\b) 2)))) (list 1 3 (if #f #f)))
(check 'case-a-g-g (lambda () (list (case x ((1 2) 'a) ((5 6) 'b) (else 'c)) (case 2.5 ((2.5 3) 'r) (else 'n)))) '(b r))
(check 'case-a-i-s (lambda () (list (case x ((1) 'a) ((5) 'b) (else 'c)) (case x ((1) 'a)))) (list 'b (if #f #f)))
(check 'case-a-g-s (lambda () (list (case 2.5 ((2.5) 'a) ((1) 'b) (else 'c)) (case "s" ((2.5) 'a)))) (list 'a (if #f #f)))
(check 'case-a-e-g-else-empty (lambda () (case 7 ((#\a #\b) 1) (else))) 7)
(check 'let-star-fx (lambda () (let* ((a 1) (b a) (c 'q)) (list a b c))) '(1 1 q))
(check 'let-star-fx-a (lambda () (let* ((a 1) (b a)) b)) 1)
(check 'let-star-mixed (lambda () (let* ((a 1) (b (+ a 1)) (c b) (d 'x)) (list a b c d))) '(1 2 2 x))
(check 'letrec-fx (lambda () (letrec ((a 1) (b 'q)) (list a b))) '(1 q))
(check 'letrec-fx-undef (lambda () (letrec ((a b) (b 1)) a)) #<undefined>)
(check 'letrec*-fx (lambda () (letrec* ((a 1) (b a)) (list a b))) '(1 1))
(check 'and-or (lambda () (list (and x (car z)) (or y (car z)) (and y (car z)) (or x (car z)))) '(1 1 #f 5))
(check 'and-safe (lambda () (list (and (car z) x 'q) (and x (car z) 'q) (and x 'q (car z)) (and (pair? y) x 1))) '(q q 1 #f))
(check 'when-and-ap (lambda () (list (when (and x (car z)) 1 2) (when (and y (car z)) 1 2))) (list 2 (if #f #f)))
(finish)
