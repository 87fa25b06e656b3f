;; copy: one-argument duplicates; copies into lists, strings and lets with
;; start and end; :readable; the errors of the argument checks and of the
;; element transfer.

(load "lib/check.scm")

;; ---- one argument ----
(check 'copy-list
       (lambda () (let ((l (list 1 (list 2) 3))) (let ((c (copy l))) (list c (eq? c l) (eq? (cadr c) (cadr l))))))
       '((1 (2) 3) #f #t))
(check 'copy-dotted (lambda () (copy '(1 2 . 3))) '(1 2 . 3))
(check 'copy-string
       (lambda () (let ((s (make-string 3 #\a))) (let ((c (copy s))) (string-set! c 0 #\b) (list s c (eq? s c)))))
       '("aaa" "baa" #f))
(check 'copy-numbers (lambda () (list (copy 1) (copy 1.5) (copy 1/3) (copy 3000000000))) '(1 1.5 1/3 3000000000))
(check 'copy-atoms-are-themselves
       (lambda () (list (copy 'a) (copy #\a) (copy '()) (copy #t) (eq? (copy car) car))) '(a #\a () #t #t))
(check 'copy-let
       (lambda ()
         (let ((a 1) (b 2))
           (let ((c (copy (curlet))))
             (let-set! c 'a 10)
             (list a (let-ref c 'a) (let-ref c 'b)))))
       '(1 10 2))
(check 'copy-closure
       (lambda ()
         (let ((f (lambda (x) (+ x 1)))) (let ((g (copy f))) (list (g 1) (eq? f g)))))
       '(2 #f))

;; ---- into a destination ----
(check 'list-into-list (lambda () (copy (list 1 2 3) (list 0 0))) '(1 2))
(check 'list-into-longer-list (lambda () (copy (list 1 2) (list 0 0 0))) '(1 2 0))
(check 'list-start (lambda () (copy (list 1 2 3) (list 0 0) 1)) '(2 3))
(check 'list-start-end (lambda () (copy (list 1 2 3 4) (list 0 0 0) 1 3)) '(2 3 0))
(check 'list-into-itself (lambda () (let ((l (list 1 2 3))) (copy l l 1) l)) '(2 3 3))
(check 'list-into-string (lambda () (copy (list #\a #\b) (make-string 3 #\x))) "abx")
(check 'string-into-string (lambda () (copy "abc" (make-string 2 #\x))) "ab")
(check 'string-start-end (lambda () (copy "abcdef" (make-string 3 #\x) 2 4)) "cdx")
(check 'string-into-itself (lambda () (let ((s (string-copy "abc"))) (copy s s 1) s)) "bcc")
(check 'string-into-list (lambda () (copy "ab" (list 0 0 0))) '(#\a #\b 0))
(check 'list-into-let
       (lambda ()
         (let ((a 0))
           (let ((e (curlet)))
             (copy (list (cons 'a 1) (cons 'b 2)) e)
             (list a (let-ref e 'b)))))
       '(1 2))
(check 'let-into-list
       (lambda () (let ((a 1)) (copy (curlet) (list 0 0)))) '((a . 1) 0))
(check 'let-into-let
       (lambda ()
         (let ((a 1) (b 2))
           (let ((src (curlet)))
             (let ((c 3))
               (copy src (curlet))
               (list a b c)))))
       '(1 2 3))
(check 'empty-source (lambda () (list (copy '() (list 1)) (copy "" (make-string 1 #\a)) (copy (list 1) '())))
       '((1) "a" ()))
(check 'readable (lambda () (let ((l (list 1 (list 2 3)))) (let ((c (copy l :readable))) (list c (eq? (cadr l) (cadr c))))))
       '((1 (2 3)) #f))

;; ---- errors ----
(check 'copy-error-types
       (lambda ()
         (list (error-type (lambda () (copy 1 :readable)))
               (error-type (lambda () (copy '(1) :readable 0)))
               (error-type (lambda () (copy (list 1 2) 1)))
               (error-type (lambda () (copy 1 (list 1))))
               (error-type (lambda () (copy (list 1) 'a)))
               (error-type (lambda () (copy (list 1 2 3) (list 0) 4)))
               (error-type (lambda () (copy (list 1 2 3) (list 0) 2 1)))
               (error-type (lambda () (copy (list 1 2 3) (list 0) 'a)))
               (error-type (lambda () (copy (rootlet) (list 0))))
               (error-type (lambda () (copy (list (cons 'a 1)) (rootlet))))))
       '(out-of-range wrong-number-of-args wrong-type-arg wrong-type-arg wrong-type-arg out-of-range out-of-range
         wrong-type-arg wrong-type-arg wrong-type-arg))
(check 'copy-error-texts
       (lambda ()
         (list (error-text (lambda () (copy 1 :readable)))
               (error-text (lambda () (copy '(1) :readable 0)))
               (error-text (lambda () (copy 1 (list 1))))
               (error-text (lambda () (copy (list #\a 1) (make-string 2 #\x))))
               (error-text (lambda () (copy (list 1) (curlet))))
               (error-text (lambda () (copy (rootlet) (list 0))))
               (error-text (lambda () (copy (list 1 2 3) (list 0) 4)))))
       '("copy argument 2, :readable, only works if the source is a pair"
         "copy: start/end indices make no sense with :readable: ((1) :readable 0)"
         "can't copy 1 to (1)"
         "copy second element, 1, is an integer but should be a character"
         "copy: 1 is not (cons symbol value)"
         "copy first argument, (rootlet), is a let but should be a sequence other than the rootlet"
         "copy third argument, 4, is out of range (it is too large)"))
(check 'elements-stored-before-an-error-stay
       (lambda () (let ((s (make-string 3 #\x))) (error-type (lambda () (copy (list #\a 2 #\c) s))) s))
       "axx")

;; ---- between strings and the vector kinds ----
(check 'between-kinds
       (lambda ()
         (list (copy "abc" (make-int-vector 3))
               (copy "abc" (make-float-vector 3))
               (copy "abc" (make-vector 3))
               (copy "AB" (make-byte-vector 2))
               (copy (byte-vector 65 66) (make-string 2))
               (copy (byte-vector 65 66) (make-int-vector 2))
               (copy (byte-vector 65 66) (make-float-vector 2))
               (copy (int-vector 65 66 67) (make-string 2) 1)
               (copy (int-vector 1 2 3) (make-vector 2) 1)
               (copy (int-vector 1 2) (make-float-vector 2))
               (copy (float-vector 1 2) (make-vector 2))
               (copy (vector 1 1/2) (make-float-vector 2))
               (copy (vector 1 -2) (make-int-vector 2))
               (copy (vector 0 255) (make-byte-vector 2))
               (copy (vector #\a #\b) (make-string 2))))
       '(#i(97 98 99) #r(97.0 98.0 99.0) #(#\a #\b #\c) #u(65 66) "AB" #i(65 66) #r(65.0 66.0) "BC" #(2 3)
         #r(1.0 2.0) #(1.0 2.0) #r(1.0 0.5) #i(1 -2) #u(0 255) "ab"))
;; an element the destination cannot hold is named by its position in the source
(check 'between-kinds-errors
       (lambda ()
         (map (lambda (thunk) (error-text thunk))
              (list (lambda () (copy (vector 1 256) (make-byte-vector 2)))
                    (lambda () (copy (vector 1 1.5) (make-byte-vector 2)))
                    (lambda () (copy (int-vector 1 256) (make-byte-vector 2)))
                    (lambda () (copy (int-vector 1 2 -1) (make-string 2) 1))
                    (lambda () (copy (vector 1 1.5) (make-int-vector 2)))
                    (lambda () (copy (vector 1 #\a) (make-string 2)))
                    (lambda () (copy (vector 1 'a) (make-float-vector 2)))
                    (lambda () (copy (float-vector 1.0) (make-string 1)))
                    (lambda () (copy (list 1 2.5) (make-int-vector 2))))))
       '("copy second element, 256, is an integer but should be an unsigned byte"
         "copy second element, 1.5, is a real but should be an unsigned byte"
         "copy second element, 256, is an integer but should be an unsigned byte"
         "copy third element, -1, is an integer but should be an unsigned byte"
         "copy second element, 1.5, is a real but should be an integer"
         "copy first element, 1, is an integer but should be a character"
         "copy argument, a, is a symbol but should be a real number"
         "copy: 1.0 is not a character"
         "int-vector-set! third argument, 2.5, is a real but should be an integer"))
(check 'between-kinds-stored-before-an-error-stay
       (lambda ()
         (let ((b (make-byte-vector 3 7)) (i (make-int-vector 3 7)))
           (error-type (lambda () (copy (vector 1 2 300) b)))
           (error-type (lambda () (copy (vector 1 'x 3) i)))
           (list b i)))
       '(#u(1 2 7) #i(1 7 7)))

;; ---- hash tables as sources and destinations ----
(define (table-a) (let ((h (make-hash-table))) (set! (h 'a) 1) h))
(check 'hash-table-sources
       (lambda ()
         (list (copy (table-a) (make-vector 1 #f))
               (let ((e (inlet))) (copy (table-a) e) (let-ref e 'a))
               (copy (table-a) (list 0 0))
               (let ((h (make-hash-table))) (copy (table-a) h) (h 'a))
               (let ((h (table-a))) (eq? h (copy h h 5 2)))))
       '(#((a . 1)) 1 ((a . 1) 0) 1 #t))
(check 'hash-table-destinations
       (lambda ()
         (list (let ((h (make-hash-table))) (copy (inlet 'a 1) h) (h 'a))
               (let ((h (table-a))) (copy '((a . #f) (b . 2)) h) (list (h 'a) (h 'b)))
               (let ((e (inlet 'a 0))) (copy '((a . 1) (b . 2)) e) (list (let-ref e 'a) (let-ref e 'b)))))
       '(1 (#f 2) (1 2)))
(check 'hash-table-copy-errors
       (lambda ()
         (list (error-text (lambda () (let ((h (make-hash-table))) (set! (h :a) 1) (copy h (inlet)))))
               (error-text (lambda () (let ((h (make-hash-table))) (set! (h 1) 1) (copy h (inlet)))))
               (error-text (lambda () (copy (list 1 2) (make-hash-table))))))
       '("copy into (inlet): :a is a constant"
         "copy first element, 1, is an integer but should be a symbol"
         "copy: 1 is not (cons key value)"))

(finish)
