;; Pairs and lists: cons and the car/cdr family with their error paths,
;; set-car!/set-cdr! on mutable and immutable pairs, the list predicates
;; (also on circular lists), make-list and the tree functions.
;; Each case runs its thunk twice (first and later evaluations must agree);
;; a failed check prints the case and both values and the file exits 1.

(load "lib/check.scm")

;; cons, car, cdr and the compositions
(check 'cons (lambda () (cons 1 '(2))) '(1 2))
(check 'cons-dotted (lambda () (cons 1 2)) '(1 . 2))
(check 'car (lambda () (car '(a b))) 'a)
(check 'cdr (lambda () (cdr '(1 . 2))) 2)
(define deep '((1 2 3 4) (5 6) 7 8 9))
(check 'caar (lambda () (caar deep)) 1)
(check 'cadr (lambda () (cadr deep)) '(5 6))
(check 'cdar (lambda () (cdar deep)) '(2 3 4))
(check 'cddr (lambda () (cddr deep)) '(7 8 9))
(check 'caddr (lambda () (caddr deep)) 7)
(check 'cadar (lambda () (cadar deep)) 2)
(check 'caadr (lambda () (caadr deep)) 5)
(check 'cdddr (lambda () (cdddr deep)) '(8 9))
(check 'cadddr (lambda () (cadddr deep)) 8)
(check 'cddddr (lambda () (cddddr deep)) '(9))
(check 'cdddar (lambda () (cdddar deep)) '(4))
(check 'caddar (lambda () (caddar deep)) 3)
(check 'cadadr (lambda () (cadadr deep)) 6)
(check 'car-nil (lambda () (error-of (lambda () (car '())))) 'wrong-type-arg)
(check 'cdr-int (lambda () (error-of (lambda () (cdr 5)))) 'wrong-type-arg)
(check 'caddr-short (lambda () (error-of (lambda () (caddr '(1 2))))) 'wrong-type-arg)
(check 'caddr-dotted (lambda () (error-of (lambda () (caddr '(1 2 . 3))))) 'wrong-type-arg)
(check 'cadr-dotted (lambda () (error-of (lambda () (cadr '(1 . 2))))) 'wrong-type-arg)
;; the message names the whole argument and the path walked so far
(check 'cadddr-info
       (lambda () (catch #t (lambda () (cadddr '(1 2 3))) (lambda (type info) (cdr info))))
       '("cadddr" (1 2 3) "a pair" "a pair whose cdddr is also a pair"))

;; set-car!, set-cdr!
(check 'set-car! (lambda () (let ((p (list 1 2))) (list (set-car! p 'x) p))) '(x (x 2)))
(check 'set-cdr!-returns-value (lambda () (let ((p (list 1 2))) (list (set-cdr! p 'v) p))) '(v (1 . v)))
(check 'set-car!-nil (lambda () (error-of (lambda () (set-car! '() 1)))) 'wrong-type-arg)
(check 'set-cdr!-int (lambda () (error-of (lambda () (set-cdr! 3 1)))) 'wrong-type-arg)
(check 'set-car!-immutable
       (lambda () (let ((p (immutable! (list 1 2)))) (list (error-of (lambda () (set-car! p 9))) p)))
       '(immutable-error (1 2)))
(check 'set-cdr!-immutable
       (lambda () (let ((p (immutable! (list 1 2)))) (list (error-of (lambda () (set-cdr! p 9))) p)))
       '(immutable-error (1 2)))

;; predicates
(define circular (let ((l (list 1 2 3))) (set-cdr! (cddr l) l) l))
(define (circle-after n len)
  ;; n pairs before a cycle of len pairs
  (let ((cyc (make-list len 'c)))
    (set-cdr! (list-tail-of cyc (- len 1)) cyc)
    (let loop ((i 0) (l cyc)) (if (= i n) l (loop (+ i 1) (cons i l))))))
(define (list-tail-of l k) (if (= k 0) l (list-tail-of (cdr l) (- k 1))))
(check 'pair? (lambda () (list (pair? '(1)) (pair? '(1 . 2)) (pair? '()) (pair? 1) (pair? "ab"))) '(#t #t #f #f #f))
(check 'list? (lambda () (list (list? '()) (list? '(1)) (list? '(1 . 2)) (list? 'a) (list? circular))) '(#t #t #t #f #t))
(check 'null? (lambda () (list (null? '()) (null? '(1)) (null? #f) (null? 0))) '(#t #f #f #f))
(check 'proper-list?
       (lambda () (list (proper-list? '()) (proper-list? '(1 2)) (proper-list? '(1 . 2))
                        (proper-list? '(1 2 . 3)) (proper-list? 5) (proper-list? circular)))
       '(#t #t #f #f #f #f))
;; every cycle length and lead-in length terminates and is not a proper list
(check 'proper-list?-cycles
       (lambda ()
         (let outer ((len 1) (ok #t))
           (if (> len 6) ok
               (outer (+ len 1)
                      (let inner ((n 0) (ok ok))
                        (if (> n 6) ok
                            (inner (+ n 1) (and ok (not (proper-list? (circle-after n len)))))))))))
       #t)

;; length
(check 'length (lambda () (list (length '()) (length '(1)) (length '(1 2 3 4 5 6 7)))) '(0 1 7))

;; list, make-list
(check 'list-empty (lambda () (list)) '())
(check 'make-list
       (lambda () (list (make-list 0) (make-list 3) (make-list 2 'a)))
       '(() (#f #f #f) (a a)))
(check 'make-list-lengths (lambda () (list (length (make-list 7 0)) (length (make-list 8 0)))) '(7 8))
(check 'make-list-negative (lambda () (error-of (lambda () (make-list -1)))) 'out-of-range)
(check 'make-list-real (lambda () (error-of (lambda () (make-list 2.5)))) 'wrong-type-arg)

;; tree functions
(check 'tree-leaves
       (lambda () (list (tree-leaves '()) (tree-leaves 'a) (tree-leaves '(a 'b)) (tree-leaves '(1 . 2))
                        (tree-leaves '(() ())) (tree-leaves '(1 (2 3) . 4))))
       '(0 1 2 2 2 4))
(check 'tree-memq
       (lambda () (list (tree-memq 'x '(a (b . x))) (tree-memq 'x '(a 'x)) (tree-memq 'z '(a (b c)))))
       '(#t #f #f))
(check 'tree-memq-self (lambda () (let ((t (list 1 2))) (tree-memq t t))) #t)
(check 'tree-set-memq
       (lambda () (list (tree-set-memq 'x '(a x)) (tree-set-memq '(y 1 x) '(a (b . x)))
                        (tree-set-memq '(p q) '(a (b c)))))
       '(#f #t #f))
(check 'tree-count
       (lambda () (list (tree-count 'x '(x (x a) . x)) (tree-count 'a 'a) (tree-count 'a 'b)
                        (<= (tree-count 'x '(x x x x) 2) 4)))
       '(3 1 0 #t))
(check 'tree-count-bad-max (lambda () (error-of (lambda () (tree-count 'a 'b 1.5)))) 'wrong-type-arg)
(check 'tree-cyclic?
       (lambda ()
         (let ((self (list 1 2)) (shared (list 1)))
           (set-car! (cdr self) self)
           (list (tree-cyclic? 5) (tree-cyclic? '(1 2 3)) (tree-cyclic? circular)
                 (tree-cyclic? self) (tree-cyclic? (list shared shared)))))
       '(#f #f #t #t #f))

(finish)
