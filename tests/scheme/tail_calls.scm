;; Functions whose only form calls the function itself in tail position,
;; through and, or, if, cond and when: each runs as a loop that rebinds the
;; parameters in place, and must give what a chain of real calls gives:
;; values, errors, output, overflow into reals, a name rebound between
;; calls, escapes through continuations, and a stack that does not grow.

(load "lib/check.scm")

;; ---- and / or ----

(check 'list-compare
       (lambda ()
         (define (f x y) (and (not (null? y)) (or (null? x) (f (cdr x) (cdr y)))))
         (list (f '(1 2) '(a b c)) (f '(1 2 3) '(a b)) (f '() '()) (error-text (lambda () (f 5 '(1 2))))))
       (list #t #f #f "cdr argument, 5, is an integer but should be a pair"))

(check 'or-gives-its-operand
       (lambda ()
         (define (g x) (or (memq x '(a b)) (and (symbol? x) (g 'a))))
         (list (g 'c) (g 'b) (g 1)))
       '((a b) (b) #f))

(check 'and-or-shapes
       (lambda ()
         (define (f1 x) (and (pair? x) (or (null? (cdr x)) (f1 (cdr x)))))
         (define (f2 x) (or (null? x) (eq? (car x) 'stop) (and (pair? x) (symbol? (car x)) (f2 (cdr x)))))
         (define (f3 x y n) (if (memq x y) #t (and (pair? y) (> n 0) (f3 x (cdr y) (- n 1)))))
         (define (f4 x y n) (or (memq x y) (and (pair? y) (> n 0) (f4 x (cdr y) (- n 1)))))
         (define (f5 x) (and (> x 0) (if (odd? x) x (f5 (- x 2)))))
         (list (f1 '(1 2 3)) (f1 '()) (f2 '(a b stop 1)) (f2 '(a 1)) (f3 'c '(a b c d) 10) (f3 'c '(a b c) 1)
               (f4 'c '(a b c d) 10) (f5 4) (f5 5) (f5 1000001)))
       '(#t #f #t #f #t #t (c d) #f 5 1000001))

;; the list-compare walk leaves at any value but a pair or (): the general
;; loop goes on from there and its cdr raises for the operand it meets
(check 'list-compare-walk-stops
       (lambda ()
         (define (f x y) (and (not (null? y)) (or (null? x) (f (cdr x) (cdr y)))))
         (define long (make-list 1000 'a))
         (list (f '(1 2) '(a b . 7)) (f long (cons 'b long)) (f (cons 'b long) long)
               (error-text (lambda () (f '(1 2 . 3) '(a b c)))) (error-text (lambda () (f '(1 2 3) '(a b . 7))))
               (error-text (lambda () (f '(1 . 2) '(a b . 7))))))
       (list #t #t #f "cdr argument, 3, is an integer but should be a pair"
             "cdr argument, 7, is an integer but should be a pair" "cdr argument, 2, is an integer but should be a pair"))

;; two (not X) operands give what not gives
(check 'and-of-nots
       (lambda ()
         (define (n x y z) (or (null? x) (and (not (pair? y)) (not (eq? z 'q)) (n (cdr x) y z))))
         (define (m x y z) (if (null? x) #t (and (not (pair? y)) (not (memq z '(q r))) (m (cdr x) y z))))
         (list (n '(1 2) 1 'a) (n '(1 2) '(1) 'a) (n '(1 2) 1 'q) (n '() 1 'q) (m '(1 2) 1 'a) (m '(1 2) 1 'r)
               (error-text (lambda () (n '(1 . 2) 1 'a)))))
       (list #t #f #f #t #t #f "cdr argument, 2, is an integer but should be a pair"))

;; ---- if and cond ----

(check 'countdown
       (lambda ()
         (define (f n) (if (< n 0) n (f (- n 1))))
         (list (f 3) (f 2.5) (f 1000000) (f -7)))
       '(-1 -0.5 -1 -7))

(check 'two-accumulators
       (lambda ()
         (define (f n acc) (if (< n 1) acc (f (- n 1) (+ acc n))))
         (list (f 10 0) (f 10.0 0.0) (f 10 0.0) (f 10 0) (f 1000000 0)))
       '(55 55.0 55.0 55 500000500000))

;; a step whose general value is exact stays exact; a step that needs a
;; ratio gives one
(check 'numeric-kinds-kept
       (lambda ()
         (define (f n acc) (if (< n 1) (list n acc) (f (floor (- n 1.5)) (+ acc n))))
         (define (g n acc) (if (< n 1) (list n acc) (g (- n 1) (/ acc 2))))
         (define (k n acc) (if (< n 1) (list n acc) (k (- n 1) (sqrt acc))))
         (list (f 10.0 0.0) (g 3 10) (k 2 16.0) (k 2 16)))
       '((0 30.0) (0 5/4) (0 2.0) (0 2)))

;; an integer step that overflows continues on the general path from the
;; iteration it was in: the same real as real calls, no step taken twice
(check 'overflow-becomes-real
       (lambda ()
         (define (f n acc) (if (< n 1) acc (f (- n 1) (+ acc n))))
         (define (g n k) (if (= k 0) n (g (+ n 2) (- k 1))))
         (define (h k n) (if (<= k 0) n (h (- k 1) (* n 3))))
         (list (f 10 9223372036854775800) (f 10 -9223372036854775800) (g 9223372036854775800 5) (h 50 1)))
       (list 9223372036854776000.0 -9223372036854775745 9223372036854776000.0 7.178979876918526e+23))

(check 'arguments-see-the-old-values
       (lambda ()
         (define (swap a b c) (if (> a 0) (swap (- a 1) c b) (list a b c)))
         (define (f x y) (if (= x 0) y (f (- x 1) (+ x y))))
         (define (g a b c) (if (= a 0) (list a b c) (g (- a 1) (+ b a) (* c a))))
         (define (m x y) (if (> x 0) (m (- x 1) (+ x y)) y))
         (list (swap 5 'x 'y) (swap 4 'x 'y) (f 100 0.5) (g 5 0 1) (m 4 0)))
       '((0 y x) (0 x y) 5050.5 (0 15 120) 10))

(check 'count-walk
       (lambda ()
         (define (f t u) (if (= u 0) (list t u) (f (cdr t) (- u 1))))
         (list (f '(1 2 3) 2) (f '(1 2) 0) (error-text (lambda () (f '(1 2) -1))) (error-text (lambda () (f '(1) 3)))))
       (list '((3) 0) '((1 2) 0) "cdr argument, (), is nil but should be a pair"
             "cdr argument, (), is nil but should be a pair"))

;; the countdown reads its variable and step from their slots; past 16
;; passes the loops compile, a pair of an integer and a real marks the body,
;; and later calls give the same values on the general loop
(check 'countdowns-compiled
       (lambda ()
         (define (f n acc) (if (< n 1) acc (f (- n 1) (+ acc n))))
         (define (g n acc) (if (< n 0.5) acc (g (- n 1.0) (+ acc n))))
         (define (h n k) (if (< k 0) (list n k) (h (- n 3) (- k 1))))
         (define (k n acc) (if (< n 2) (list n acc) (k (- n 1) (* acc 2))))
         (list (f 100 0) (f 100.0 0.0) (f 100 0.0) (f 100 0) (f 1000 9223372036854775000) (g 100.0 0.0) (g 100.5 0.0)
               (h -9223372036854775700 40) (k 70 1)))
       (list 5050 5050.0 5050.0 5050 9223372036854776000.0 5050.0 5100.5 (list -9223372036854776000.0 -1) (list 1 590295810358705700000.0)))

;; the both-lists walk gives its boolean results at once, leaves at any other
;; value, and keeps out of forms whose results are not constants
(check 'both-lists-walk
       (lambda ()
         (define (f x y) (if (null? y) #f (if (null? x) #t (f (cdr x) (cdr y)))))
         (define (g x y) (cond ((null? y) #t) ((null? x) #f) (else (g (cdr x) (cdr y)))))
         (define (h x y) (cond ((null? y) 'y-ends) ((null? x) x) (else (h (cdr x) (cdr y)))))
         (define long (make-list 1000 'a))
         (list (f long (cons 'b long)) (f long long) (g '(1) '(1 2)) (g '(1 2) '(1)) (h '(1) '(1 2)) (h '(1 2) '(1))
               (f '(1 2) '(a b . 7)) (error-text (lambda () (f '(1 2 . 3) '(a b c d))))
               (error-text (lambda () (g '(1 2 3) '(a . 7))))))
       (list #t #f #f #t '() 'y-ends #t "cdr argument, 3, is an integer but should be a pair"
             "cdr argument, 7, is an integer but should be a pair"))

;; the count walk: only a count that meets its bound, only along pairs
(check 'count-walk-bounds
       (lambda ()
         (define (f t u) (if (= u 0) (list t u) (f (cdr t) (- u 1))))
         (define (g t u) (if (= u 2) (list t u) (g (cdr t) (- u 1))))
         (list (g '(1 2 3) 4) (g '(1 2 3) 2) (f '(1 2 3) 2.0) (length (car (f (make-list 5000 1) 4000)))
               (error-text (lambda () (f '(1 . 5) 3))) (error-text (lambda () (g '(1) 1)))))
       (list '((3) 2) '((1 2 3) 2) '((3) 0.0) 1000 "cdr argument, 5, is an integer but should be a pair"
             "cdr argument, (), is nil but should be a pair"))

(check 'nested-if
       (lambda ()
         (define (f x y) (if (null? y) #f (if (null? x) #t (f (cdr x) (cdr y)))))
         (define (g x) (if (null? x) 0 (if (pair? x) (g (cdr x)) 'dotted)))
         (define (h a b c) (if (= a 0) (list b c) (if (odd? a) (h (- a 1) (+ b 1) c) (h (- a 1) b (+ c 1)))))
         (list (f '(1) '(1 2)) (f '(1 2) '(1)) (f '(1) '(1)) (g '(1 2 3)) (g '(1 2 . 3)) (h 7 0 0)))
       '(#t #f #f 0 dotted (4 3)))

(check 'cond-loops
       (lambda ()
         (define (c1 n) (cond ((= n 0) 'zero) (else (c1 (- n 1)))))
         (define (c2 x n) (cond ((null? x) n) ((eq? (car x) 'a) 'found) (else (c2 (cdr x) (+ n 1)))))
         (define (c3 x n) (cond ((null? x) n) ((eq? (car x) 'a) (c3 (cdr x) (+ n 1))) (else (c3 (cdr x) n))))
         (define (c4 n) (cond ((> n 0) (c4 (- n 1))) (else (list 'end n))))
         (define (c5 a b n) (cond ((<= n 0) (list a b)) (#t (c5 b a (- n 1)))))
         (list (c1 100) (c2 '(b c) 0) (c2 '(b a c) 0) (c3 '(a b a a) 0) (c4 5) (c5 1 2 3)))
       '(zero 2 found 3 (end 0) (2 1)))

;; a result without an fx function is evaluated after the loop, in the call's let
(define (tc-id x) x)
(check 'evaluated-results
       (lambda ()
         (define (f n acc) (if (< n 1) (tc-id (list n acc)) (f (- n 1) (+ acc 1))))
         (define (g x) (cond ((null? x) (tc-id 'empty)) (else (g (cdr x)))))
         (list (f 5 0) (g '(1 2))))
       '((0 5) empty))

;; ---- when ----

(check 'when-loops
       (lambda ()
         (define (w n) (when (> n 0) (display n) (w (- n 1))))
         (define (v x y) (when (> x 0) (vector-set! y x x) (v (- x 1) y)))
         (define vec (make-vector 4 #f))
         (list (with-output-to-string (lambda () (w 3))) (w 0) (v 3 vec) vec))
       (list "321" (if #f #f) (if #f #f) (vector #f 1 2 3)))

;; ---- let ----

(check 'let-loops
       (lambda ()
         (define (f i n) (let ((x (* i i))) (if (> x n) x (f (+ i 1) n))))
         (define (g i n) (let ((x (list i))) (if (> i n) x (g (+ i 1) n))))
         (define (h x) (let ((y (cdr x))) (if (null? y) (car x) (h y))))
         (define (k x y) (let ((x (cdr x))) (unless (null? x) (k x y))))
         (define (w x acc) (let ((n (length x))) (when (> n 0) (vector-set! acc 0 (+ (vector-ref acc 0) n)) (w (cdr x) acc))))
         (define (o x y) (let ((a (car x))) (if (pair? (cdr x)) (o (cdr x) (cons a y)))))
         (define v (vector 0))
         (list (f 0 10) (f 0 1000000) (g 0 5) (h '(1 2 3)) (k '(1 2 3) 0) (w '(a b c) v) v (o '(1 2 3) '())))
       (list 16 1002001 '(6) 3 (if #f #f) (if #f #f) (vector 6) (if #f #f)))

;; the let is the one the general path would make: something that keeps it
;; sees the values of its own iteration
(check 'let-loop-results-in-the-let
       (lambda ()
         (define (f i n) (let ((x (* i 2))) (if (> x n) (tc-id (list i x)) (f (+ i 1) n))))
         (list (f 0 7) (f 10 0)))
       '((4 8) (10 20)))

(check 'character-copy
       (lambda ()
         (define (copy in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (copy in out))))
         (define (via-string text)
           (call-with-output-string (lambda (out) (copy (open-input-string text) out))))
         (define (via-file text)
           (let ((name "tail-calls-copy.tmp"))
             (call-with-output-file name (lambda (out) (copy (open-input-string text) out)))
             (let ((back (call-with-input-file name (lambda (in) (read-string 100 in)))))
               (delete-file name)
               back)))
         (list (via-string "hello") (via-string "") (via-file "hello") (via-file "")))
       (list "hello" "" "hello" #<eof>))

;; the copy moves whole texts, to #f as write-char does, and leaves the
;; errors of a port that is not one or is closed to write-char
(check 'character-copy-edges
       (lambda ()
         (define (copy in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (copy in out))))
         (define big (let ((s (make-string 100000 #\x))) (string-set! s 99999 #\y) s))
         (define (via-file text)
           (let ((name "tail-calls-copy-big.tmp"))
             (call-with-output-file name (lambda (out) (copy (open-input-string text) out)))
             (let ((back (call-with-input-file name (lambda (in) (read-string 200000 in)))))
               (delete-file name)
               back)))
         (define closed (let ((p (open-output-string))) (close-output-port p) p))
         (define in (open-input-string "abc"))
         (list (string=? big (call-with-output-string (lambda (out) (copy (open-input-string big) out))))
               (string=? big (via-file big)) (copy in #f) (read-char in)
               (error-text (lambda () (copy (open-input-string "abc") 5)))
               (error-text (lambda () (copy (open-input-string "abc") closed)))))
       (list #t #t (if #f #f) #<eof> "write-char second argument, 5, is an integer but should be an output port"
             "write-char argument, #<output-string-port:closed>, is an output string port but should be an open port"))

;; a let whose loop ends keeps the values of its last pass; closures made in
;; an effect form keep the values of their own pass
(define tc-made '())
(check 'loop-lets-kept
       (lambda ()
         (define (f n) (let ((x n)) (if (= n 0) (curlet) (f (- n 1)))))
         (define (g n) (let ((x n)) (when (> n 0) (set! tc-made (cons (lambda () x) tc-made)) (g (- n 1)))))
         (define (h n) (when (> n 0) (set! tc-made (cons (lambda () n) tc-made)) (h (- n 1))))
         (set! tc-made '())
         (g 3)
         (h 2)
         (list (let-ref (f 3) 'x) (map (lambda (p) (p)) tc-made)))
       '(0 (1 2 1 2 3)))

;; ---- errors keep their text ----

(check 'errors-inside-loops
       (lambda ()
         (define (f n) (if (= n 0) 'done (f (- n 'a))))
         (define (g x acc) (if (null? x) acc (g (cdr x) (+ acc (car x)))))
         (list (error-message (lambda () (f 3))) (error-message (lambda () (g '(1 2 x) 0)))
               (error-message (lambda () (g '(1 . 2) 0)))))
       (list (error-message (lambda () (- 3 'a))) (error-message (lambda () (+ 3 'x)))
             (error-message (lambda () (cdr 2)))))

;; ---- the function's name rebound ----

;; a self call goes to whatever the name means when it is made
(define (tc-old n) (if (= n 0) 'old (tc-old (- n 1))))
(define tc-saved tc-old)
(set! tc-old (lambda (n) (list 'new n)))
(check 'name-rebound-by-set (lambda () (list (tc-saved 5) (tc-saved 0))) '((new 4) old))

(define (tc-def n acc) (if (= n 0) acc (tc-def (- n 1) (+ acc 1))))
(define tc-def-saved tc-def)
(define (tc-def n acc) (list 'redefined n acc))
(check 'name-rebound-by-define (lambda () (tc-def-saved 3 0)) '(redefined 2 1))

(check 'name-rebound-in-a-body
       (lambda ()
         (define (f n) (if (= n 0) 'a (f (- n 1))))
         (let ((g f))
           (set! f (lambda (n) (list 'b n)))
           (list (g 3) (g 0))))
       '((b 2) a))

(check 'named-let-loops
       (lambda ()
         (list (let loop ((i 0) (acc '())) (if (= i 5) (reverse acc) (loop (+ i 1) (cons i acc))))
               (let loop ((i 0) (total 0)) (if (> i 1000000) total (loop (+ i 1) (+ total i))))
               (let loop ((i 0.0) (total 0.0)) (if (> i 1000.0) total (loop (+ i 1.0) (+ total i))))))
       '((0 1 2 3 4) 500000500000 500500.0))

;; a loop computed as part of a caller's expression, before and after its
;; name is rebound
(define (tc-w n) (if (< n 0) n (tc-w (- n 1))))
(define tc-w-saved tc-w)
(define (tc-w-caller x) (+ 1 (tc-w-saved x)))
(define tc-w-before (list (tc-w-caller 5) (tc-w-caller 2.5)))
(set! tc-w (lambda (n) (* n 100)))
(check 'loop-inside-an-expression (lambda () (list tc-w-before (tc-w-caller 3) (tc-w-caller -5))) '((0 0.5) 201 -4))

;; ---- continuations ----

(check 'escapes-out-of-loops
       (lambda ()
         (define (esc n r) (if (= n 50) (r (list 'escaped n)) (esc (+ n 1) r)))
         (define (w n r) (when (> n 0) (if (= n 3) (r n)) (w (- n 1) r)))
         (list (call/cc (lambda (r) (esc 0 r)))
               (call-with-exit (lambda (r) (esc 0 r)))
               (call/cc (lambda (r) (w 10 r)))))
       '((escaped 50) (escaped 50) 3))

;; ---- cond under a let ----

(check 'let-cond-loops
       (lambda ()
         (define (f a b n) (let ((k (- n 1))) (cond ((<= n 0) (list a b)) (else (f b a k)))))
         ;; several self calls, a result that reads the let, three parameters swapped
         (define (g l n) (let ((x (car l))) (cond ((eq? x 'end) n) ((eq? x 'a) (g (cdr l) (+ n 1))) (else (g (cdr l) n)))))
         (define (h a b c) (let ((s (+ a b c))) (cond ((> s 100) (list a b c s)) (#t (h b a (+ c 10))))))
         (define (one l) (let ((y (cdr l))) (cond ((null? y) (car l)) (else (one y)))))
         (list (f 1 2 3) (f 1 2 4) (g '(a b a a end c) 0) (h 1 2 3) (one '(1 2 3)) (one '(9))))
       '((2 1) (1 2) 3 (1 2 103 106) 3 9))

;; results that are not fx expressions finish in the let; errors come from
;; the step that raises them
(check 'let-cond-results
       (lambda ()
         (define (f l) (let ((x (car l))) (cond ((eq? x 'a) (f (cdr l))) (else (begin (display x) (curlet))))))
         (define (g l) (let ((x (car l))) (cond ((eq? x 'a) (g (cdr l))) (else (+ x 1)))))
         (list (with-output-to-string (lambda () (f '(a a z)))) (let-ref (f '(a q)) 'x)
               (g '(a a 1)) (error-text (lambda () (g '(a a)))) (error-text (lambda () (g '(a b))))))
       '("z" q 2 "car argument, (), is nil but should be a pair"
         "+ first argument, b, is a symbol but should be a number"))

;; ---- a let* under if ----

;; the let*'s later inits see this pass's earlier variables; the first exit
;; ends in the call's let, the second in the let*'s
(check 'if-let*-loops
       (lambda ()
         (define (f a b) (if (= a 0) (list 'first b) (let* ((x (* a 2)) (y (+ x b))) (if (> y 20) (list x y) (f (- a 1) y)))))
         (define (g a b) (if (< a 0) b (let* ((x (- a 1)) (y (cons x b)) (z (length y))) (if (> z 100) 'long (g x y)))))
         (define (h a b) (if (null? a) (curlet) (let* ((x (car a))) (if (eq? x 'stop) (begin (curlet)) (h (cdr a) (+ b x))))))
         (list (f 3 1) (f 1 0) (f 10 0) (g 3 '()) (g 1000 '()) (let-ref (h '(1 2) 0) 'b) (let-ref (h '(1 stop) 0) 'x)
               (error-text (lambda () (f 'a 1))) (error-text (lambda () (f 2 'b)))))
       '((first 13) (first 2) (18 38) (-1 0 1 2) long 3 stop
         "= first argument, a, is a symbol but should be a number"
         "+ second argument, b, is a symbol but should be a number"))

;; with a let, every init sees the outer bindings: a general form
(check 'if-let-keeps-outer-bindings
       (lambda ()
         (define (f a y) (if (= a 0) y (let ((x (* a 2)) (y (+ a 100))) (if (> y 200) y (f (- a 1) x)))))
         (define (g a y) (if (= a 0) y (let* ((x (+ a y)) (y (* x 2))) (if (> y 50) (list x y) (g (- a 1) y)))))
         (list (f 3 1) (f 150 0) (g 3 1) (g 1 0)))
       '(2 250 42 2))

;; ---- case ----

(check 'case-loops
       (lambda ()
         ;; the done-when walk: a list of symbols up to a marker
         (define (walk l) (case (car l) ((a b) 'two-keys) ((skip) (walk (cdr l))) ((end) (cdr l)) (else (car l))))
         (define (f l) (case (car l) ((skip) (f (cdr l))) ((end) (cdr l)) (else (car l))))
         ;; exits through else with a variable, a parameter and a constant
         (define (g x) (case x ((a) (g 'b)) ((b) (g 'c)) (else x)))
         (define (h x) (case (car x) ((#\a) (h (cdr x))) ((#t) (h (cddr x))) ((()) 'nil) (else x)))
         ;; more than three clauses, and six or more
         (define (k x) (case (car x) ((a) (k (cdr x))) ((b) (k (cddr x))) ((c) 'c) (else (length x))))
         (define (m x)
           (case (car x) ((a) 1) ((b) 2) ((c) (m (cdr x))) ((d) 4) ((e) (m (cddr x))) ((f) 6) (else (car x))))
         (list (f '(skip skip end 1 2)) (f '(skip x)) (walk '(skip a)) (g 'a) (g 'z)
               (h '(#\a #t 0 ())) (h '(#\a 1)) (k '(a b x c)) (k '(a x y)) (m '(c e x d)) (m '(c c 9))))
       '((1 2) x two-keys c z nil (1) c 2 4 9))

;; a result that is not one fx expression is a body the evaluator finishes
;; in the call's let; => and a rebinding of the name keep the general path
(check 'case-loop-results
       (lambda ()
         (define (f x n) n)
         (define (g x) (case (car x) ((a) (g (cdr x))) (else (display (car x)) (list x))))
         (define (p x) (case (car x) ((a) (p (cdr x))) ((b) => (lambda (k) (list k x))) (else (car x))))
         (define (q x) (case (car x) ((a) (q (cdr x))) (else (curlet))))
         (list (with-output-to-string (lambda () (g '(a a z)))) (g '(a q)) (p '(a b c)) (p '(a c))
               (let-ref (q '(a a y)) 'x)))
       '("z" ((q)) (b (b c)) c (y)))

(define (tc-case-saved x) (case x ((a) (tc-case-saved 'b)) (else (list 'old x))))
(define tc-case-keep tc-case-saved)
(set! tc-case-saved (lambda (x) (list 'new x)))
(check 'case-loop-name-rebound (lambda () (list (tc-case-keep 'a) (tc-case-keep 'z))) '((new b) (old z)))

(check 'case-loop-errors
       (lambda ()
         (define (f l) (case (car l) ((a) (f (cdr l))) (else (+ l 1))))
         (list (error-text (lambda () (f '(a a)))) (error-text (lambda () (f '(a b))))))
       '("car argument, (), is nil but should be a pair"
         "+ first argument, (b), is a pair but should be a number"))

;; ---- a million iterations on a stack that does not grow ----

(define (tc-top) (*zv* 'stack-top))
(check 'constant-stack
       (lambda ()
         (define (f1 n) (if (= n 0) (tc-top) (f1 (- n 1))))
         (define (f2 n x) (if (= n 0) (tc-top) (f2 (- n 1) (+ x 0.5))))
         (define (f3 n) (and (>= n 0) (or (and (= n 0) (tc-top)) (f3 (- n 1)))))
         (define (f4 n) (cond ((= n 0) (tc-top)) (else (f4 (- n 1)))))
         (define (f5 n a b) (if (= n 0) (tc-top) (if (odd? n) (f5 (- n 1) b a) (f5 (- n 1) a b))))
         (define (f6 n acc) (if (= n 0) acc (f6 (- n 1) (cons n (if (pair? acc) (cdr acc) acc)))))
         (define (f8 n) (let ((m (- n 1))) (if (< m 0) (tc-top) (f8 m))))
         (define (f9 l) (case (car l) ((a) (f9 (cdr l))) (else (tc-top))))
         (define (f11 n a) (if (= n 0) (tc-top) (let* ((m (- n 1)) (b (+ a m))) (if (< b 0) 'no (f11 m b)))))
         (define (f10 n a) (let ((m (- n 1))) (cond ((< m 0) (tc-top)) ((odd? m) (f10 m a)) (else (f10 m (+ a 1))))))
         (define count 0)
         (define (f7 n) (when (> n 0) (set! count (+ count 1)) (f7 (- n 1))))
         (f7 1000000)
         (list (= (f1 1000000) (f1 1)) (= (f2 1000000 0) (f2 1 0)) (= (f3 1000000) (f3 1)) (= (f4 1000000) (f4 1))
               (= (f5 1000000 'a 'b) (f5 1 'a 'b)) (= (f8 1000000) (f8 1))
               (= (f9 (append (make-list 1000000 'a) '(b))) (f9 '(b)))
               (= (f10 1000000 0) (f10 1 0))
               (= (f11 1000000 0) (f11 1 0)) (f6 1000000 '()) count))
       '(#t #t #t #t #t #t #t #t #t (1) 1000000))

;; the walks, the countdown and the character copy: a million passes each
(check 'constant-stack-fast-paths
       (lambda ()
         (define (f12 x y) (and (not (null? y)) (or (null? x) (f12 (cdr x) (cdr y)))))
         (define (f13 t u) (if (= u 0) (tc-top) (f13 (cdr t) (- u 1))))
         (define (f14 n acc) (if (< n 1) (tc-top) (f14 (- n 1) (+ acc n))))
         (define (copy in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (copy in out))))
         (let ((million (make-list 1000000 1)))
           (list (f12 million (cons 0 million)) (= (f13 million 1000000) (f13 million 1)) (= (f14 1000000 0) (f14 1 0))
                 (string-length
                  (call-with-output-string (lambda (out) (copy (open-input-string (make-string 1000000 #\a)) out)))))))
       '(#t #t #t 1000000))

;; named lets: the first pass runs in the let the loop function was made in,
;; the later ones in the function's own let, in a let value as in a body
(define (first-at-least v x) (let up ((i 0)) (if (< (vector-ref v i) x) (up (+ i 1)) i)))
(define (count-down-pairs n)
  (let ((r (let loop ((i n) (acc '())) (if (> i 0) (loop (- i 1) (cons i acc)) acc)))) r))
(define (outer-name-seen n)
  (let ((i 100)) (list (let up ((j 0)) (if (< j n) (up (+ j 1)) (+ i j))) i)))
(check 'named-let-loops
       (lambda () (list (first-at-least #(1 2 5 7) 4) (first-at-least #(9) 4) (count-down-pairs 3) (outer-name-seen 5)))
       '(2 0 (1 2 3) (105 100)))

;; a first test (null? x) or (null? y) of a two-test if loop: compared
;; directly, an open value still answers through its method
(define (nt-first x y) (if (null? x) 'x-first (if (null? y) 'y-first (nt-first (cdr x) (cdr y)))))
(define (nt-second x y) (if (null? y) (list 'y x) (if (pair? x) (nt-second (cdr x) (cdr y)) 'nope)))
(define (nt-count x y) (if (null? x) y (if (> y 100) 'big (nt-count (cdr x) (+ y 1)))))
(define nt-open (openlet (inlet 'null? (lambda (x) #t))))
(check 'null-test-loops
       (lambda () (list (nt-first '(1 2) '(a b c)) (nt-first '(1 2 3) '(a)) (nt-second '(1 2 3) '(a b))
                        (nt-second '(1) '(a b)) (nt-count (make-list 50 0) 0) (nt-count (make-list 500 0) 0)
                        (nt-first nt-open '(1 2)) (catch #t (lambda () (nt-first 5 '(1 2))) (lambda (type info) type))))
       '(x-first y-first (y (3)) nope 50 big x-first wrong-type-arg))

(finish)
