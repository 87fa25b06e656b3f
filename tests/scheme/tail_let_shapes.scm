;; Self tail calls whose body is one let of one variable over if, when,
;; unless or cond: the init reads the parameters, the body the variable and
;; the parameters, each from its let's slots once the loop runs. Values,
;; errors and output match the general path in every calling context, after
;; a rebinding of the name and with values of another type; the loops also
;; run as fx expressions (an argument of a call). let-temporarily of one
;; variable and one fx body, as a statement and as an argument.

(load "lib/check.scm")

;; ---- the five shapes, as statements and as arguments ----
(define (li-sum n acc) (let ((k (- n 1))) (if (< k 0) acc (li-sum k (+ acc n)))))
(define (li-last x) (let ((y (cdr x))) (if (null? y) (car x) (li-last y))))
(define (li-shadow x) (let ((x (cdr x))) (if (null? x) 0 (li-shadow x))))
(define (lw-fill i v) (let ((j (* i 2))) (when (< i (vector-length v)) (vector-set! v i j) (lw-fill (+ i 1) v))))
(define (lw-one i v) (let ((j (+ i 1))) (if (< j (vector-length v)) (lw-one j (begin (vector-set! v j i) v)))))
(define (lu-copy in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (lu-copy in out))))
(define (lc-count l n) (let ((x (and (pair? l) (car l)))) (cond ((null? l) n) ((eq? x 'a) (lc-count (cdr l) (+ n 1))) (else (lc-count (cdr l) n)))))
(define (lc-three a b n) (let ((k (- n 1))) (cond ((<= n 0) (list a b)) (else (lc-three b (+ a k) k)))))

(check 'let-loops-as-statements
       (lambda ()
         (let ((v (make-vector 4 #f)) (w (make-vector 4 #f)) (p (open-output-string)))
           (lw-fill 0 v)
           (lw-one 0 w)
           (lu-copy (open-input-string "abc") p)
           (list (li-sum 10 0) (li-last '(1 2 3)) (li-shadow '(1 2 3)) v w (get-output-string p)
                 (lc-count '(a b a a) 0) (lc-three 1 2 5))))
       (list 55 3 0 #(0 2 4 6) #(#f 0 1 2) "abc" 3 '(6 7)))
(check 'let-loops-as-arguments
       (lambda ()
         (let ((v (make-vector 3 #f)) (p (open-output-string)))
           (list (+ 1 (li-sum 4 0)) (cons (li-last '(a b)) (li-shadow '(1)))
                 (list (lw-fill 0 v) v) (list (lu-copy (open-input-string "xy") p) (get-output-string p))
                 (car (list (lc-count '(a) 10))) (apply + (lc-three 0 0 3)))))
       (list 11 '(b . 0) (list #<unspecified> #(0 2 4)) (list #<unspecified> "xy") 11 3))

;; ---- values of another type: the errors of the general path ----
(check 'let-loop-errors
       (lambda ()
         (list (error-text (lambda () (li-sum 'a 0)))
               (error-text (lambda () (li-sum 3 'b)))
               (error-text (lambda () (li-last 5)))
               (error-text (lambda () (li-shadow '(1 . 2))))
               (error-text (lambda () (lw-fill 0 'v)))
               (error-text (lambda () (lu-copy 'in (open-output-string))))
               (error-text (lambda () (lc-three 1 'b 2)))
               (li-sum 2.5 0) (li-sum 3 1/2)))
       (list "- first argument, a, is a symbol but should be a number"
             "+ first argument, b, is a symbol but should be a number"
             "cdr argument, 5, is an integer but should be a pair"
             "cdr argument, 2, is an integer but should be a pair"
             "vector-length argument, v, is a symbol but should be a vector"
             "read-char argument, in, is a symbol but should be an input port"
             "+ first argument, b, is a symbol but should be a number"
             4.0 13/2))

;; ---- calling contexts ----
(define (outer n)
  (define (inner k acc) (let ((j (- k 1))) (if (< j 0) acc (inner j (cons k acc)))))
  (inner n '()))
(define deep
  (let ((base 100))
    (let ((add (lambda (x) (+ x base))))
      (lambda (n)
        (define (walk i acc) (let ((s (add i))) (cond ((>= i n) acc) (else (walk (+ i 1) (+ acc s))))))
        (walk 0 0)))))
(check 'let-loops-in-every-context
       (lambda ()
         (list (outer 3) (outer 0)
               ((lambda (f) (f 4 0)) li-sum)
               (map (lambda (n) (li-sum n 0)) '(1 2 3))
               (deep 3)
               (let loop ((i 0) (r '())) (let ((j (* i i))) (if (> i 3) (reverse r) (loop (+ i 1) (cons j r)))))))
       (list '(1 2 3) '() 10 '(1 3 6) 303 '(0 1 4 9)))

;; ---- the name rebound: between calls, and by the loop's own test ----
(define (rb n acc) (let ((k (- n 1))) (if (< k 0) acc (rb k (+ acc 1)))))
(define rb-orig rb)
(check 'let-loop-name-rebound-between-calls
       (lambda ()
         (set! rb rb-orig)
         (let ((a (rb 5 0)))
           (set! rb (lambda (n acc) (list 'other n acc)))
           (let ((b (rb-orig 5 0)))
             (set! rb rb-orig)
             (list a b (rb 2 0)))))
       '(5 (other 4 1) 2))
(define (stop? k) (if (= k 2) (set! rs (lambda (n acc) (list 'new n acc)))) (< k 0))
(define (rs n acc) (let ((k (- n 1))) (if (stop? k) acc (rs k (+ acc 1)))))
(define rs-orig rs)
(check 'let-loop-name-rebound-inside
       (lambda () (set! rs rs-orig) (let ((r (rs 5 0))) (set! rs rs-orig) r))
       '(new 2 3))
(define (ws? k) (if (= k 1) (set! wc (lambda (x y) (list 'new x)))) #t)
(define (wc x y) (let ((k (car x))) (when (ws? k) (wc (cdr x) y))))
(define wc-orig wc)
(check 'let-when-name-rebound-inside
       (lambda () (set! wc wc-orig) (let ((r (wc '(3 2 1 0) 'y))) (set! wc wc-orig) r))
       '(new (0)))
(define (cs? x) (if (eq? x 'b) (set! cc (lambda (l n) (list 'new n)))) #f)
(define (cc l n) (let ((x (car l))) (cond ((null? (cdr l)) n) ((cs? x) 'no) (else (cc (cdr l) (+ n 1))))))
(define cc-orig cc)
(check 'let-cond-name-rebound-inside
       (lambda () (set! cc cc-orig) (let ((r (cc '(a b c d) 0))) (set! cc cc-orig) r))
       '(new 2))

;; ---- output in order, and results left to the evaluator ----
(define (lo n) (let ((k (- n 1))) (if (< k 0) (begin (display "end") (display n) 'done) (lo k))))
(define (lo2 n p) (let ((k (- n 1))) (when (>= k 0) (display k p) (lo2 k p))))
(check 'let-loop-output
       (lambda ()
         (let ((p (open-output-string)))
           (lo2 4 p)
           (list (get-output-string p) (with-output-to-string (lambda () (lo 2))))))
       '("3210" "end0"))

;; ---- let-temporarily of one variable with an fx body ----
(define lt-x 1)
(define (lt-get) lt-x)
(define (lt-twice) (* 2 (let-temporarily ((lt-x (+ lt-x 10))) (+ lt-x (lt-get)))))
(check 'let-temporarily-fx-body
       (lambda ()
         (list (let-temporarily ((lt-x 5)) (+ lt-x 1)) lt-x
               (list (let-temporarily ((lt-x 'a)) (symbol? lt-x)) lt-x)
               (lt-twice) (lt-twice) lt-x
               (let ((r '())) (do ((i 0 (+ i 1))) ((= i 3) r) (set! r (cons (let-temporarily ((lt-x i)) (* lt-x 3)) r))))
               lt-x))
       '(6 1 (#t 1) 44 44 1 (6 3 0) 1))
(check 'let-temporarily-fx-body-errors
       (lambda ()
         (list (error-text (lambda () (list (let-temporarily ((lt-x 'q)) (+ lt-x 1)))))
               lt-x
               (call-with-exit (lambda (k) (list (let-temporarily ((lt-x 7)) (k lt-x)))))
               lt-x))
       '("+ first argument, q, is a symbol but should be a number" 1 7 1))

(finish)
