;; The runners of compiled do loops, one table per way in: zv-optimize of a
;; whole do form must give what eval gives (values, output and errors), and
;; a do inside a compiled loop body must give the general loop's results on
;; every call. The shapes: no variables, one stepper with one or more body
;; forms, counting loops with fill, copy and typed bodies, list walks, one
;; stepper with one result form, and the general runner; the edges: starts
;; above the limit, steps that skip an equality limit, counters and limits
;; that change kind between runs, lists ending in an atom, bodies that
;; assign the stepper, and counters that leave the loop.

(load "lib/check.scm")
(load "lib/compiled_output.scm")

(define big (*zv* 'most-positive-fixnum))

(check 'runner-table
       (lambda ()
         (faults
          `(;; no variables: the test's value ends the loop
            (((x 0)) (do () ((> x 10)) (set! x (+ x 1))) #t)
            (((l '(a b c d))) (do () ((memq 'c l)) (set! l (cdr l))) #t)
            (((x 0)) (do () ((> x 3)) (set! x (+ x 1)) (display x)) #t)
            ;; one stepper, one body form: an integer counter stepped in place,
            ;; a float start, a test that gives the counter, a body that keeps it
            (((k 0)) (do ((i 0 (+ i 2))) ((>= i 7)) (set! k (+ k i))) #t)
            (((k 0) (a 0.5)) (do ((i a (+ i 2))) ((>= i 7)) (set! k (+ k i))))
            (((k 0)) (do ((i 0 (+ i 1))) ((and (> i 3) i)) (set! k i)) #t)
            (((v (make-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 3)) (vector-set! v i i)) #t)
            (((k 0)) (do ((i (- big 2) (+ i 1))) ((> k 3) i) (set! k (+ k 1))) #t)
            (((k 0)) (do ((i (- big 2) (+ i 1))) ((> k 0)) (set! k (+ k (- i big) 1))) #t)
            ;; one stepper, several body forms
            (((k 0) (s 0)) (do ((i 0 (+ i 3))) ((> i 9)) (set! k (+ k i)) (set! s (- s i))) #t)
            ;; counting loops: fills, copies, typed stores and sums, from 0,
            ;; inside, past either object, from a negative start, a start
            ;; above the limit (an = test the steps never meet), limits and
            ;; starts of another kind
            (((v (make-vector 4 0))) (do ((i 1 (+ i 1))) ((= i 4)) (vector-set! v i 'x)) #t)
            (((v (make-vector 5 0)) (w (vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 5)) (vector-set! v i (vector-ref w i))) #t)
            (((v (make-vector 2 0)) (w (vector 1 2 3))) (do ((i 0 (+ i 1))) ((>= i 3)) (vector-set! v i (vector-ref w i))) #t)
            (((v (make-vector 3 0))) (do ((i -2 (+ i 1))) ((= i 3)) (vector-set! v i 1)) #t)
            (((v (make-vector 3 0))) (do ((i 5 (+ i 1))) ((= i 3)) (vector-set! v i 1)) #t)
            (((v (make-vector 3 0)) (k 0)) (do ((i 5 (+ i 1))) ((>= i 3)) (vector-set! v 0 i) (set! k i)) #t)
            (((k 0) (n 3.0)) (do ((i 0 (+ i 1))) ((= i n)) (set! k (+ k i))) #t)
            (((k 0) (a 0.5)) (do ((i a (+ i 1))) ((>= i 3)) (set! k (+ k i))))
            (((f (make-float-vector 4 0.0)) (g (float-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 4)) (float-vector-set! f i (float-vector-ref g i))) #t)
            (((f (make-float-vector 3 0.0))) (do ((i 0 (+ i 1))) ((= i 4)) (float-vector-set! f i 2.5)) #t)
            (((f (make-float-vector 3 0.0)) (g (float-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 3)) (float-vector-set! f i (* 2.0 (float-vector-ref g i)))) #t)
            (((v (make-int-vector 5 0)) (w (int-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 5)) (int-vector-set! v i (int-vector-ref w i))) #t)
            (((s (make-string 4 #\a)) (t "xyz")) (do ((i 0 (+ i 1))) ((= i 4)) (string-set! s i (string-ref t i))) #t)
            (((k (- big 2))) (do ((i 0 (+ i 1))) ((= i 4)) (set! k (+ k i))) #t)
            (((k 0) (v (vector 1 2 3)) (n 3)) (do ((i 0 (+ i 1))) ((= i n)) (vector-set! v i 0) (set! k (+ k i))) #t)
            (((k 0) (v (vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 4)) (set! k (+ k i)) (vector-set! v i k)) #t)
            ;; list walks: to (), to an atom, from an atom, a body that moves
            ;; the variable itself
            (((y #f)) (do ((x '(1 2 3) (cdr x))) ((null? x)) (set! y (car x))) #t)
            (((y #f)) (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (set! y (car x))) #t)
            (((y #f)) (do ((x 5 (cdr x))) ((null? x)) (set! y x)))
            (((y 0)) (do ((x '(1 2 3) (cdr x))) ((null? x)) (set! x (cdr x))) #t)
            (((y 0)) (do ((x '(1 2 3 4) (cdr x))) ((null? x)) (set! x (cdr x))) #t)
            ;; one stepper, one body form, one result: an integer step that
            ;; meets the limit, one that skips it, a limit of another kind
            (((k 0) (n 5)) (do ((i 0 (+ i 1))) ((= i n) (list i k)) (set! k (+ k i))) #t)
            (((k 0) (n -5)) (do ((i 0 (+ i -1))) ((= i n) (list i k)) (set! k (+ k i))) #t)
            (((v (make-vector 8 0)) (n 5)) (do ((i 0 (+ i 2))) ((= i n) i) (vector-set! v i 1)) #t)
            (((k 0) (n 5.0)) (do ((i 0 (+ i 1))) ((= i n) (list i k)) (set! k (+ k i))))
            (((k 0) (n 3)) (do ((i 0 (+ i 1)) (m 10)) ((= n i) (list i m k)) (set! k (+ k i))) #t)
            (((k 0)) (do ((i 0 (+ i 1)) (n 4)) ((= i n) (list i k)) (set! k (+ k i))) #t)
            ;; the general runner, and initial values that see the enclosing
            ;; bindings, not the loop's
            (() (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j)) #t)
            (((i 10)) (do ((i 0 (+ i 1)) (j i)) ((= i 2) (list i j))) #t)
            (((i 10) (k 0)) (do ((i 0 (+ i 1))) ((= i i)) (set! k i)) #t)
            (((lst '(b c a d))) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x))) #t)
            (() (do ((i 0 (+ i 1)) (lst () (cons i lst))) ((= i 3) lst)) #t)
            (() (do ((i 0 (+ i 1))) ((= i undefined-n))))
            (() (do ((i 0 (+ i 1)) (i 1)) ((= i 3))) #f))))
       ())

;; The same compiled loop run again inside a compiled outer loop: every run
;; starts afresh, a counter a run gave back stays as it was, and a run whose
;; start or limit has changed kind or place runs as the general loop.
(check 'runs-again
       (lambda ()
         (faults
          `((() (do ((r 0 (+ r 1)) (acc () (cons (do ((i 0 (+ i 1))) ((and (> i r) i))) acc))) ((= r 3) acc)) #t)
            (() (do ((r 0 (+ r 1)) (acc () (cons (do ((i 0 (+ i 1))) ((= i r) i) (+ i 1)) acc))) ((= r 3) acc)) #t)
            (((k 0)) (do ((r 0 (+ r 1))) ((= r 3) k) (do ((i 0 (+ i 1))) ((= i r) i) (set! k (+ k i)))) #t)
            (((v (make-vector 6 0))) (do ((r 0 (+ r 1)) (acc () (cons (do ((i r (+ i 2))) ((= i 4) i) (vector-set! v i r)) acc))) ((= r 3) (list v acc))))
            (((k 0) (v (make-vector 4 0)))
             (do ((r 0 (+ r 1))) ((= r 3) (list k v)) (do ((i (- 2 r) (+ i 1))) ((= i 3)) (vector-set! v i r) (set! k (+ k 1)))) #t)
            (((k 0)) (do ((r 0 (+ r 1)) (s 0 0.5)) ((= r 3) k) (do ((i s (+ i 1))) ((>= i 2)) (set! k (+ k i)))))
            (((k 0) (l '((1 2) (3 . 4) ())))
             (do ((p l (cdr p))) ((null? p) k) (do ((x (car p) (cdr x))) ((null? x)) (set! k (+ k (car x))))))))) 
       ())

;; Counting loops whose one body form stores into a variable, run by
;; zv-optimize and by eval, then the variable read (and reassigned) after:
;; (bindings expr after). Stores of integers, past a fixnum (a bail), an
;; element read past the end (an error), a variable that changes kind
;; between runs, and values that keep or are not integers.
(define (both-after bindings expr after)
  (let ((run (lambda (e) (eval `(let ,bindings (let ((r (outcome (lambda () ,e)))) (list r ,after))) (rootlet)))))
    (list (run `(zv-optimize (list ',expr))) (run expr))))

;; kept: k kept, then assigned by a compiled integer set!, which writes in
;; place into a mutable integer: the kept value must not change.
(define kept '(let ((saved (list k))) (zv-optimize (list '(set! k (* 3 (+ k 1))))) (list saved k)))

(check 'loop-stores
       (lambda ()
         (let loop ((cases
                     `((((k 5)) (do ((i 0 (+ i 1))) ((= i 10)) (set! k (* 2 (+ i 0))))
                        ,kept)
                       (((k 0)) (do ((i 0 (+ i 1))) ((= i 10)) (set! k (+ k (* i 100000)))) ,kept)
                       (((k 3) (n 0)) (do ((i 0 (+ i 1))) ((= i n)) (set! k (* 2 (+ i 7)))) k)
                       (((k (- big 20))) (do ((i 0 (+ i 1))) ((= i 10)) (set! k (+ k (* i 2)))) k)
                       (((k 0) (v (int-vector 1 2 3))) (do ((i 0 (+ i 1))) ((= i 5)) (set! k (+ k (* 10000 (int-vector-ref v i))))) ,kept)
                       (((k (- big 20))) (do ((r 0 (+ r 1))) ((= r 2) k) (do ((i 0 (+ i 1))) ((= i 10)) (set! k (+ k (* i 2))))) k)
                       (((k 0)) (do ((r 0 (+ r 1)) (acc () (cons k acc))) ((= r 3) acc) (do ((i 0 (+ i 1))) ((= i 4)) (set! k (+ k (* i 9000) r)))) k)
                       (((k 0)) (do ((i 0 (+ i 1))) ((= i 4)) (set! k (+ i (vector-length (vector k 1))))) k)))
                    (bad ()))
           (if (null? cases)
               (reverse bad)
               (let* ((c (car cases)) (r (both-after (car c) (cadr c) (caddr c))))
                 (loop (cdr cases) (if (or (not compiling) (equal? (car r) (cadr r))) bad (cons (list c r) bad)))))))
       ())

;; A do inside a function body's compiled loop, called twice.
(define (caught thunk) (catch #t thunk (lambda (type info) type)))

(check 'in-a-body
       (lambda ()
         (let ((v (make-vector 4 0)) (w (vector 1 2 3 4)) (f (make-float-vector 3 0.0)) (k 0) (l ()))
           (do ((r 0 (+ r 1))) ((= r 2))
             (do ((i 0 (+ i 1))) ((= i 4)) (vector-set! v i (vector-ref w i)))
             (do ((i 0 (+ i 1))) ((>= i 3)) (float-vector-set! f i (+ 1.5 (float-vector-ref f i))))
             (do ((i 0 (+ i 1))) ((= i 4)) (set! k (+ k (vector-ref v i)))))
           (do ((r 0 (+ r 1))) ((= r 2))
             (do ((x '(a b . c) (cdr x))) ((not (pair? x))) (set! l (cons (car x) l))))
           (list (copy v) f k l (caught (lambda () (do ((r 0 (+ r 1))) ((= r 2)) (do ((i 2 (+ i 1))) ((= i 6)) (vector-set! v i 'z)))))
                 v)))
       '(#(1 2 3 4) #r(3.0 3.0 3.0) 20 (b a b a) out-of-range #(1 2 z z)))

(check 'fault-examples
       (lambda ()
         (define (fl a) (do ((i a (+ i 1))) ((= i 3) i) (display i)))
         (define (m lst) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x))))
         (list (outcome (lambda () (list (fl 0) (fl 0.0) (fl 0))))
               (m '(b c a d))
               (let ((v (make-vector 3 0))) (list (caught (lambda () (do ((i -2 (+ i 1))) ((= i 3)) (vector-set! v i 1)))) v))
               (caught (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (car x))))))
       '(((3 3.0 3) "0120.01.02.0012") (a d) (out-of-range #(0 0 0)) wrong-type-arg))

;; The counting runners, a one-stepper loop stepping in place and an integer
;; step meeting its limit allocate no cell per pass.
(define (allocation-of form)
  (let ((before (*zv* 'free-heap-size)))
    (let* ((r (zv-optimize (list form))) (used (- before (*zv* 'free-heap-size))))
      (or (not compiling) (< used 2000)))))
(define v10 (make-vector 10 0))
(define n50000 50000)
(check 'no-cell-per-pass
       (lambda ()
         (map allocation-of
              '((do ((i 0 (+ i 1))) ((= i n50000)) (vector-set! v10 (- i i) 1))
                (do ((i 0 (+ i 1))) ((= i n50000)) (vector-set! v10 (- i i) 1) (vector-set! v10 1 2))
                (do ((i 0 (+ i 2))) ((>= i 100000)) (vector-set! v10 (- i i) 1))
                (do ((i 0 (+ i 1))) ((= i n50000) i) (vector-set! v10 (- i i) 1)))))
       '(#t #t #t #t))

(finish)
