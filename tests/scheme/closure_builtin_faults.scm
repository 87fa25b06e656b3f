;; map, for-each, member, assoc and sort! with closures that call a different
;; procedure for each element, raise an error that a catch takes, escape
;; through call/cc or call-with-exit, or rebind a function they call. Each
;; gives what the evaluator's steps give, and the interpreter goes on
;; afterwards: later forms evaluate, and a deep write that grows the stack
;; finds it whole.

(load "lib/check.scm")

(define old-abs abs)
(define gg abs)
(define (setg f) (set! gg f) 0)
(define (seta f) (set! abs f) 0)
(define (esc-or k x) (if (eq? x 'a) (k 'out) x))
(define (fail-on x) (+ 1 x))

(load "lib/goes_on.scm")

;; ---- a parameter called as a procedure: another callee for each element ----

(check 'callee-per-element
       (lambda ()
         (let ((r ()) (v (make-vector 3 0)) (i 0))
           (list (map (lambda (f) (f 5)) (list abs - (lambda (x) (* x x))))
                 (map (lambda (f) (f 1)) (list boolean? number? pair?))
                 (map (lambda (f) (if (f 1) 'y 'n)) (list boolean? number? pair?))
                 (map (lambda (f) (+ 1 (f 5 2))) (vector + - *))
                 (map (lambda (f x) (f x)) (list abs - abs) '(5 5 5))
                 (begin (for-each (lambda (f) (set! r (cons (f 5) r))) (list abs - abs)) r)
                 (begin (for-each (lambda (f) (vector-set! v i (f 5)) (set! i (+ i 1))) (list abs - abs)) v)
                 (member 5 (list abs - abs) (lambda (a f) (= (f a) -5)))
                 (assoc 5 (list (cons abs 1) (cons - 2)) (lambda (a f) (= (f a) -5)))
                 (sort! (list - abs) (lambda (f g) (< (f 1) (g 1))))
                 ;; data called as a procedure is looked at for each element
                 (map (lambda (x) (x 1)) (list (vector 1 2) - (lambda (i) 'p) "ab"))
                 (goes-on))))
       (list '(5 -5 25) '(#f #t #f) '(n y n) '(8 4 11) '(5 -5 5) '(5 -5 5) #(5 -5 5)
             (list - abs) (cons - 2) (list - abs) (list 2 -1 'p #\b) on))

;; ---- errors taken by a catch, in a function's body and at top level ----

(define (map-fails) (catch #t (lambda () (map (lambda (x) (+ 1 x)) '(1 a))) (lambda a 'caught)))
(define (for-each-fails) (catch #t (lambda () (for-each (lambda (x) (+ 1 x)) '(1 a))) (lambda a 'caught)))
(define (member-fails) (catch #t (lambda () (member 1 '(5 a 3) (lambda (a b) (= (+ 1 b) a)))) (lambda a 'caught)))
(define (assoc-fails) (catch #t (lambda () (assoc 1 '((2) (a) (3)) (lambda (a b) (= (+ 1 b) a)))) (lambda a 'caught)))
(define (sort-fails) (catch #t (lambda () (sort! (list 1 2 'a 3) (lambda (a b) (< (+ 1 a) b)))) (lambda a 'caught)))

;; the first run of each, then the interpreter's next forms
(map-fails)
(for-each-fails)
(member-fails)
(assoc-fails)
(sort-fails)
(define after-errors (goes-on))

(check 'errors-caught
       (lambda ()
         (list (map-fails) (for-each-fails) (member-fails) (assoc-fails) (sort-fails)
               (catch #t (lambda () (map (lambda (x) (car x)) '((1) a))) (lambda a 'caught))
               (catch #t (lambda () (for-each (lambda (x) (fail-on x)) '(1 2 a 4))) (lambda a 'caught))
               (catch #t (lambda () (map (lambda (x) (+ x 1.5)) (vector 1 2 'a))) (lambda a 'caught))
               (catch #t (lambda () (member 1 '(2 a 3) (lambda (a b) (= a (fail-on b))))) (lambda a 'caught))
               (catch #t (lambda () (assoc 1 '((2) (a) (3)) (lambda (a b) (= (+ 1 b) a)))) (lambda a 'caught))
               (catch #t (lambda () (sort! (vector 1 2 'a 3) (lambda (a b) (< (+ 1 a) b)))) (lambda a 'caught))
               (catch 'wrong-type-arg (lambda () (map (lambda (x) (+ 1 x)) '(1 a))) (lambda (type info) type))
               (goes-on)))
       (list 'caught 'caught 'caught 'caught 'caught 'caught 'caught 'caught 'caught 'caught 'caught
             'wrong-type-arg on))

(check 'errors-leave-the-stack-whole
       (lambda () after-errors)
       on)

;; ---- escapes out of the closure ----

(check 'escapes
       (lambda ()
         (list (call/cc (lambda (k) (map (lambda (x) (if (eq? x 'a) (k 'out) (+ x 1))) '(1 2 a 4))))
               (call-with-exit (lambda (k) (map (lambda (x) (+ 1 (if (eq? x 'a) (k 'out) x))) '(1 2 a 4))))
               (call-with-exit (lambda (k) (map (lambda (x) (esc-or k x)) '(1 2 a 4))))
               (call/cc (lambda (k) (for-each (lambda (x) (+ 1 (esc-or k x))) '(1 2 a 4))))
               (call-with-exit (lambda (k) (for-each (lambda (x) (esc-or k x)) (vector 1 2 'a 4))))
               (call/cc (lambda (k) (member 1 '(2 a 3) (lambda (a b) (= a (esc-or k b))))))
               (call-with-exit (lambda (k) (member 1 '(2 a 3) (lambda (a b) (eq? a (esc-or k b))))))
               (call/cc (lambda (k) (assoc 1 '((2) (a) (3)) (lambda (a b) (= a (esc-or k b))))))
               (call-with-exit (lambda (k) (assoc 1 '((2) (a) (3)) (lambda (a b) (if (eq? b 'a) (k 'out) (= a b))))))
               (call/cc (lambda (k) (sort! (list 1 2 'a 3) (lambda (a b) (< (esc-or k a) 2)))))
               (call-with-exit (lambda (k) (sort! (list 1 2 'a 3) (lambda (a b) (< (+ 1 (if (symbol? a) (k 'out) a)) b)))))
               (goes-on)))
       (list 'out 'out 'out 'out 'out 'out 'out 'out 'out 'out 'out on))

;; ---- a closure that rebinds a function it calls ----

;; for-each's steps run the body again for each element: a body whose calls
;; were classified when abs or gg held another function is classified afresh
(check 'for-each-rebinding-abs-by-set!
       (lambda ()
         (let ((r ()))
           (for-each (lambda (x) (set! r (cons (abs x) r)) (set! abs -)) '(1 2 3))
           (set! abs old-abs)
           r))
       '(-3 -2 1))

(check 'for-each-rebinding-abs-by-a-call
       (lambda ()
         (let ((r ()))
           (for-each (lambda (x) (set! r (cons (abs x) r)) (seta -)) '(1 2 3))
           (set! abs old-abs)
           r))
       '(-3 -2 1))

(check 'for-each-rebinding-a-global-by-a-call
       (lambda ()
         (let ((r ()))
           (for-each (lambda (x) (set! r (cons (gg x) r)) (setg -) #t) (vector 1 2 3))
           (set! gg abs)
           r))
       '(-3 -2 1))

(check 'rebinding-called-functions
       (lambda ()
         (list (let ((v (map (lambda (x) (set! abs (if (> x 1) - old-abs)) (abs x)) '(1 2 3))))
                 (set! abs old-abs)
                 v)
               (let ((v (map (lambda (x) (seta (if (> x 1) - old-abs)) (abs x)) '(1 2 3))))
                 (set! abs old-abs)
                 v)
               (let ((v (map (lambda (x) (+ (gg x) (setg -))) '(1 2 3))))
                 (set! gg abs)
                 v)
               (let ((v (member -3 '(1 2 3) (lambda (a b) (= (+ (setg -) a) (gg b))))))
                 (set! gg abs)
                 v)
               (let ((v (assoc -3 '((1) (2) (3)) (lambda (a b) (let ((y (= a (abs b)))) (set! abs -) y)))))
                 (set! abs old-abs)
                 v)
               (let ((v (sort! (list 3 1 2 4) (lambda (a b) (< (+ (setg -) (gg a)) (gg b))))))
                 (set! gg abs)
                 v)
               (eq? abs old-abs)
               (eq? gg abs)
               (goes-on)))
       (list '(1 -2 -3) '(1 -2 -3) '(1 -2 -3) '(3) '(3) '(4 3 2 1) #t #t on))

(finish)
