;; map and for-each over lists of different lengths and strings, with
;; closures, C functions and applicable objects; multiple values in map;
;; their argument errors and circular lists; member and assoc with a Scheme
;; equality procedure.

(load "lib/check.scm")

(define (rev l)
  (let loop ((l l) (r '()))
    (if (null? l) r (loop (cdr l) (cons (car l) r)))))

(define (circular-list . items)
  (set-cdr! (list-tail items (- (length items) 1)) items)
  items)

;; what a for-each call applied its procedure to, in order, each argument
;; list passed through f
(define (applied-to f . seqs)
  (let ((seen '()))
    (apply for-each (lambda args (set! seen (cons (f args) seen))) seqs)
    (rev seen)))

;; ---- several sequences stop at the shortest ----
(check 'map-lists (lambda () (map + '(1 2 3) '(10 20))) '(11 22))
(check 'map-three (lambda () (map list '(1 2) '(a b c) '(x))) '((1 a x)))
(check 'map-closure-2 (lambda () (map (lambda (x y) (+ x y)) '(1 2 3) '(10 20))) '(11 22))
(check 'for-each-list-string (lambda () (applied-to (lambda (a) a) '(1 2) "abc")) '((1 #\a) (2 #\b)))
(check 'for-each-order (lambda () (applied-to car '(1 2 3))) '(1 2 3))
(check 'map-dotted (lambda () (map (lambda (x) x) '(1 2 . 3))) '(1 2))

;; ---- strings ----
(check 'map-string-c (lambda () (map char-upcase "abc")) '(#\A #\B #\C))
(check 'map-string-closure (lambda () (map (lambda (c) (char->integer c)) "ab")) '(97 98))
(check 'map-two-strings (lambda () (map (lambda (a b) (string a b)) "ab" "xyz")) '("ax" "by"))
(check 'for-each-string (lambda () (let ((n 0)) (for-each (lambda (c) (set! n (+ n 1))) "hello") n)) 5)

;; ---- closures: one-form and multi-form bodies, rest and optional parameters ----
(check 'map-closure (lambda () (map (lambda (x) (* x 2)) '(1 2 3))) '(2 4 6))
(check 'map-closure-body (lambda () (map (lambda (x) (define y (* x x)) (+ y 1)) '(1 2 3))) '(2 5 10))
(check 'for-each-one-form (lambda () (let ((s 0)) (for-each (lambda (x) (set! s (+ s x))) '(1 2 3)) s)) 6)
(check 'for-each-body (lambda () (let ((s '())) (for-each (lambda (x) (define y x) (set! s (cons y s))) '(1 2)) s))
       '(2 1))
(check 'for-each-lambda* (lambda () (let ((r 0)) (for-each (lambda* ((x 1)) (set! r (+ r x))) '(1 2)) r)) 3)
(check 'map-rest (lambda () (map (lambda args args) '(1 2) '(3 4))) '((1 3) (2 4)))
(check 'map-captured-lets (lambda () (map (lambda (f) (f)) (map (lambda (x) (lambda () x)) '(1 2 3)))) '(1 2 3))
(check 'for-each-define-not-kept
       (lambda ()
         (let ((seen '()))
           (for-each (lambda (x) (if (= x 1) (define y 10)) (set! seen (cons (defined? 'y) seen))) '(1 2))
           (rev seen)))
       '(#t #f))
(check 'map-nested (lambda () (map (lambda (l) (map (lambda (x) (+ x 1)) l)) '((1 2) (3)))) '((2 3) (4)))

;; ---- C functions, safe and not, and applicable objects ----
(check 'map-car (lambda () (map car '((1) (2)))) '(1 2))
(check 'for-each-write
       (lambda () (let ((p (open-output-string))) (for-each write '(1 "a") (list p p)) (get-output-string p)))
       "1\"a\"")
(check 'map-unsafe-c (lambda () (map apply (list + *) '((1 2) (3 4)))) '(3 12))
(check 'map-values (lambda () (map values '(1 2))) '(1 2))
;; (map values seq) lists the sequence in one step: a hash table's entries
;; in the reverse of the order an iterator visits them, and an iterator's
;; rest, with a warning once a very long list is made at safety 1
(check 'map-values-sequences
       (lambda ()
         (let* ((h (hash-table 'a 1 'b 2 'c 3))
                (visited (let ((it (make-iterator h))) (list (it) (it) (it))))
                (it (make-iterator '(1 2 3))))
           (it)
           (list (equal? (map values h) (reverse visited)) (map values it) (iterator-at-end? it)
                 (map values #u(1 255)) (map values "") (map values (inlet 'a 1)))))
       '(#t (2 3) #t (1 255) () ((a . 1))))
(check 'map-values-long-iterator
       (lambda ()
         (let ((p (open-output-string)) (old (current-error-port)))
           (set-current-error-port p)
           (let ((n (let-temporarily (((*zv* 'safety) 1)) (length (map values (make-iterator (make-list 20001 1)))))))
             (set-current-error-port old)
             (list n (get-output-string p)))))
       '(20001 "iterator is creating a very long list!\n"))
(check 'map-list-as-procedure (lambda () (map '(a b c) '(0 2))) '(a c))
(check 'map-string-as-procedure (lambda () (map "abc" '(2 0))) '(#\c #\a))
(check 'for-each-eval (lambda () (let ((r '())) (for-each (lambda (f) (set! r (cons (eval f) r))) '((+ 1 2) 4)) r))
       '(4 3))

;; ---- multiple values and (values) in map ----
(check 'map-values-2 (lambda () (map (lambda (x y) (values x y)) '(1 2) '(a b))) '(1 a 2 b))
(check 'map-values-1 (lambda () (map (lambda (x) (values x x)) '(1 2))) '(1 1 2 2))
(check 'map-no-values (lambda () (map (lambda (x) (values)) '(1 2 3))) '())
(check 'map-some-values (lambda () (map (lambda (x) (if (odd? x) (values) x)) '(1 2 3 4))) '(2 4))
(check 'map-values-body (lambda () (map (lambda (x) (set! x (+ x 1)) (values x (- x))) '(1 2))) '(2 -2 3 -3))

;; ---- empty sequences ----
(check 'empty
       (lambda ()
         (let ((called #f))
           (list (map (lambda (x) (set! called #t)) '())
                 (for-each (lambda (x) (set! called #t)) "")
                 (map cons '() '(1))
                 called)))
       (list '() (if #f #f) '() #f))

;; ---- errors ----
(check 'map-not-procedure (lambda () (error-text (lambda () (map 5 '(1)))))
       "map first argument, 5, is an integer but should be a procedure or something applicable")
(check 'for-each-arity (lambda () (error-text (lambda () (for-each (lambda (x y) x) '(5)))))
       "for-each #<lambda (x y)>: 1 argument?")
(check 'map-not-sequence (lambda () (error-text (lambda () (map (lambda (x y) x) 5))))
       "map second argument, 5, is an integer but should be a sequence")
(check 'errors
       (lambda ()
         (map error-type
              (list (lambda () (for-each 5 '(1)))
                    (lambda () (for-each (lambda (x y) x) 5))
                    (lambda () (for-each cons () 5))
                    (lambda () (map cons () 5))
                    (lambda () (map (lambda (x y) x) '(1)))
                    (lambda () (map car '(1) '(2)))
                    (lambda () (map car '(1 2)))
                    (lambda () (for-each (lambda (x) (car x)) '(1))))))
       '(wrong-type-arg wrong-number-of-args wrong-type-arg wrong-type-arg wrong-number-of-args
         wrong-number-of-args wrong-type-arg wrong-type-arg))

;; ---- circular lists are refused before anything is applied ----
(check 'circular
       (lambda ()
         (let ((c (circular-list 1 2 3))
               (calls 0))
           (define (count . args) (set! calls (+ calls 1)) 0)
           (list (error-type (lambda () (map (lambda (x) (count x)) c)))
                 (error-type (lambda () (for-each (lambda (x) (count x)) c)))
                 (error-type (lambda () (for-each (lambda (x) (count x) (count x)) c)))
                 (error-type (lambda () (map + c)))
                 (error-type (lambda () (for-each display c)))
                 (error-type (lambda () (map count '(1 2) c)))
                 (error-type (lambda () (for-each count (circular-list 1) '(1 2))))
                 calls)))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg
         wrong-type-arg 0))
(check 'circular-text (lambda () (error-text (lambda () (map + '(1) (circular-list 1)))))
       "map third argument, #1=(1 . #1#), is a pair but should be a proper list")

;; ---- long runs, so that collections happen inside every loop ----
(define (iota-list n)
  (let loop ((i (- n 1)) (r '()))
    (if (< i 0) r (loop (- i 1) (cons i r)))))
(define big (iota-list 2000))
(define (sum l) (apply + l))

(check 'long-runs
       (lambda ()
         (let ((n 0))
           (for-each (lambda (x y) (set! n (+ n (car (list x y))))) big big)
           (list (sum (map (lambda (x) (car (list x (list x)))) big))
                 (sum (map (lambda (x y) (- (car (cons x y)) y)) big big))
                 (sum (map (lambda (x) (define l (list x x)) (values (car l) (cadr l))) big))
                 (length (map list big big))
                 (sum (map - big))
                 n
                 (car (member 1999 big (lambda (a b) (list a b) (= a b))))
                 (assoc 1999 (map (lambda (x) (cons x x)) big) (lambda (a b) (list a b) (= a b))))))
       (list 1999000 0 3998000 2000 -1999000 1999000 1999 '(1999 . 1999)))

;; ---- member and assoc with a Scheme procedure ----
(define global-two 0)
(define (same? a b) (= a b))
(define (tested-by proc)  ; proc that also records its arguments
  (let ((log '()))
    (list (lambda (a b) (set! log (cons (list a b) log)) (proc a b))
          (lambda () (rev log)))))

(check 'member-proc (lambda () (member 2 '(1 2 3) same?)) '(2 3))
(check 'assoc-proc (lambda () (assoc 2 '((1 . a) (2 . b)) same?)) '(2 . b))
(check 'member-order
       (lambda () (let ((t (tested-by <))) (list (member 2 '(1 5 3) (car t)) ((cadr t)))))
       '((5 3) ((2 1) (2 5))))
(check 'assoc-order
       (lambda () (let ((t (tested-by <))) (list (assoc 2 '((1 . a) (3 . b)) (car t)) ((cadr t)))))
       '((3 . b) ((2 1) (2 3))))
(check 'member-two-forms (lambda () (member 3 '(1 2 3 4) (lambda (a b) (display "") (= a b)))) '(3 4))
(check 'member-rest-args (lambda () (member 2 '(1 2 3) (lambda args (= (car args) (cadr args))))) '(2 3))
(check 'member-not-found (lambda () (list (member 9 '(1 2) same?) (member 9 '() same?) (assoc 9 '() same?)))
       '(#f #f #f))
(check 'member-dotted
       (lambda () (let ((t (tested-by same?))) (list (member 5 '(1 2 . 3) (car t)) ((cadr t)))))
       '(#f ((5 1) (5 2))))
(check 'assoc-not-alist (lambda () (error-text (lambda () (assoc 2 '((1 . a) 5) same?))))
       "assoc: second argument is not an alist: ((2 ((1 . a) 5) same?))")
(check 'member-errors
       (lambda ()
         (map error-type
              (list (lambda () (assoc 2 '(1 (2 . a)) same?))
                    (lambda () (member 2 '(1 2) (lambda (a) #t)))
                    (lambda () (member 2 '(1 2) (lambda (a b) (car a)))))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))
;; a cycle ends the search once every element has been tested: an element of
;; the cycle is found, an absent one gives #f
(check 'member-circular
       (lambda ()
         (let ((c (circular-list 1 2 3)))
           (list (car (member 3 c same?)) (member 9 c same?)
                 (cdr (assoc 'c (circular-list '(a . 1) '(b . 2) '(c . 3)) eq?))
                 (assoc 9 (circular-list '(1 . 1) '(2 . 2)) same?))))
       '(3 #f 3 #f))
(check 'assoc-circular-proc
       (lambda () (assoc 'c (circular-list '(a . 1) '(b . 2) '(c . 3)) (lambda (a b) (eq? a b))))
       '(c . 3))

;; ---- leaving and re-entering the loops ----
(check 'exits-out-of-loops
       (lambda ()
         (list (call-with-exit (lambda (k) (for-each (lambda (x) (if (= x 2) (k x))) '(1 2 3))))
               (call-with-exit (lambda (k) (map (lambda (x) (if (= x 2) (k x 'two) x)) '(1 2 3))))
               (let ((r '())) (for-each (lambda (x) (set! r (cons (call-with-exit (lambda (k) (k x))) r))) '(1 2)) r)
               (call-with-exit (lambda (k) (member 2 '(1 2 3) (lambda (a b) (if (= b 2) (k 'out) #f)))))
               (catch #t (lambda () (member 2 '(1 2 3) (lambda (a b) (error 'inside b)))) (lambda (type info) type))))
       '(2 2 two (2 1) out inside))
;; re-entering the last application: the results gathered before it stay as
;; they were, though the finished map reversed its own list
(define (map-reentered . vals)
  (let ((k #f) (n 0) (seen '()))
    (let ((r (map (lambda (x) (call/cc (lambda (c) (if (= x 3) (set! k c)) (values x x)))) '(1 2 3))))
      (set! seen (cons r seen))
      (set! n (+ n 1))
      (if (< n 3) (apply k n vals) seen))))
(check 'map-reentered (lambda () (map-reentered)) '((1 1 2 2 2) (1 1 2 2 1) (1 1 2 2 3 3)))
(check 'map-reentered-values (lambda () (map-reentered 'v)) '((1 1 2 2 2 v) (1 1 2 2 1 v) (1 1 2 2 3 3)))
;; re-entering a test of member resumes the search at the element tested then
(check 'member-reentered
       (lambda ()
         (let ((k #f) (n 0))
           (let ((r (member 2 '(1 2 3) (lambda (a b) (if (= b 2) (call/cc (lambda (c) (set! k c) #f)) #f)))))
             (set! n (+ n 1))
             (if (< n 3) (k (= n 2)) (list r n)))))
       '((2 3) 3))
(check 'member-assoc-lambda*
       (lambda ()
         (list (member 2 '(1 2 3) (lambda* (a (b 0)) (= a b))) (assoc 2 '((1 . a) (2 . b)) (lambda* (a b) (= a b)))
               (let-temporarily ((global-two 2)) (assoc global-two '((1 . a) (2 . b)) (lambda (a b) (= a b)))) global-two))
       '((2 3) (2 . b) (2 . b) 0))

(finish)
