;; reverse, reverse!, fill!, append and object->let over lists, strings,
;; lets and the other kinds this build can make, with their error paths.

(load "lib/check.scm")

(define (circular-list . items)
  (set-cdr! (list-tail items (- (length items) 1)) items)
  items)

;; ---- reverse ----
(check 'reverse-lists
       (lambda () (map reverse (list () '(1) '(1 . 2) '(1 2 . 3) '(1 2 3))))
       '(() (1) (2 . 1) (3 2 1) (3 2 1)))
(check 'reverse-fresh (lambda () (let ((l (list 1 2))) (reverse l) l)) '(1 2))
(check 'reverse-circular-ends (lambda () (pair? (reverse (circular-list 1 2 3)))) #t)
(check 'reverse-strings (lambda () (list (reverse "abc") (reverse ""))) '("cba" ""))
(check 'reverse-string-fresh (lambda () (let ((s "ab")) (eq? s (reverse s)))) #f)
(check 'reverse-non-sequence (lambda () (error-message (lambda () (reverse 12))))
       '(wrong-type-arg "reverse argument, 12, is an integer but should be a sequence"))
(check 'reverse-let (lambda () (error-message (lambda () (reverse (let ((a 1)) (curlet))))))
       '(wrong-type-arg "can't reverse let: (inlet 'a 1)"))

;; ---- reverse! ----
(check 'reverse!-list (lambda () (let* ((l (list 1 2 3)) (r (reverse! l))) (list r l))) '((3 2 1) (1)))
(check 'reverse!-empty (lambda () (reverse! ())) ())
(check 'reverse!-string (lambda () (let ((s (string #\a #\b))) (list (eq? (reverse! s) s) s))) '(#t "ba"))
(check 'reverse!-short-string (lambda () (let ((s (string #\a))) (reverse! s))) "a")
(check 'reverse!-circular (lambda () (let ((r (reverse! (circular-list 1 2 3)))) (list (car r) (cadr r) (caddr r) (cadddr r))))
       '(1 3 2 1))
(check 'reverse!-dotted-untouched
       (lambda () (let ((l (list 1 2))) (set-cdr! (cdr l) 3) (list (error-text (lambda () (reverse! l))) l)))
       '("reverse! first argument, (1 2 . 3), is a pair but should be a mutable, proper list" (1 2 . 3)))
(check 'reverse!-immutable-tail
       (lambda () (let ((l (cons 1 (immutable! (list 2 3))))) (list (error-type (lambda () (reverse! l))) l)))
       '(wrong-type-arg (1 2 3)))
(check 'reverse!-immutable
       (lambda () (map (lambda (x) (error-message (lambda () (reverse! x)))) (list (immutable! (list 1 2)) (immutable! "ab"))))
       '((immutable-error "can't reverse! (1 2) (it is immutable)")
         (immutable-error "can't reverse! \"ab\" (it is immutable)")))
(check 'reverse!-let (lambda () (error-text (lambda () (reverse! (let ((a 1)) (curlet))))))
       "reverse! argument, (inlet 'a 1), is a let but should be a vector, string, or list")
(check 'reverse!-non-sequence (lambda () (error-text (lambda () (reverse! 12))))
       "reverse! argument, 12, is an integer but should be a sequence")

;; ---- fill! ----
(check 'fill!-nil (lambda () (list (fill! () 1) (error-message (lambda () (fill! () 1 0)))))
       '(1 (syntax-error "fill! () ... includes indices: (0)?")))
(check 'fill!-list (lambda () (let ((l (list 1 2))) (list (fill! l 0) l))) '(0 (0 0)))
(check 'fill!-range (lambda () (let ((l (list 1 2 3 4))) (fill! l 0 1 3) l)) '(1 0 0 4))
(check 'fill!-empty-range (lambda () (let ((l (list 1 2 3))) (list (fill! l 0 2 2) l))) '(0 (1 2 3)))
(check 'fill!-range-errors
       (lambda () (map (lambda (args) (error-type (lambda () (apply fill! (list 1 2 3) 0 args)))) '((2 5) (2 1) (-1) (a))))
       '(out-of-range out-of-range out-of-range wrong-type-arg))
(check 'fill!-dotted (lambda () (let ((l (cons 1 (cons 2 3)))) (fill! l 0) l)) '(0 0 . 0))
(check 'fill!-dotted-start (lambda () (let ((l (cons 1 (cons 2 3)))) (fill! l 9 1) l)) '(1 9 . 9))
(check 'fill!-circular
       (lambda () (let ((l (circular-list 1 2 3))) (fill! l 0) (list (car l) (cadr l) (caddr l))))
       '(0 0 0))
(check 'fill!-circular-range
       (lambda () (let ((l (circular-list 1 2 3 4 5))) (fill! l 0 1 3) (list (car l) (cadr l) (caddr l) (cadddr l))))
       '(1 0 0 4))
(check 'fill!-string (lambda () (let ((s (make-string 3 #\a))) (fill! s #\b 1) s)) "abb")
(check 'fill!-let (lambda () (let ((e (let ((a 1) (b 2)) (curlet)))) (list (fill! e 3) (e 'a) (e 'b)))) '(3 3 3))
(define (a-function) 0) ; no parameters: its funclet holds no slots whether or not calls reuse it
(check 'fill!-refused-lets
       (lambda () (map (lambda (e) (error-message (lambda () (fill! e 0)))) (list (rootlet) *zv* (funclet a-function))))
       '((out-of-range "fill! first argument, (rootlet), is out of range (can't fill! rootlet)")
         (out-of-range "fill! first argument, *zv*, is out of range (can't fill! *zv*)")
         (out-of-range "fill! first argument, (inlet), is out of range (can't fill! a funclet)")))
(check 'fill!-features (lambda () (error-message (lambda () (fill! *features* 0))))
       '(out-of-range "can't fill! *features*"))
(check 'fill!-immutable (lambda () (error-message (lambda () (fill! (immutable! (list 1)) 0))))
       '(immutable-error "can't fill! (1) (it is immutable)"))
(check 'fill!-non-sequence (lambda () (error-message (lambda () (fill! 1 2))))
       '(wrong-type-arg "fill! first argument, 1, is an integer but should be a sequence"))

;; ---- append ----
(check 'append-counts (lambda () (list (append) (append 5) (append "x"))) '(() 5 "x"))
(check 'append-lists (lambda () (list (append '(1) '(2) '(3 4) ()) (append () ()) (append '(1) 2))) '((1 2 3 4) () (1 . 2)))
(check 'append-shares-last (lambda () (let ((b (list 2))) (eq? (cdr (append (list 1) b)) b))) #t)
(check 'append-strings (lambda () (append "a" "b" "c")) "abc")
(check 'append-lets
       (lambda () (let ((e (append (let ((a 1)) (curlet)) (let ((b 2) (a 3)) (curlet))))) (list (e 'a) (e 'b) (eq? (outlet e) (rootlet)))))
       '(3 2 #t))
(check 'append-improper-first (lambda () (error-message (lambda () (append '(1 . 2) '(3)))))
       '(wrong-type-arg "append first argument, (1 . 2), is a pair but should be a proper list"))
(check 'append-circular-first (lambda () (error-type (lambda () (append (circular-list 1 2) '(3))))) 'wrong-type-arg)
(check 'append-non-sequence (lambda () (error-message (lambda () (append 1 '(2)))))
       '(wrong-type-arg "append first argument, 1, is an integer but should be a sequence"))
;; a piece that cannot go into a typed result: the error shows the result's
;; unwritten elements as zeros, never as whatever the memory held
(check 'append-typed-mismatch
       (lambda () (error-message (lambda () (append (int-vector 1 2) (float-vector 1.5 2.5)))))
       '(wrong-type-arg "can't append #r(1.5 2.5) to #i(0 0)"))

;; ---- object->let ----
(define (keys e) (map car e))
(check 'describe-atoms
       (lambda () (map (lambda (x) (let ((e (object->let x))) (list (e 'value) (e 'type))))
                       (list 1 1/2 1.5 #\a #t () #<eof>)))
       (list '(1 integer?) '(1/2 rational?) '(1.5 real?) '(#\a char?) '(#t boolean?) '(() null?) (list #<eof> 'eof-object?)))
(check 'describe-integer-keys (lambda () (length (object->let 1))) 2)
(check 'describe-string
       (lambda () (let ((e (object->let (string #\a #\b #\c))) (c (object->let (immutable! "abc"))))
                    (list (e 'size) (e 'mutable?) (c 'mutable?))))
       '(3 #t #f))
(check 'describe-pairs (lambda () (map (lambda (x) ((object->let x) 'size)) (list '(1 2) '(1 2 . 3)))) '(2 -2))
(check 'describe-keyword (lambda () (let ((e (object->let :key))) (list (length e) (e 'type)))) '(2 keyword?))
(check 'describe-unbound-symbol
       (lambda () (let ((e (object->let 'not-bound-anywhere)))
                    (list (e 'type) (e 'current-value) (e 'setter) (e 'mutable?) (defined? '+documentation+ e))))
       (list 'symbol? #<undefined> #f #t #f))
(check 'describe-syntax (lambda () (string? ((object->let if) 'documentation))) #t)
(check 'describe-rootlet (lambda () (let ((e (object->let (rootlet)))) (list (e 'outlet) (e 'alias) (e 'open)))) '(() rootlet #f))
(check 'describe-funclet (lambda () ((object->let (funclet a-function)) 'function)) 'a-function)
(check 'describe-closure
       (lambda () (let ((e (object->let (lambda (x . y) (+ x 1) x))))
                    (list (e 'type) (e 'arity) (e 'source))))
       '(procedure? (1 . 536870912) (lambda (x . y) (+ x 1) x)))
(check 'describe-c-function
       (lambda () (let ((e (object->let car))) (list (e 'type) (e 'arity) (e '+signature+) (string? (e '+documentation+)))))
       '(procedure? (1 . 1) (#t pair?) #t))
(check 'describe-string-port
       (lambda ()
         (let ((p (open-output-string)) (q (open-output-string)))
           (display "abcdefghijklmnopqr" p)
           (display "abcde" q)
           (let ((e (object->let p)))
             (list (e 'port-type) (e 'closed) (>= (e 'size) 18) (e 'position) (e 'data) ((object->let q) 'data)))))
       '(string #f #t 18 "abcdefghijklmnop" "abcde"))
(check 'describe-iterator-let
       (lambda () (let ((i (make-iterator (list 1 2 3)))) (i) (let ((e (object->let i))) (e 'position))))
       '(2 3))

(finish)
