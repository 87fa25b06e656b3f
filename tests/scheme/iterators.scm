;; make-iterator, iterate, iterator?, iterator-sequence and iterator-at-end?
;; over lists (proper, dotted, circular), strings, lets, the rootlet, *zv*
;; and closures with a +iterator+ local; carriers; applying an iterator; the
;; error paths.

(load "lib/check.scm")

(define (circular-list . items)
  (set-cdr! (list-tail items (- (length items) 1)) items)
  items)

;; every value an iterator hands out, up to n steps
(define (steps it n)
  (let loop ((k 0) (acc ()))
    (if (= k n) (reverse acc) (loop (+ k 1) (cons (it) acc)))))

;; ---- lists and strings ----
(check 'empty (lambda () (let ((i (make-iterator ()))) (list (iterator-at-end? i) (iterate i) (iterator-at-end? i))))
       (list #t #<eof> #t))
(check 'proper-list (lambda () (steps (make-iterator (list 1 2 3)) 5)) (list 1 2 3 #<eof> #<eof>))
(check 'dotted-list (lambda () (steps (make-iterator '(1 2 . 3)) 3)) (list 1 2 #<eof>))
(check 'circular-3 (lambda () (steps (make-iterator (circular-list 1 2 3)) 6)) (list 1 2 3 1 #<eof> #<eof>))
(check 'circular-1 (lambda () (steps (make-iterator (circular-list 'a)) 3)) (list 'a #<eof> #<eof>))
(check 'string (lambda () (steps (make-iterator "ab") 3)) (list #\a #\b #<eof>))
(check 'empty-string-at-end
       (lambda () (let ((i (make-iterator ""))) (list (iterator-at-end? i) (i) (iterator-at-end? i))))
       (list #f #<eof> #t))
(check 'eof-element-kept (lambda () (let ((i (make-iterator (list #<eof> 1)))) (list (i) (iterator-at-end? i) (i))))
       (list #<eof> #f 1))
(check 'predicate (lambda () (list (iterator? (make-iterator "a")) (iterator? "a") (iterator? car))) '(#t #f #f))
(check 'sequence (lambda () (let ((s (list 1 2))) (eq? (iterator-sequence (make-iterator s)) s))) #t)
(check 'iterate-and-apply (lambda () (let ((i (make-iterator (list 1 2)))) (list (iterate i) (i)))) '(1 2))

;; ---- lets ----
(check 'let (lambda () (steps (make-iterator (let ((a 1) (b 2)) (curlet))) 3)) (list '(a . 1) '(b . 2) #<eof>))
(check 'let-carrier
       (lambda ()
         (let* ((p (cons #f #f)) (i (make-iterator (let ((a 1) (b 2)) (curlet)) p)) (x (i)) (y (copy x)) (z (i)))
           (list (eq? x p) (eq? z p) y z (i))))
       (list #t #t '(a . 1) '(b . 2) #<eof>))
(check 'let-no-carrier-fresh-pairs
       (lambda () (let* ((i (make-iterator (let ((a 1)) (curlet))))) (eq? (i) (i))))
       #f)
(check 'rootlet-ignores-carrier
       (lambda ()
         (let* ((p (cons 1 2)) (i (make-iterator (rootlet) p)) (x (i)))
           (list (eq? x p) (symbol? (car x)) (eq? (cdr x) (symbol->value (car x))))))
       '(#f #t #t))
(check 'rootlet-ends
       (lambda () (let ((i (make-iterator (rootlet)))) (let loop () (if (eof-object? (i)) (iterator-at-end? i) (loop)))))
       #t)
(check 'zv-let (lambda () (let ((x ((make-iterator *zv*)))) (and (pair? x) (symbol? (car x))))) #t)

;; ---- closures ----
(define (counter-to n)
  (let ((+iterator+ #t) (k 0))
    (lambda () (set! k (+ k 1)) (if (> k n) #<eof> k))))
(check 'closure (lambda () (let ((i (make-iterator (counter-to 2)))) (list (i) (i) (i) (iterator-at-end? i) (i))))
       (list 1 2 #<eof> #t #<eof>))
(check 'closure-without-local (lambda () (error-message (lambda () (make-iterator (lambda () 1)))))
       '(wrong-type-arg "make-iterator argument, #<lambda ()>, is a function but should be a function or macro with a '+iterator+ local that is not #f"))
(check 'closure-local-false
       (lambda () (error-type (lambda () (make-iterator (let ((+iterator+ #f)) (lambda () 1))))))
       'wrong-type-arg)
(check 'not-a-thunk (lambda () (error-message (lambda () (make-iterator (lambda (x) x)))))
       '(wrong-type-arg "make-iterator first argument, #<lambda (x)>, is a function but should be a thunk"))

;; ---- errors ----
(check 'not-a-sequence (lambda () (error-message (lambda () (make-iterator 3))))
       '(wrong-type-arg "make-iterator argument, 3, is an integer but should be a sequence"))
(check 'not-a-sequence-list
       (lambda () (map (lambda (x) (error-type (lambda () (make-iterator x)))) (list #\a 'a 1.5 car #t (make-iterator ()))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg))
(check 'carrier-not-pair (lambda () (error-message (lambda () (make-iterator "ab" 3))))
       '(wrong-type-arg "make-iterator argument, 3, is an integer but should be a pair"))
(check 'sequence-reported-first (lambda () (error-text (lambda () (make-iterator 3 4))))
       "make-iterator argument, 3, is an integer but should be a sequence")
(check 'carrier-immutable (lambda () (error-message (lambda () (make-iterator (list 1) (immutable! (cons 1 2))))))
       '(immutable-error "can't make-iterator (1 . 2) (it is immutable)"))
(check 'apply-with-argument (lambda () (error-message (lambda () ((make-iterator (list 1)) 1))))
       '(wrong-number-of-args "iterator takes no arguments: (#<iterator: pair> 1)"))
(check 'non-iterators
       (lambda () (map (lambda (f) (error-text (lambda () (f 1)))) (list iterate iterator-sequence iterator-at-end?)))
       '("iterate argument, 1, is an integer but should be an iterator"
         "iterator-sequence argument, 1, is an integer but should be an iterator"
         "iterator-at-end? argument, 1, is an integer but should be an iterator"))

;; ---- descriptions ----
(check 'object->let-list-iterator
       (lambda () (let ((i (make-iterator (list 1 2 3)))) (i)
                    (let ((e (object->let i))) (list (e 'position) (e 'size) (e 'at-end) (e 'type)))))
       '((2 3) 3 #f iterator?))
(check 'object->let-string-iterator
       (lambda () (let ((i (make-iterator "abc"))) (i) (i) (let ((e (object->let i))) (list (e 'position) (e 'size)))))
       '(2 3))

(finish)
