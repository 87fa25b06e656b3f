;; list-ref, list-set! and list-tail with their index and list errors;
;; assq, assv, assoc, memq, memv and member on proper, dotted and circular
;; lists, with C equality procedures, and their error paths.

(load "lib/check.scm")

(define (circular-list . items)
  (set-cdr! (list-tail items (- (length items) 1)) items)
  items)

;; ---- list-ref ----
(check 'list-ref (lambda () (list (list-ref '(a b c) 0) (list-ref '(a b c) 2))) '(a c))
(check 'list-ref-nested (lambda () (list-ref '((1 2) 3) 0 1)) 2)
(check 'list-ref-nested-3 (lambda () (list-ref '(((a b) (c d))) 0 1 0)) 'c)
(check 'list-ref-string (lambda () (list-ref '(("abc")) 0 0 1)) #\b)
(check 'list-ref-string-two-indices (lambda () (error-of (lambda () (list-ref '("abc") 0 1 2))))
       'wrong-number-of-args)
(check 'list-ref-too-large
       (lambda () (list (error-of (lambda () (list-ref '(a b c) 3))) (error-of (lambda () (list-ref '(a b c) 4)))))
       '(out-of-range out-of-range))
(check 'list-ref-too-large-text (lambda () (error-text (lambda () (list-ref '(a b c) 3))))
       "list-ref second argument, 3, is out of range (it is too large)")
(check 'list-ref-negative-text (lambda () (error-text (lambda () (list-ref '(a) -1))))
       "list-ref second argument, -1, is out of range (it is negative)")
(check 'list-ref-dotted-text (lambda () (error-text (lambda () (list-ref '(a b . c) 2))))
       "list-ref first argument, (a b . c), is a pair but should be a proper list")
(check 'list-ref-index-type (lambda () (error-of (lambda () (list-ref '(a) 'x)))) 'wrong-type-arg)
(check 'list-ref-not-pair (lambda () (list (error-of (lambda () (list-ref '() 0))) (error-of (lambda () (list-ref 5 0)))))
       '(wrong-type-arg wrong-type-arg))
(check 'list-ref-cant-take (lambda () (error-of (lambda () (list-ref '(5) 0 1)))) 'syntax-error)
(check 'list-ref-cant-take-text (lambda () (error-text (lambda () (list-ref '((1 2)) 0 1 0))))
       "((1 2) 1 0) becomes (2 0), but 2 can't take arguments")
(check 'list-ref-circular (lambda () (list-ref (circular-list 1 2 3) 7)) 2)

;; ---- list-set! ----
(check 'list-set! (lambda () (let ((l (list 1 2 3))) (list (list-set! l 1 'x) l))) '(x (1 x 3)))
(check 'list-set!-nested
       (lambda () (let ((l (list (list 'a 'b) 'c))) (list (list-set! l 0 1 'x) l)))
       '(x ((a x) c)))
(check 'list-set!-too-many
       (lambda () (let ((l (list 1 2))) (list (error-of (lambda () (list-set! l 0 0 'x))) l)))
       '(wrong-number-of-args (1 2)))
(check 'list-set!-too-many-text
       (lambda () (let ((l (list 1 2))) (error-text (lambda () (list-set! l 0 0 'x)))))
       "too many arguments for list-set!: (0 0 x)")
(check 'list-set!-nested-index-type
       (lambda () (let ((l (list (list 'a 'b)))) (list (error-text (lambda () (list-set! l 0 'a 'x))) l)))
       '("list-set! third argument, a, is a symbol but should be an integer" ((a b))))
(check 'list-set!-immutable
       (lambda () (let ((p (immutable! (list 1 2)))) (list (error-of (lambda () (list-set! p 0 9))) p)))
       '(immutable-error (1 2)))
(check 'list-set!-errors
       (lambda ()
         (let ((l (list 1 2)))
           (list (error-of (lambda () (list-set! l 2 'x)))
                 (error-of (lambda () (list-set! l -1 'x)))
                 (error-of (lambda () (list-set! (cons 1 2) 1 'x)))
                 (error-of (lambda () (list-set! '() 0 'x)))
                 l)))
       '(out-of-range out-of-range wrong-type-arg wrong-type-arg (1 2)))

;; ---- list-tail ----
(check 'list-tail
       (lambda () (list (list-tail '(1 2) 0) (list-tail '(1 2) 1) (list-tail '(1 2) 2) (list-tail '() 0)
                        (list-tail '(1 . 2) 1)))
       '((1 2) (2) () () 2))
(check 'list-tail-errors
       (lambda () (list (error-of (lambda () (list-tail '(1 2) 3))) (error-of (lambda () (list-tail '(1 2) -1)))
                        (error-of (lambda () (list-tail 5 0))) (error-of (lambda () (list-tail (quote (1)) 1.5)))))
       '(out-of-range out-of-range wrong-type-arg wrong-type-arg))
(check 'list-tail-not-list-text (lambda () (error-text (lambda () (list-tail 5 0))))
       "list-tail first argument, 5, is an integer but should be a list")
(check 'list-tail-circular (lambda () (car (list-tail (circular-list 1 2 3) 5))) 3)

;; ---- assq, assv, assoc ----
(define alist (list (cons 'a 1) (cons 'b 2) (cons 2.0 'f) (cons "s" 'str)))
(check 'assq (lambda () (list (assq 'b alist) (eq? (assq 'b alist) (cadr alist)) (assq 'c alist) (assq 'c '())))
       '((b . 2) #t #f #f))
(check 'assq-skips-non-pairs (lambda () (assq 'b '(1 (b . 2)))) '(b . 2))
(check 'assq-dotted (lambda () (assq 'z '((a . 1) . 5))) #f)
(check 'assq-not-list (lambda () (error-text (lambda () (assq 'a 5))))
       "assq second argument, 5, is an integer but should be an association list")
(check 'assv (lambda () (list (assv 2.0 '((1 . a) (2.0 . b))) (assv 2 '((2.0 . b))) (assv 3 '((1 . a) (3 . c)))))
       '((2.0 . b) #f (3 . c)))
(check 'assv-error (lambda () (error-of (lambda () (assv 1 'x)))) 'wrong-type-arg)
(check 'assoc
       (lambda () (list (assoc "s" alist) (assoc (list 1) '(((1) . one))) (assoc 2.0 alist) (assoc 'q alist)))
       '(("s" . str) ((1) . one) (2.0 . f) #f))
(check 'assoc-other-string
       (lambda () (let ((e (cons (string #\x #\y) 1))) (eq? (assoc (string #\x #\y) (list e)) e)))
       #t)
(check 'assoc-first-not-pair (lambda () (error-text (lambda () (assoc 'b '(1 (b . 2))))))
       "assoc second argument, (1 (b . 2)), is a pair but should be an association list")
(check 'assoc-later-not-pair (lambda () (assoc 'b '((a . 0) 1 (b . 2)))) '(b . 2))
(check 'assoc-not-list (lambda () (error-of (lambda () (assoc 'a 5)))) 'wrong-type-arg)
(check 'assoc-c-func (lambda () (list (assoc 2 '((1 . a) (3 . b)) <) (assoc 2 '((1 . a)) >) (assoc 'a '() eq?)))
       '((3 . b) (1 . a) #f))
(check 'assoc-eq-eqv (lambda () (list (assoc 'b alist eq?) (assoc 2.0 alist eqv?) (assoc 2 alist eqv?)))
       '((b . 2) (2.0 . f) #f))
(check 'assoc-c-func-non-pair (lambda () (error-of (lambda () (assoc 2 '((1 . a) 5) <)))) 'wrong-type-arg)
(check 'assoc-func-arity (lambda () (error-text (lambda () (assoc 2 '((1 . a)) (lambda (x) #t)))))
       "assoc third argument, #<lambda (x)>, is a function but should be a procedure that can take two arguments")
(check 'assoc-func-type
       (lambda () (list (error-of (lambda () (assoc 2 '((1 . a)) 5))) (error-of (lambda () (assoc 1 '() 5)))))
       '(wrong-type-arg wrong-type-arg))
(define circ-alist (circular-list '(a . 1) '(b . 2) '(c . 3)))
(check 'alist-circular
       (lambda () (list (assq 'c circ-alist) (assq 'z circ-alist) (assv 'c circ-alist) (assv 1.5 circ-alist)
                        (assoc "z" circ-alist) (assoc '(z) circ-alist) (assoc 'b circ-alist)
                        (assoc 'c circ-alist eq?) (assoc 'z circ-alist eq?)
                        (assoc 2 (circular-list '(1 . a) '(3 . b)) >) (assoc 5 (circular-list '(1 . a)) <)))
       '((c . 3) #f (c . 3) #f #f #f (b . 2) (c . 3) #f (1 . a) #f))

;; ---- memq, memv, member ----
(define lst (list 'a 2 2.5 "str" (list 1) #\c))
(check 'memq (lambda () (list (memq 'a lst) (eq? (memq #\c lst) (list-tail lst 5)) (memq 'z lst) (memq 'a '())))
       (list lst #t #f #f))
(check 'memq-dotted (lambda () (memq 'z '(a b . c))) #f)
(check 'memq-not-list (lambda () (error-text (lambda () (memq 'a 5))))
       "memq second argument, 5, is an integer but should be a list")
(check 'memv (lambda () (list (memv 2.5 lst) (memv 2 '(1 2.0 2 3)) (memv 2.0 '(2)) (memv +nan.0 '(+nan.0)) (memv 0.0 '(-0.0))))
       '((2.5 "str" (1) #\c) (2 3) #f #f (-0.0)))
(check 'memv-error (lambda () (error-of (lambda () (memv 1 'x)))) 'wrong-type-arg)
(check 'member (lambda () (list (member "str" lst) (member (list 1) lst) (member 2 lst) (member 'q lst) (member 1 '())))
       '(("str" (1) #\c) ((1) #\c) (2 2.5 "str" (1) #\c) #f #f))
(check 'member-error (lambda () (error-of (lambda () (member 1 'x)))) 'wrong-type-arg)
(check 'member-c-func
       (lambda () (list (member 2 '(1 2 3) <) (member 2 '(1 2 3) >) (member 'b '(a b) eq?) (member 2.0 '(2 2.0) eqv?)
                        (member "a" '("b" "A") string-ci=?)))
       '((3) (1 2 3) (b) (2.0) ("A")))
(check 'member-func-errors
       (lambda () (list (error-of (lambda () (member 1 '(1) 5))) (error-of (lambda () (member 1 '() 5)))
                        (error-of (lambda () (member 1 '(1) (lambda (x) #t))))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))
(define circ (circular-list 1 'b "c" 4.5))
(check 'member-circular
       (lambda () (list (memq 'b circ) (memq 'z circ) (memv 4.5 circ) (memv 9 circ) (memv '(x) circ)
                        (member "c" circ) (member "zz" circ) (member '(q) circ) (eq? (member 'b circ eq?) (cdr circ))
                        (car (member 4.5 circ)) (member 7 (circular-list 1 2 3) <)
                        (member 1 (circular-list 3 2) =)))
       (list (list-tail circ 1) #f (list-tail circ 3) #f #f (list-tail circ 2) #f #f #t 4.5 #f #f))

(finish)
