;; Compiled special forms and generic calls of safe C functions: zv-optimize
;; of quote, begin, when, unless, if, and, or, cond, case, let-temporarily
;; and of calls of up to ten arguments must give what eval gives for the
;; same expression in the same let, errors included; #<undefined> where
;; nothing compiles, and for every expression without the optimizer.

(load "lib/check.scm")

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

;; (compiled general) for expr in a let of bindings
(define (both bindings expr)
  (eval `(let ,bindings
           (list (outcome (lambda () (zv-optimize (list ',expr))))
                 (outcome (lambda () ,expr))))
        (rootlet)))

;; Each case is (bindings expr) or (bindings expr want-chain): the cases
;; whose compiled outcome differs from eval's, or that were to compile and
;; did not (or not to and did), as (bindings expr compiled general).
(define (faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (r (both (car c) (cadr c)))
               (compiled (car r))
               (general (cadr r))
               (want (and compiling (pair? (cddr c)) (caddr c)))
               (refused (and (pair? (cddr c)) (not (caddr c))))
               (ok (if (eq? compiled #<undefined>)
                       (not want)
                       (and compiling (not refused) (equal? compiled general)))))
          (loop (cdr cases) (if ok bad (cons (list (car c) (cadr c) compiled general) bad)))))))

(define big (*zv* 'most-positive-fixnum))

(check 'quote-begin-when-unless
       (lambda ()
         (faults `((() 'a #t) (() '(1 2) #t) (() (quote a b) #f)
                   (((x 1)) (begin x) #t) (((x 1) (y 2)) (begin x y) #t) (((n 3)) (begin (+ n 1) n) #t)
                   (((n ,big)) (begin (+ n 1) n) #t) (((n ,big)) (begin n (+ n 1)) #t)
                   (((x 1)) (begin x x x x x x x x x x 2) #t) (((x 1)) (begin x x x x x x x x x x x 2) #f)
                   (((l (list 1 2))) (begin (car l) (cdr l)) #t) (((l 5)) (begin (car l) 1) #t)
                   (() (when #f 1) #t) (() (when #t 1) #t) (((x 1)) (when (> x 0) 1 2) #t) (((x 1)) (when x 1 2 3) #t)
                   (() (unless #f 1 2) #t) (() (unless #t 1) #t) (((x #f)) (unless x 1) #t) (((l 5)) (when (car l) 1))
                   (((x 1)) (when x x x x x x x 7) #t) (((x 1)) (when x x x x x x x x 8) #f))))
       ())

(check 'if
       (lambda ()
         (faults `((((l (list 1 2))) (if (pair? l) (car l) 0) #t) (((l 5)) (if (pair? l) (car l) 0) #t)
                   (() (if #f 1) #t) (((x #f)) (if x 1) #t) (((x 0)) (if x 1) #t) (((x #f)) (if (not x) 1) #t)
                   (((x 3)) (if (not x) 1) #t) (((l (list 1))) (if (not (pair? l)) 1 2))
                   (((l 5)) (if (not (pair? l)) (car l)) #t) (((l (list 1))) (if (not (pair? l)) (car l)) #t)
                   (((x 1)) (if x 1 2 3) #f) (((x 1)) (if x) #f) (((l 5)) (if (car l) 1 2))
                   (((x 1) (not car)) (if (not x) 1 2)) (((n ,big)) (if (> n 0) (+ n 1) 0) #t)
                   (((n ,big)) (if (+ n 1) 1 0)))))
       ())

;; (if (not test) then) whose test the if's own cell computes, and (if
;; (< (f x) c) then): values, errors of the test and of the branch, values
;; the test cannot take natively (a bail: the general path gives the answer)
(check 'if-fused-tests
       (lambda ()
         (faults `((((x 'a)) (if (not (symbol? x)) 1) #t) (((x 1)) (if (not (symbol? x)) 1) #t)
                   (((x #t)) (if (not (eq? x #t)) 1) #t) (((x 2)) (if (not (eq? x #t)) (car x)) #t)
                   (((l 12)) (if (not (equal? l 12)) 1) #t) (((l (list 12))) (if (not (equal? l 12)) 1) #t)
                   (((l ,(openlet (inlet 'equal? (lambda (a b) #t))))) (if (not (equal? l 12)) 1))
                   (((x 2) (l (list 1 2))) (if (not (eq? x (car (cdr l)))) 1) #t)
                   (((x 3) (l (list 1 2))) (if (not (eq? x (car (cdr l)))) 1) #t)
                   (((x 3) (l (list 1))) (if (not (eq? x (car (cdr l)))) 1))
                   (((l (list 1 2))) (if (not (equal? l (cdr (cdr l)))) 1) #t)
                   (((x 1) (l (list 1))) (if (not (= (car l) x)) 'no) #t) (((x 1) (l (list 2))) (if (not (= (car l) x)) 'no) #t)
                   (((x 1) (l (list 1.0))) (if (not (= (car l) x)) 'no)) (((x 1) (l (list 1/2))) (if (not (< (car l) x)) 'no))
                   (((x 1) (l (list 'a))) (if (not (= (car l) x)) 'no)) (((x 1) (l (list 1+i))) (if (not (< (car l) x)) 'no))
                   (((x 1) (y 2)) (if (not (< x y)) 'no) #t) (((x 3) (y 2)) (if (not (< x y)) 'no) #t)
                   (((x 2) (y 2)) (if (not (<= x y)) 'no) #t) (((x 2) (y 2)) (if (not (> x y)) 'no) #t)
                   (((x 1) (y 2)) (if (not (>= x y)) 'no) #t) (((x 5) (y 4)) (if (not (logbit? x y)) 'no))
                   (((x 2) (y 2)) (if (not (= x y)) 'no) #t) (((x 1) (y 2)) (if (not (= x y)) 'no) #t)
                   (((x 1) (y 2)) (if (not (= x y)) (car x)) #t)
                   (((x 1)) (if (< (+ x 1) 3) 'yes) #t) (((x 2)) (if (< (+ x 1) 3) 'yes) #t)
                   (((x 2)) (if (> (* x 2) 3) (car x)) #t) (((x ,big)) (if (> (+ x 1) 3) 'yes) #t)
                   (((x 1)) (if (logbit? (+ x 1) 1) 'yes)))))
       ())

;; a fused test in a body compiled once and run per element: an element
;; of another kind leaves that run to the general path
(check 'if-fused-in-loops
       (lambda ()
         (let ((k 3) (sym 'b) (got ()))
           (list (map (lambda (x) (if (not (< x k)) x)) (list 1 5 2.5 7 3))
                 (map (lambda (x) (if (not (= x k)) 'other)) (list 3 4 3.0 big 3))
                 (map (lambda (x) (if (not (symbol? x)) x)) (list 'a 1 "s"))
                 (map (lambda (x) (if (not (eq? x sym)) 'n)) (list 'a 'b 2))
                 (begin (for-each (lambda (x) (if (not (< (+ x 1) k)) (set! got (cons x got)))) (list 1 2 3 1.5 big))
                        got))))
       (list (list #<unspecified> 5 #<unspecified> 7 3) (list #<unspecified> 'other #<unspecified> 'other #<unspecified>)
             (list #<unspecified> 1 "s") (list 'n #<unspecified> 'n) (list big 3 2)))

;; and and or of 0 to 12 clauses, as values: one to nine compile
(define (and-or-cases)
  (let loop ((k 0) (cases ()))
    (if (> k 12)
        cases
        (let ((args (let mk ((i 0) (a ())) (if (= i k) a (mk (+ i 1) (cons (if (= i 5) 'f 'x) a))))))
          (loop (+ k 1)
                (append cases
                        ;; 1 to 9 clauses compile as objects; the others may
                        ;; compile as booleans, and then give the same value
                        (let ((must (if (<= 1 k 9) '(#t) ())))
                          (list (append (list '((x 1) (f #f)) (cons 'and args)) must)
                                (append (list '((x 1) (f #f)) (cons 'or (reverse args))) must)
                                (append (list '((x #f) (f #f)) (cons 'or args)) must)))))))))

(check 'and-or (lambda () (faults (and-or-cases))) ())

(check 'and-or-shapes
       (lambda ()
         (faults `((() (or #f #f) #t) (() (and)) (() (or)) (((x 1)) (and x) #t) (((l (list 1 2))) (and (pair? l) (car l)) #t)
                   (((l 5)) (and (pair? l) (car l)) #t) (((l 5)) (or (pair? l) (car l)) #t) (((l 5)) (and l (car l)) #t)
                   (((n ,big)) (or #f (+ n 1)) #t))))
       ())

(check 'cond
       (lambda ()
         (faults `((((a #f)) (cond (a 1)) #t) (((a 2)) (cond (a 1)) #t) (((x -1)) (cond ((< x 0) -1) (else 1)) #t)
                   (((x 1)) (cond ((< x 0) -1) (else 1)) #t) (((x 1)) (cond ((< x 0) -1) (#t 1 2)) #t)
                   (((x 1) (else #f)) (cond ((< x 0) -1) (else 2))) (((x 1)) (cond ((< x 0) -1) ((> x 5) 3)) #t)
                   (((x 1)) (cond (x => list)) #f) (((x 1)) (cond (x)) #f) (((l 5)) (cond ((car l) 1) (else 2)))
                   (((x 3)) (cond ((= x 1) 1) ((= x 2) 2) ((= x 3) 3 4) (else 5)) #t)
                   (((x 12)) (cond ((= x 1) 1) ((= x 2) 2) ((= x 3) 3) ((= x 4) 4) ((= x 5) 5) ((= x 6) 6)
                                   ((= x 7) 7) ((= x 8) 8) ((= x 9) 9) ((= x 10) 10) ((= x 11) 11) ((= x 12) 12)) #t)
                   (((x 13)) (cond ((= x 1) 1) ((= x 2) 2) ((= x 3) 3) ((= x 4) 4) ((= x 5) 5) ((= x 6) 6) ((= x 7) 7)
                                   ((= x 8) 8) ((= x 9) 9) ((= x 10) 10) ((= x 11) 11) ((= x 12) 12) (else 13)) #f))))
       ())

(check 'case
       (lambda ()
         (faults `((() (case 1.5 ((1.5) 'a) (else 'b)) #t) (((c #\a)) (case c ((#\a) 1) (else 2)) #t)
                   (((n 1.5)) (case n ((1.5) 1)) #t) (((n 3)) (case n ((1 2) 'low) ((3 4) 'high)) #t)
                   (((n 9)) (case n ((1 2) 'low) ((3 4) 'high)) #t) (((s 'b)) (case s ((a) 1) ((b c) 2 3) (else 4)) #t)
                   (((n ,(expt 2 40))) (case n ((,(expt 2 40)) 'big) (else 'no)) #t) (((s "a")) (case s (("a") 1) (else 2)) #t)
                   (((x 1)) (case x (else 1) ((1) 2)) #f) (((x 1)) (case x (1 2)) #f) (((x 1)) (case x (() 1)) #f)
                   (((x 1)) (case x ((1) => (lambda (v) (+ v 1))) (else 0)) #f) (((l 5)) (case (car l) ((1) 2)))
                   (((x 2)) (case x ((1) 'a) (else => (lambda (v) v))) #f))))
       ())

;; generic calls of 0 to 11 arguments: up to ten compile
(define (call-cases)
  (let loop ((k 0) (cases ()))
    (if (> k 11)
        cases
        (let ((args (let mk ((i 0) (a ())) (if (= i k) a (mk (+ i 1) (cons (if (even? i) 'x '(car l)) a))))))
          (loop (+ k 1)
                (append cases
                        (list (list '((x 1) (l (list 1 2))) (cons 'list args) (<= k 10))
                              (list '((x "a") (l (list "b"))) (cons 'string-append args) (<= k 10))
                              (list '((x "a") (l (list 5))) (cons 'string-append args) (<= k 10)))))))))

(check 'generic-calls (lambda () (faults (call-cases))) ())

(check 'generic-call-shapes
       (lambda ()
         (faults `((((s "ab") (t "cd")) (string-append s t) #t) (((s "ab")) (string-append s "x") #t)
                   (((s "ab") (l (list "x"))) (string-append s (car l)) #t) (((s "ab") (l (list "x"))) (string-append (car l) s) #t)
                   (((l (list "x" "y"))) (string-append (car l) (cadr l)) #t) (() (string-append "a" "b") #t)
                   (((s "ab") (n 1)) (string-append s n) #t) (((a 1) (b 2) (c 3)) (list a b c) #t) (((b 2) (c 3)) (list 3 b c) #t)
                   (((a 1) (b 2) (l (list 3))) (list a b (car l)) #t) (((b 2) (c 3) (l (list 3))) (list (car l) b c) #t)
                   (((b 2) (c 3)) (list 'a b c) #t) (((s "abcdef") (i 1)) (substring s i (+ i 2)) #t)
                   (((s "abcdef") (i 9)) (substring s i (+ i 2)) #t) (((s "ab") (l ,(openlet (inlet 'x 1)))) (string-append s l))
                   (((l (list 1 2))) (list (values 1 2) l)))))
       ())

;; A call that changes state is compiled only where nothing can bail after
;; it: last in its form. A chain that bails (here an integer overflow) runs
;; the whole form on the general path, and the store is made once.
(define (stored bindings expr)
  (eval `(let ,bindings
           (let ((v (vector 0)))
             (list (outcome (lambda () (zv-optimize (list ',expr)))) (vector-ref v 0))))
        (rootlet)))

(check 'state-changes-once
       (lambda ()
         (map (lambda (c) (stored (car c) (cadr c)))
              `((((n ,big)) (begin (+ n 1) (vector-set! v 0 (+ (vector-ref v 0) 1))))
                (((n 1)) (begin (+ n 1) (vector-set! v 0 (+ (vector-ref v 0) 1))))
                (((n ,big)) (if (> (+ n 1) 0) (vector-set! v 0 (+ (vector-ref v 0) 1))))
                (((n ,big)) (begin (vector-set! v 0 (+ (vector-ref v 0) 1)) (+ n 1))))))
       (if compiling
           (list (list 1 1) (list 1 1) (list 1 1) (list #<undefined> 0))
           (list (list #<undefined> 0) (list #<undefined> 0) (list #<undefined> 0) (list #<undefined> 0))))

;; let-temporarily: the body's value, and the variable as before afterwards,
;; also when the body raises an error; an immutable or setter-guarded
;; variable is left to the general path
(define-constant (temp-get) (+ temp-x 100))
(define-constant (temp-car y) (car y))
(define temp-x 1)
;; calls in a function's body are classified when it is made, so they have
;; fx evaluators
(define (temp-forms) (list (temp-get) (temp-car temp-x)))
(define temp-get-call (cadr (caddr (procedure-source temp-forms))))
(define temp-car-call (caddr (caddr (procedure-source temp-forms))))

(check 'let-temporarily
       (lambda ()
         (let ((x 1) (l (list 1 2)))
           (list (zv-optimize (list '(let-temporarily ((x 5)) (+ x 1)))) x
                 (outcome (lambda () (zv-optimize (list '(let-temporarily ((x 5)) (car x)))))) x
                 (outcome (lambda () (zv-optimize (list '(let-temporarily ((x (car l))) (vector-ref x 0)))))) x
                 (zv-optimize (list '(let-temporarily ((x 5) (l 6)) x))) x
                 (zv-optimize (list '(let-temporarily ((x 5))))) (zv-optimize (list '(let-temporarily ((x 5)) x x x x x x 7)))
                 (zv-optimize (list '(let-temporarily ((x 5)) x x x x x x x 8))) (zv-optimize (list '(let-temporarily ((no-such-var 5)) 1)))
                 (zv-optimize (list (list 'let-temporarily '((temp-x 5)) temp-get-call))) temp-x
                 (outcome (lambda () (zv-optimize (list (list 'let-temporarily '((temp-x 5)) temp-car-call)))))
                 temp-x)))
       (if compiling
           (list 6 1 '(error wrong-type-arg "car argument, 5, is an integer but should be a pair") 1
                 '(error wrong-type-arg "vector-ref first argument, 1, is an integer but should be a vector") 1
                 #<undefined> 1 #<undefined> 7 #<undefined> #<undefined> 105 1
                 '(error wrong-type-arg "car argument, 5, is an integer but should be a pair") 1)
           (list #<undefined> 1 #<undefined> 1 #<undefined> 1 #<undefined> 1 #<undefined> #<undefined> #<undefined>
                 #<undefined> #<undefined> 1 #<undefined> 1)))

(check 'let-temporarily-guarded
       (lambda ()
         (let ((x 1))
           (let ((e (curlet)))
             (set! (setter 'x e) (lambda (s v) (* v 10)))
             (list (zv-optimize (list '(let-temporarily ((x 5)) (+ x 1)))) (let-temporarily ((x 5)) (+ x 1)) x))))
       '(#<undefined> 51 10))

;; Values that wait while later arguments are computed stay reachable: the
;; last argument makes far more cells than a collection keeps of the recent
;; ones.
(check 'waiting-values-survive
       (lambda ()
         (let ((a 123) (b 456) (c 200000) (old (*zv* 'gc-temps-size)))
           (set! (*zv* 'gc-temps-size) 1)
           (let ((r (list (zv-optimize (list '(cons (number->string a) (cons (number->string b) (length (make-list c 0))))))
                          (zv-optimize (list '(list (number->string a) (number->string b) (length (make-list c 0)))))
                          (zv-optimize (list '(list (number->string a) (number->string b) a b (length (make-list c 0)))))
                          (zv-optimize (list '(string-append (number->string a) (string-append (number->string b) (make-string 10 #\z))))))))
             (set! (*zv* 'gc-temps-size) old)
             r)))
       (if compiling
           '(("123" "456" . 200000) ("123" "456" 200000) ("123" "456" 123 456 200000) "123456zzzzzzzzzz")
           (list #<undefined> #<undefined> #<undefined> #<undefined>)))

;; A substring that a chain returns is a string of its own: later
;; substrings (more than the borrowed wrappers there are) leave it as it was.
(check 'substrings-returned
       (lambda ()
         (let ((s "abcdefghijklmn") (i 0) (kept ()))
           (string-append (substring s i (+ i 2)) (substring s 1 2))
           (do ((k 0 (+ k 1))) ((= k 12))
             (set! i k)
             (set! kept (cons (zv-optimize (list '(substring s i (+ i 2)))) kept)))
           (reverse kept)))
       (if compiling
           '("ab" "bc" "cd" "de" "ef" "fg" "gh" "hi" "ij" "jk" "kl" "lm")
           (make-list 12 #<undefined>)))

(finish)
