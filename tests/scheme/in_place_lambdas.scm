;; Built-ins called with a lambda written in place: call/cc and
;; call-with-exit, the port scopes (with-output-to-string,
;; call-with-output-string, with-input-from-string, call-with-input-string),
;; and map and for-each over one and two sequences (unequal lengths,
;; circular and improper lists, ()). Each case runs at top level and as the
;; body of a function called twice, so the shape a call gets when its
;; function is made must give the general path's value, error and output.

(load "lib/check.scm")

(define n1 1)
(define text "(1 2) x")
(define l3 (list 1 2 3))
(define l2 (list 10 20))
(define circ (let ((l (list 1 2))) (set-cdr! (cdr l) l) l))
(define dotted (cons 1 (cons 2 3)))

;; ---- call/cc and call-with-exit ----
(check 'escapes
       (lambda ()
         (list (call/cc (lambda (k) (+ n1 (k 42))))
               (call/cc (lambda (k) n1))
               (call-with-exit (lambda (k) (+ n1 (k 43))))
               (call-with-exit (lambda (k) (display "") n1))
               (call-with-exit (lambda (k) (for-each (lambda (x) (if (> x 1) (k x))) l3) 'none))))
       '(42 1 43 1 2))
(check 'escape-after-its-block
       (lambda () (let ((k (call-with-exit (lambda (k) k)))) (error-type (lambda () (k 1)))))
       'invalid-escape-function)
(check 'continuation-reentered
       (lambda ()
         (let ((n 0) (k #f))
           (set! n (+ (call/cc (lambda (c) (set! k c) 1)) n))
           (if (< n 3) (k 1))
           n))
       3)

;; ---- string ports ----
(check 'output-to-string
       (lambda ()
         (let* ((outer (current-output-port))
                (s (with-output-to-string (lambda () (display "a") (write n1))))
                (same (eq? outer (current-output-port))))
           (list s same)))
       '("a1" #t))
(check 'call-with-output-string
       (lambda ()
         (let ((outer (current-output-port)))
           (list (call-with-output-string (lambda (p) (display "b" p) (write n1 p)))
                 (call-with-output-string (lambda (p) (eq? p (current-output-port)) (display (eq? outer (current-output-port)) p))))))
       '("b1" "#t"))
(check 'input-from-string
       (lambda ()
         (list (with-input-from-string text (lambda () (read)))
               (with-input-from-string "7 8" (lambda () (read) (read)))
               (call-with-input-string text (lambda (p) (read p) (read p)))
               (call-with-input-string "9" (lambda (p) (read p)))))
       '((1 2) 8 x 9))
(check 'port-scope-errors
       (lambda ()
         (list (error-message (lambda () (with-input-from-string 42 (lambda () (read)))))
               (error-message (lambda () (call-with-input-string n1 (lambda (p) (read p)))))
               (error-type (lambda () (with-output-to-string (lambda () (car n1)))))))
       '((wrong-type-arg "with-input-from-string first argument, 42, is an integer but should be a string")
         (wrong-type-arg "call-with-input-string first argument, 1, is an integer but should be a string")
         wrong-type-arg))
(check 'ports-restored-after-an-error
       (lambda ()
         (let ((out (current-output-port)) (in (current-input-port)))
           (catch #t (lambda () (with-output-to-string (lambda () (display 1) (error 'oops)))) (lambda a #f))
           (catch #t (lambda () (with-input-from-string "1" (lambda () (error 'oops)))) (lambda a #f))
           (list (eq? out (current-output-port)) (eq? in (current-input-port)))))
       '(#t #t))
(check 'escape-out-of-a-port-scope
       (lambda ()
         (let ((out (current-output-port)))
           (list (call-with-exit (lambda (k) (with-output-to-string (lambda () (display "lost") (k 'left)))))
                 (eq? out (current-output-port)))))
       '(left #t))

;; ---- map and for-each ----
(check 'map-one
       (lambda () (list (map (lambda (x) (* x 2)) l3) (map (lambda (x) x) ()) (map (lambda (c) (char-upcase c)) "ab")))
       '((2 4 6) () (#\A #\B)))
(check 'map-two
       (lambda () (list (map (lambda (x y) (+ x y)) l3 l2) (map (lambda (x y) x) () l3) (map (lambda (x y) y) l3 ())))
       '((11 22) () ()))
(check 'for-each
       (lambda ()
         (let ((acc ()))
           (for-each (lambda (x) (set! acc (cons x acc))) l3)
           (for-each (lambda (x y) (set! acc (cons (+ x y) acc))) l2 l3)
           (list acc (for-each (lambda (x) x) ()) (for-each (lambda (x y) x) l3 ()))))
       (list '(22 11 3 2 1) #<unspecified> #<unspecified>))
(check 'map-for-each-errors
       (lambda ()
         (list (error-message (lambda () (map (lambda (x) x) circ)))
               (error-message (lambda () (for-each (lambda (x) x) circ)))
               (error-message (lambda () (map (lambda (x y) x) l3 circ)))
               (error-message (lambda () (map (lambda (x) x) n1)))
               (error-message (lambda () (map (lambda (x y) x) () n1)))
               (error-message (lambda () (for-each (lambda (x y) x) n1 l3)))))
       (list '(wrong-type-arg "map second argument, #1=(1 2 . #1#), is a pair but should be a proper list")
             '(wrong-type-arg "for-each second argument, #1=(1 2 . #1#), is a pair but should be a proper list")
             '(wrong-type-arg "map third argument, #1=(1 2 . #1#), is a pair but should be a proper list")
             '(wrong-type-arg "map second argument, 1, is an integer but should be a sequence")
             '(wrong-type-arg "map third argument, 1, is an integer but should be a sequence")
             '(wrong-type-arg "for-each second argument, 1, is an integer but should be a sequence")))
(check 'improper-lists
       (lambda () (list (map (lambda (x) x) dotted) (map (lambda (x y) (+ x y)) dotted l3)))
       '((1 2) (2 4)))

(finish)
