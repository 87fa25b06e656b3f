;; Counting do loops whose body runs as a compiled chain: fills and copies
;; that become one bulk operation, copies and fills that run past an object,
;; negative starts, bodies that assign the counter or keep it, float
;; counters, a loop that allocates nothing per pass, bodies that are one let
;; or let* over reals, and one compiled form beside an unstepped variable.

(load "lib/check.scm")

(define (caught thunk) (catch #t thunk (lambda (type info) type)))
;; the error's type and its message
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

;; fills of each kind, from 0 and from inside the object
(check 'fill-vector (lambda () (let ((v (make-vector 5 0))) (do ((i 1 (+ i 1))) ((= i 5) (list i v)) (vector-set! v i 'x))))
       '(5 #(0 x x x x)))
(check 'fill-string (lambda () (let ((s (make-string 4 #\a))) (do ((i 0 (+ i 1))) ((= i 4) s) (string-set! s i #\b))))
       "bbbb")
(check 'fill-int-vector (lambda () (let ((v (make-int-vector 4 0))) (do ((i 2 (+ i 1))) ((= i 4) v) (int-vector-set! v i 7))))
       #i(0 0 7 7))
(check 'fill-float-vector
       (lambda () (let ((v (make-float-vector 3 0.0)) (n 3)) (do ((i 0 (+ i 1))) ((= i n) v) (float-vector-set! v i 2.5))))
       #r(2.5 2.5 2.5))

;; a fill past the end stores what the element loop stores, then raises its error
(check 'fill-past-end
       (lambda () (let ((v (make-vector 3 0))) (list (caught (lambda () (do ((i 1 (+ i 1))) ((= i 6)) (vector-set! v i 1)))) v)))
       '(out-of-range #(0 1 1)))
(check 'fill-string-past-end
       (lambda () (let ((s (make-string 4 #\a))) (list (caught (lambda () (do ((i 2 (+ i 1))) ((= i 8)) (string-set! s i #\z)))) s)))
       '(out-of-range "aazz"))
(check 'fill-float-past-end
       (lambda () (let ((v (make-float-vector 2 0.0))) (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (float-vector-set! v i 1.0)))) v)))
       '(out-of-range #r(1.0 1.0)))
;; a negative start raises at once and stores nothing
(check 'negative-start
       (lambda () (let ((v (make-vector 3 0))) (list (caught (lambda () (do ((i -2 (+ i 1))) ((= i 3)) (vector-set! v i 1)))) v)))
       '(out-of-range #(0 0 0)))
(check 'immutable-target
       (lambda () (let ((v (immutable! (vector 1 2 3)))) (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i 0)))) v)))
       '(immutable-error #(1 2 3)))
(check 'wrong-kind-value
       (lambda () (let ((s (make-string 3 #\a))) (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (string-set! s i 1)))) s)))
       '(wrong-type-arg "aaa"))

;; copies: the whole range, and past the end of the source or the target
(check 'copy-vector
       (lambda () (let ((v (make-vector 3 0)) (w (vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i (vector-ref w i)))))
       #(1 2 3))
(check 'copy-past-source
       (lambda () (let ((v (make-vector 5 0)) (w (vector 1 2 3)))
                    (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i (vector-ref w i))))) v)))
       '(out-of-range #(1 2 3 0 0)))
(check 'copy-float
       (lambda () (let ((v (make-float-vector 4 0.0)) (w (float-vector 1 2 3 4)))
                    (do ((i 1 (+ i 1))) ((= i 4) v) (float-vector-set! v i (float-vector-ref w i)))))
       #r(0.0 2.0 3.0 4.0))
(check 'copy-float-past-source
       (lambda () (let ((v (make-float-vector 5 0.0)) (w (float-vector 1 2 3)))
                    (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 5)) (float-vector-set! v i (float-vector-ref w i))))) v)))
       '(out-of-range #r(1.0 2.0 3.0 0.0 0.0)))
(check 'copy-float-past-target
       (lambda () (let ((v (make-float-vector 2 0.0)) (w (float-vector 1 2 3)))
                    (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (float-vector-set! v i (float-vector-ref w i))))) v)))
       '(out-of-range #r(1.0 2.0)))
(check 'copy-int
       (lambda () (let ((v (make-int-vector 3 0)) (w (int-vector 4 5 6)))
                    (do ((i 0 (+ i 1))) ((= i 3) v) (int-vector-set! v i (int-vector-ref w i)))))
       #i(4 5 6))

;; copies of vectors and strings: from inside the object, onto itself, past
;; either object, and from a source of another kind
(check 'copy-vector-cases
       (lambda ()
         (let ((run (lambda (v w from to)
                      (list (caught (lambda () (do ((i from (+ i 1))) ((= i to) i) (vector-set! v i (vector-ref w i))))) v))))
           (list (run (make-vector 4 0) (vector 1 2 3 4) 1 4)
                 (let ((v (vector 1 2 3))) (run v v 0 3))
                 (run (make-vector 2 0) (vector 1 2 3) 0 3)
                 (run (make-vector 4 0) (vector 1 2) 1 4)
                 (run (make-vector 3 0) (float-vector 1 2 3) 0 3)
                 (run (make-vector 3 0) (vector 1 2 3) -1 3))))
       '((4 #(0 2 3 4)) (3 #(1 2 3)) (out-of-range #(1 2)) (out-of-range #(0 2 0 0)) (3 #(1.0 2.0 3.0))
         (out-of-range #(0 0 0))))
(check 'copy-string-cases
       (lambda ()
         (let ((run (lambda (s t from to)
                      (list (caught (lambda () (do ((i from (+ i 1))) ((= i to) i) (string-set! s i (string-ref t i))))) s))))
           (list (run (make-string 4 #\-) "abcd" 0 4)
                 (run (make-string 4 #\-) "abcd" 2 4)
                 (run (make-string 5 #\-) "abc" 0 5)
                 (run (make-string 2 #\-) "abc" 0 3)
                 (run (make-string 2 #\-) (vector # #) 0 2))))
       '((4 "abcd") (4 "--cd") (out-of-range "abc--") (out-of-range "ab") (wrong-type-arg "--")))

(check 'copy-int-cases
       (lambda ()
         (let ((run (lambda (v w from to)
                      (list (caught (lambda () (do ((i from (+ i 1))) ((= i to) i) (int-vector-set! v i (int-vector-ref w i))))) v))))
           (list (run (make-int-vector 4 0) (int-vector 1 2 3 4) 1 4)
                 (let ((v (int-vector 1 2 3))) (run v v 0 3))
                 (run (make-int-vector 2 0) (int-vector 1 2 3) 0 3)
                 (run (make-int-vector 4 0) (int-vector 1 2) 0 4)
                 (run (make-int-vector 3 0) (vector 1 2 3) 0 3))))
       '((4 #i(0 2 3 4)) (3 #i(1 2 3)) (out-of-range #i(1 2)) (out-of-range #i(1 2 0 0)) (wrong-type-arg #i(0 0 0))))

;; stores of a computed value that are no copies: each element as the element
;; loop stores it
(check 'stores-not-copies
       (lambda () (let ((v (make-vector 4 0)) (w (vector 1 2 3 4)) (s (make-string 4 #\-)) (n 4))
                    (do ((i 0 (+ i 1))) ((= i n)) (vector-set! v i (* 2 i)))
                    (let ((a (vector->list v)))
                      (do ((i 1 (+ i 1))) ((= i n)) (vector-set! v i (vector-ref w (- i 1))))
                      (do ((i 0 (+ i 1))) ((= i 4)) (string-set! s i (integer->char (+ 65 i))))
                      (do ((i 0 (+ i 1))) ((= i n)) (vector-set! v i (+ i (vector-ref w i))))
                      (list a v s))))
       '((0 2 4 6) #(1 3 5 7) "ABCD"))

(define (doubles n) (let ((v (make-vector n 0))) (do ((i 0 (+ i 1))) ((= i n) (vector-ref v (- n 1))) (vector-set! v i (* 2 i)))))
(check 'stores-doubles (lambda () (list (doubles 5) (doubles 100000))) '(8 199998))

;; an end test of >=: the same passes as =, and none when the counter starts
;; at or past the limit
(check 'geq-end
       (lambda ()
         (let ((run (lambda (from n)
                      (let ((v (make-vector 6 0)))
                        (list (caught (lambda () (do ((i from (+ i 1))) ((>= i n) i) (vector-set! v i (* 2 i))))) v)))))
           (list (run 0 6) (run 2 4) (run 5 3) (run 0 -1) (run 3 8) (run 0 2.5))))
       '((6 #(0 2 4 6 8 10)) (4 #(0 0 4 6 0 0)) (5 #(0 0 0 0 0 0)) (0 #(0 0 0 0 0 0)) (out-of-range #(0 0 0 6 8 10))
         (3 #(0 2 4 0 0 0))))
(check 'geq-steps
       (lambda ()
         (let ((run (lambda (a n) (with-output-to-string (lambda () (display (do ((i a (+ i 2))) ((>= i n) i) (display i))))))))
           (list (run 0 7) (run 0.0 5) (run 5 3) (run 0 6))))
       '("02468" "0.02.04.06.0" "5" "0246"))
(check 'geq-assigns
       (lambda () (let ((v (make-vector 10 0)) (n 10) (c 0))
                    (list (do ((i 0 (+ i 1))) ((>= i 10) (list i v)) (when (= i 3) (set! i 7)) (vector-set! v i 1))
                          (do ((i 0 (+ i 1))) ((>= i n) (list i c)) (set! c (+ c 1)) (when (= i 2) (set! n 1))))))
       '((10 #(1 1 1 0 0 0 0 1 1 1)) (3 3)))

;; bodies of several forms: each form a chain of its own, run in turn; a
;; form that bails or raises leaves the forms before it done and runs from
;; there on the general path
(define big 9223372036854775807)
(check 'forms-basic
       (lambda () (let ((v (make-vector 5 0)) (w (make-vector 5 0)) (s 0))
                    (do ((i 0 (+ i 1))) ((= i 5) (list v w s)) (vector-set! v i (* i i)) (vector-set! w i (+ i 1)) (set! s (+ s i)))))
       '(#(0 1 4 9 16) #(1 2 3 4 5) 10))
(check 'forms-kinds
       (lambda () (let ((fv (make-float-vector 3 0.0)) (iv (make-int-vector 3 0)) (s (make-string 3 #\a)))
                    (do ((i 0 (+ i 1))) ((= i 3) (list fv iv s)) (float-vector-set! fv i (* 1.5 i)) (int-vector-set! iv i (* 2 i)) (string-set! s i #\z))))
       '(#r(0.0 1.5 3.0) #i(0 2 4) "zzz"))
(check 'forms-bail-in-second
       (lambda () (let ((v (make-vector 4 0)) (w (make-vector 4 0)) (x (- big 2)) (n 0))
                    (do ((i 0 (+ i 1))) ((= i 4) (list v w n)) (set! n (+ n 1)) (vector-set! v i (+ x i)) (vector-set! w i i))))
       (list (vector (- big 2) (- big 1) big (+ big 1.0)) #(0 1 2 3) 4))
(check 'forms-error-in-second
       (lambda () (let ((v (make-vector 5 0)) (w (make-vector 2 0)))
                    (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i 1) (vector-set! w i 2)))) v w)))
       '(out-of-range #(1 1 1 0 0) #(2 2)))
(check 'forms-assign-counter
       (lambda () (let ((v (make-vector 10 0)) (c 0))
                    (do ((i 0 (+ i 1))) ((= i 10) (list v c)) (if (= i 2) (set! i 6)) (vector-set! v i 1) (set! c (+ c 1)))))
       '(#(1 1 0 0 0 0 1 1 1 1) 6))
(check 'forms-kind-change
       (lambda () (let ((v (make-vector 4 0)) (x 1))
                    (do ((i 0 (+ i 1))) ((= i 4) (list v x)) (if (= i 2) (set! x 0.5)) (vector-set! v i (+ x i)))))
       '(#(1 2 2.5 3.5) 0.5))
(check 'forms-keep-counter
       (lambda () (let ((lst '()) (v (make-vector 3 0)))
                    (do ((i 0 (+ i 1))) ((= i 3) (list lst v)) (set! lst (cons i lst)) (vector-set! v i i))))
       '((2 1 0) #(0 1 2)))
(check 'forms-output
       (lambda () (with-output-to-string (lambda () (let ((k 0)) (do ((i 0 (+ i 1))) ((= i 3) (display k)) (display i) (set! k (+ k i)))))))
       "0123")
;; 31 forms may compile, 32 are left to the evaluator: the same result
(define (counted-forms n)
  (eval `(let ((v (make-vector 4 0)))
           (do ((i 0 (+ i 1))) ((= i 4) v) ,@(make-list n '(vector-set! v i (+ (vector-ref v i) 1)))))
        (rootlet)))
(check 'forms-31-32 (lambda () (list (counted-forms 31) (counted-forms 32))) '(#(31 31 31 31) #(32 32 32 32)))
;; a form that does not compile leaves the whole loop to the evaluator
(check 'forms-closure-call
       (lambda () (let ((v (make-vector 3 0)) (f (lambda (x) (* x 10))))
                    (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i i) (vector-set! v i (f (vector-ref v i))))))
       #(0 10 20))

;; the counter never escapes: kept values and closures see ordinary integers
(check 'counter-kept (lambda () (let ((v (make-vector 3 #f))) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i i))))
       #(0 1 2))
(check 'counter-consed (lambda () (do ((i 0 (+ i 1)) (lst '() (cons i lst))) ((= i 3) lst))) '(2 1 0))
(check 'counter-set (lambda () (let ((k 0)) (do ((i 0 (+ i 1))) ((= i 10) (list i k)) (set! k (* 2 i))))) '(10 18))
(check 'counter-captured
       (lambda () (let ((fs '())) (do ((i 0 (+ i 1))) ((= i 3) (map (lambda (f) (f)) fs)) (set! fs (cons (lambda () i) fs)))))
       '(3 3 3))
(check 'counter-returned (lambda () (let ((v (make-vector 4 0))) (let ((r (do ((i 0 (+ i 1))) ((= i 4) i) (vector-set! v i 1)))) (list r (+ r 0)))))
       '(4 4))

;; a body that assigns the counter: the general loop's steps go on from there
(check 'assigns-counter
       (lambda () (let ((v (make-vector 10 0))) (do ((i 0 (+ i 1))) ((= i 10) v) (if (= i 3) (set! i 7) (vector-set! v i i)))))
       #(0 1 2 0 0 0 0 0 8 9))
;; the limit is read again when the body assigns it
(check 'assigns-limit
       (lambda () (let ((n 10) (v (make-vector 10 0))) (do ((i 0 (+ i 1))) ((= i n) (list i v)) (when (= i 2) (set! n 4)) (vector-set! v i 1))))
       '(4 #(1 1 1 1 0 0 0 0 0 0)))

;; a counter that starts as a float, then an integer: each run keeps its step
(define (float-then-int a) (with-output-to-string (lambda () (display (do ((i a (+ i 1))) ((= i 3) i) (display i))))))
(check 'float-counter (lambda () (list (float-then-int 0) (float-then-int 0.0) (float-then-int 0)))
       '("0123" "0.01.02.03.0" "0123"))

;; a body (set! x e) with e fx-computed: each pass stores e's value as set!
;; does; an error in e leaves x as the passes before it left it; a limit
;; assigned in the body is read at every test
(define (sum-of v n) (let ((total 0)) (do ((i 0 (+ i 1))) ((= i n) (list i total)) (set! total (+ total (vector-ref v i))))))
(check 'assign-sum (lambda () (list (sum-of #(1 2 3 4) 4) (sum-of #(1 2 3 4) 4))) '((4 10) (4 10)))
(check 'assign-sum-past-end
       (lambda () (let ((total 0)) (list (caught (lambda () (do ((i 0 (+ i 1))) ((= i 6)) (set! total (+ total (vector-ref #(1 2 3) i)))))) total)))
       '(out-of-range 6))
(check 'assign-limit (lambda () (let ((n 10) (k 0)) (do ((i 0 (+ i 1))) ((>= i n) (list i n)) (set! n (- n 1)))))
       '(5 5))
(check 'assign-kept-counter (lambda () (let ((l '())) (do ((i 0 (+ i 1))) ((= i 3) l) (set! l (cons i l))))) '(2 1 0))
(check 'assign-float (lambda () (let ((x 0.0)) (do ((i 0 (+ i 1))) ((= i 4) x) (set! x (+ x 0.5))))) 2.0)
(check 'assign-constant
       (lambda () (let () (define-constant c 1) (caught (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (set! c (+ c i)))))))
       'syntax-error)
;; a copy through the unchecked store inside a counting loop nested in another
(check 'nested-copy
       (lambda () (let ((src (vector 1 2 3 4)) (dst (make-vector 4 0)) (n 4))
                    (do ((r 0 (+ r 1))) ((= r 3) dst) (do ((i 0 (+ i 1))) ((= i n)) (vector-set! dst i (vector-ref src i))))))
       #(1 2 3 4))

;; a counter reached by name rather than as a variable is an ordinary integer
(check 'counter-by-name
       (lambda () (let ((v (make-vector 3 #f))) (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i (symbol->value 'i)))))
       #(0 1 2))
(check 'counter-by-eval
       (lambda () (let ((v (make-vector 4 #f))) (do ((i 3 (- i 1))) ((< i 0) v) (vector-set! v i (eval 'i)))))
       #(0 1 2 3))

;; zv-optimize of a whole do form: it compiles and runs (nothing runs
;; without the optimizer), and calling it often leaves nothing behind
(check 'zv-optimize-do
       (lambda () (let ((v (make-vector 3 0)) (r #f))
                    (do ((k 0 (+ k 1))) ((= k 50)) (set! r (zv-optimize (list '(do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i 1))))))
                    (list (or (eq? r #<undefined>) r) v)))
       (if (eq? (zv-optimize (list 1)) #<undefined>) '(#t #(0 0 0)) '(#(1 1 1) #(1 1 1))))

;; a counting loop allocates no cell per pass (checked where the optimizer is)
(define (allocation-per-pass)
  (let ((v (make-vector 10 0)))
    (let ((before (*zv* 'free-heap-size)))
      (do ((i 10000 (+ i 1))) ((= i 60000)) (vector-set! v (- i 10000 (* 10 (quotient (- i 10000) 10))) 1))
      (let ((used (- before (*zv* 'free-heap-size))))
        (or (not (eqv? (zv-optimize (list '(+ 1 2))) 3)) (< used 1000))))))
(check 'no-cell-per-pass (lambda () (allocation-per-pass)) #t)
(define (allocation-per-pass-of-forms)
  (let ((v (make-vector 10 0)) (w (make-int-vector 10 0)))
    (let ((before (*zv* 'free-heap-size)))
      (do ((i 10000 (+ i 1))) ((= i 60000))
        (vector-set! v (- i 10000 (* 10 (quotient (- i 10000) 10))) 1)
        (int-vector-set! w (- i 10000 (* 10 (quotient (- i 10000) 10))) (+ i 1)))
      (let ((used (- before (*zv* 'free-heap-size))))
        (or (not (eqv? (zv-optimize (list '(+ 1 2))) 3)) (< used 1000))))))
(check 'no-cell-per-pass-of-forms (lambda () (allocation-per-pass-of-forms)) #t)

;; ---- counting loops whose body is one let or let* over reals ----
;; The loops sit in functions defined here, so each of the three ways runs
;; them from a function body: the first call chooses the runner.
;; a float chain that reads the counter gives up where the counter is 0
(define (let-scale v w n) ; let's inits see the outer names
  (do ((i 0 (+ i 1))) ((= i n) i)
    (let ((x (* 2.0 (float-vector-ref v i))) (n 0.5)) (float-vector-set! w i (+ x n)))))
(define (let*-squares v n) ; let*'s second init sees the first
  (let ((acc 0.0))
    (do ((i 0 (+ i 1))) ((>= i n) (list i acc))
      (let* ((x (float-vector-ref v i)) (y (* x x))) (set! acc (+ acc y)) (set! acc (+ acc 0.5))))))
(define (let-shadow x w)
  (do ((i 0 (+ i 1))) ((= i 2))
    (let ((x (+ x 10.0)) (y (* x 2.0))) (float-vector-set! w i (+ x y))))
  (do ((i 2 (+ i 1))) ((= i 4) w)
    (let* ((x (+ x 10.0)) (y (* x 2.0))) (float-vector-set! w i (+ x y)))))
(define (let-bail-binding w) ; a binding's chain gives up at i = 0: the pass runs the whole let
  (let ((s 0.0))
    (do ((i -2 (+ i 1))) ((= i 2) (list w s))
      (let ((x (* 1.0 i))) (float-vector-set! w (+ i 2) x) (set! s (+ s 1.0))))))
(define (let-bail-body) ; the second form gives up at i = 0; the first ran once that pass
  (let ((n 0.0) (acc 0.0))
    (do ((i -2 (+ i 1))) ((= i 3) (list n acc))
      (let ((x 1.0)) (set! n (+ n x)) (set! acc (+ acc (* x i)))))))
(define (let-effect-then-bail) ; a pass run again from its let must not repeat the first binding's store
  (let ((c (float-vector 0.0)))
    (do ((i -1 (+ i 1))) ((= i 2) c)
      (let ((x (float-vector-set! c 0 (+ 1.0 (float-vector-ref c 0)))) (y (* 1.0 i))) (+ x y)))))
(define (let-error v)
  (let ((acc 0.0))
    (list (error-text (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (let ((x (float-vector-ref v i))) (set! acc (+ acc x))))))
          acc)))
(define (let-kept) ; a binding's value that outlives its pass keeps it
  (let ((l '()) (fs '()) (y 0.0) (z 0.0))
    (do ((i 0 (+ i 1))) ((= i 3))
      (let ((x (* 2.0 i))) (set! z y) (set! y x)))
    (do ((i 0 (+ i 1))) ((= i 3) (list y z l (map (lambda (f) (f)) fs)))
      (let ((x (* 1.0 i))) (set! l (cons x l)) (set! fs (cons (lambda () x) fs))))))
(define (let-out-of-range from to) ; the loop end proves no index below 0 or past the vector
  (let ((w (make-float-vector 3 0.0)))
    (list (error-type (lambda () (do ((i from (+ i 1))) ((= i to)) (let ((x 1.0)) (float-vector-set! w i x))))) w)))
(define (let-duplicate) (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 3)) (let ((x 1.0) (x 2.0)) (+ x 1.0))))))
(check 'do-let (lambda () (let ((w (make-float-vector 3 0.0))) (list (let-scale (float-vector 1.0 2.0 3.0) w 3) w)))
       '(3 #r(2.5 4.5 6.5)))
(check 'do-let-star (lambda () (let*-squares (float-vector 1.0 2.0 3.0) 3)) '(3 15.5))
(check 'do-let-shadow (lambda () (let-shadow 1.0 (make-float-vector 4 0.0))) #r(13.0 13.0 33.0 33.0))
(check 'do-let-bail-binding (lambda () (let-bail-binding (make-float-vector 4 0.0))) '(#r(-2.0 -1.0 0.0 1.0) 4.0))
(check 'do-let-bail-body (lambda () (let-bail-body)) '(5.0 0.0))
(check 'do-let-effect-then-bail (lambda () (let-effect-then-bail)) #r(3.0))
(check 'do-let-error (lambda () (let-error (float-vector 1.0 2.0)))
       (list (error-text (lambda () (float-vector-ref (float-vector 1.0 2.0) 2))) 3.0))
(check 'do-let-kept (lambda () (let-kept)) '(4.0 2.0 (2.0 1.0 0.0) (2.0 1.0 0.0)))
(check 'do-let-out-of-range (lambda () (list (let-out-of-range -2 3) (let-out-of-range 0 5)))
       '((out-of-range #r(0.0 0.0 0.0)) (out-of-range #r(1.0 1.0 1.0))))
(check 'do-let-duplicate (lambda () (let-duplicate)) (error-type (lambda () (let ((x 1.0) (x 2.0)) x))))

;; ---- one stepper counted by 1, one compiled form: whole copies and counted passes ----
;; a copy ended by (= i n) runs as one copy up to n, or up to the end of the
;; shorter sequence, where the element loop's error comes after the part it
;; copied; a loop started at or above n, or below 0, runs pass by pass
(define (outcome thunk) (catch #t thunk (lambda (type info) (list type (apply format #f info)))))
(define (cc-vector v w s n) (list (outcome (lambda () (do ((i s (+ i 1)) (k 0)) ((= i n) (list i k)) (vector-set! v i (vector-ref w i))))) v))
(define (cc-vector-flip v w s n) (list (outcome (lambda () (do ((i s (+ i 1)) (k 0)) ((= n i) i) (vector-set! v i (vector-ref w i))))) v))
(define (cc-string d s n) (list (outcome (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (string-set! d i (string-ref s i))))) d))
(define (cc-ints d s n) (list (outcome (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (int-vector-set! d i (int-vector-ref s i))))) d))
(define (cc-floats d s n) (list (outcome (lambda () (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (float-vector-set! d i (float-vector-ref s i))))) d))
(define (cc-fill v n) (list (do ((i 0 (+ i 1)) (k 0)) ((= i n) i) (vector-set! v i (* 2 k))) v))
(define (cc-set-source v n) ; the body rebinds nothing, but the source is the target itself
  (list (do ((i 1 (+ i 1)) (k 0)) ((= i n) i) (vector-set! v i (vector-ref v (- i 1)))) v))
(define (cc-passes n) (let ((acc '())) (do ((i 0 (+ i 1)) (k 0)) ((= i n) (list i acc)) (set! acc (cons i acc)))))
(define (cc-assigns) (let ((acc '())) (do ((i 0 (+ i 1)) (k 0)) ((>= i 10) (list i acc)) (set! acc (cons i acc)) (set! i (+ i 2)))))
(define (cc-assigns-real) (let ((acc '())) (do ((i 0 (+ i 1)) (k 0)) ((>= i 3) (list i acc)) (set! acc (cons i acc)) (if (= i 1) (set! i 1.5)))))
(define (cc-top k0) (let ((k 0)) (list (outcome (lambda () (do ((i k0 (+ i 1)) (j 0)) ((= k 3) i) (set! k (+ k 1))))) k)))
(define (cc-kinds x) ; steppers of every kind beside the counter
  (let ((acc '()))
    (do ((i 0 (+ i 1)) (y x (+ y x)) (s "" (string-append s "a")) (l '() (cons i l))) ((= i 3) (list y s l acc))
      (set! acc (cons (list i y) acc)))))
(define near-largest 9223372036854775805)

(check 'cc-vector (lambda () (cc-vector (make-vector 5 0) (vector 1 2 3 4 5) 0 3)) '((3 0) #(1 2 3 0 0)))
(check 'cc-vector-from (lambda () (cc-vector (make-vector 5 0) (vector 1 2 3 4 5) 2 5)) '((5 0) #(0 0 3 4 5)))
(check 'cc-vector-flip (lambda () (cc-vector-flip (make-vector 3 0) (vector 1 2 3) 0 3)) '(3 #(1 2 3)))
(check 'cc-past-source (lambda () (cc-vector (make-vector 5 0) (vector 1 2 3) 0 5))
       (list (error-text (lambda () (vector-ref (vector 1 2 3) 3))) #(1 2 3 0 0)))
(check 'cc-past-target (lambda () (cc-vector (make-vector 2 0) (vector 1 2 3 4) 0 4))
       (list (error-text (lambda () (vector-set! (make-vector 2 0) 2 3))) #(1 2)))
(check 'cc-above-bound (lambda () (cc-vector (make-vector 6 0) (vector 1 2 3 4 5 6) 4 2))
       (list (error-text (lambda () (vector-ref (vector 1 2 3 4 5 6) 6))) #(0 0 0 0 5 6)))
(check 'cc-negative (lambda () (cc-vector (make-vector 3 0) (vector 1 2 3) -1 3))
       (list (error-text (lambda () (vector-ref (vector 1 2 3) -1))) #(0 0 0)))
(check 'cc-at-bound (lambda () (cc-vector (make-vector 2 0) (vector 1 2) 2 2)) '((2 0) #(0 0)))
(check 'cc-immutable (lambda () (car (cc-vector (immutable! (vector 0 0)) (vector 1 2) 0 2)))
       (error-text (lambda () (vector-set! (immutable! (vector 0 0)) 0 1))))
(check 'cc-string (lambda () (list (cc-string (make-string 3 #\-) "abcd" 3) (cc-string (make-string 4 #\-) "ab" 4)))
       (list '(3 "abc") (list (error-text (lambda () (string-ref "ab" 2))) "ab--")))
(check 'cc-ints (lambda () (list (cc-ints (make-int-vector 3 0) (int-vector 7 8 9) 3) (cc-ints (make-int-vector 3 0) (int-vector 7) 3)))
       (list '(3 #i(7 8 9)) (list (error-text (lambda () (int-vector-ref (int-vector 7) 1))) #i(7 0 0))))
(check 'cc-floats (lambda () (list (cc-floats (make-float-vector 2 0.0) (float-vector 1.5 2.5) 2) (cc-floats (make-float-vector 3 0.0) (float-vector 1.5) 3)))
       (list '(2 #r(1.5 2.5)) (list (error-text (lambda () (float-vector-ref (float-vector 1.5) 1))) #r(1.5 0.0 0.0))))
(check 'cc-fill (lambda () (cc-fill (make-vector 3 #f) 3)) '(3 #(0 0 0)))
(check 'cc-set-source (lambda () (cc-set-source (vector 1 2 3 4) 4)) '(4 #(1 1 1 1)))
(check 'cc-passes (lambda () (cc-passes 5)) '(5 (4 3 2 1 0)))
(check 'cc-assigns (lambda () (cc-assigns)) '(12 (9 6 3 0)))
(check 'cc-assigns-real (lambda () (cc-assigns-real)) '(3.5 (2.5 1 0)))
(check 'cc-top (lambda () (cc-top near-largest)) (list (outcome (lambda () (let ((i near-largest)) (+ (+ (+ i 1) 1) 1)))) 3))
(check 'cc-kinds (lambda () (list (cc-kinds 1) (cc-kinds 0.5)))
       '((4 "aaa" (2 1 0) ((2 3) (1 2) (0 1))) (2.0 "aaa" (2 1 0) ((2 1.5) (1 1.0) (0 0.5)))))

(finish)
