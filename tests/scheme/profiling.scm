;; The profiler: (*zv* 'profile) puts profile-in at the head of every closure
;; made afterwards; (*zv* 'profile-info) reads the counts and times per
;; function, and setting it to #f clears them. A profiled call left by an
;; error, throw, exit procedure or continuation ends its timing like a normal
;; return. The helpers are defined before profiling starts, so that they are
;; not profiled themselves; each profiled case clears the table first.

(load "lib/check.scm")

;; ---- helpers (not profiled) ----

(define (info) (*zv* 'profile-info))
(define (clear!) (set! (*zv* 'profile-info) #f))

;; the last position recorded for name, #f when none
(define (position-of name)
  (let ((i (info)))
    (and i
         (let ((names (car i)))
           (do ((k (- (length names) 1) (- k 1)))
               ((or (< k 0) (eq? (vector-ref names k) name)) (and (>= k 0) k)))))))

;; (calls depth start inclusive exclusive) of name's last position
(define (words name)
  (let ((k (position-of name)))
    (and k
         (let ((t (cadr (info))))
           (list (t (* 5 k)) (t (+ 1 (* 5 k))) (t (+ 2 (* 5 k))) (t (+ 3 (* 5 k))) (t (+ 4 (* 5 k))))))))
(define (calls name) (car (words name)))
(define (depth name) (cadr (words name)))
(define (start name) (caddr (words name)))
(define (inclusive name) (cadddr (words name)))
(define (exclusive name) (list-ref (words name) 4))

;; processor time: a loop long enough for the clock to move
(define (spin)
  (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i 20000) s)))

;; the profile-out procedure, found in the frame a profiled call slips under its body
(define (profile-out-of stack)
  (cond ((null? stack) #f)
        ((equal? (list-ref (car stack) 3) "dynamic_unwind_profile") (car (car stack)))
        (else (profile-out-of (cdr stack)))))

(define (ends-with? s tail)
  (and (string? s)
       (let ((n (string-length s)) (m (string-length tail)))
         (and (>= n m) (string=? (substring s (- n m) n) tail)))))

;; ---- before profiling ----

(check 'no-data-yet (lambda () (info)) #f)
(check 'clearing-accepts-only-false
       (lambda () (error-message (lambda () (set! (*zv* 'profile-info) 0))))
       '(wrong-type-arg "(set! (*zv* 'profile-info) 0): new value is an integer but should be #f (to clear the table)"))

;; Switching profiling on looks for profile.scm along the load path; there is
;; none, and profiling starts all the same.
(set! (*zv* 'profile) 1)

;; ---- counting and timing ----

(define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))

;; every call counts; only the outermost is timed, so no time is counted
;; twice and nothing of fib is nested in another profiled function
(check 'recursion
       (lambda ()
         (clear!)
         (fib 10)
         (let ((w (words 'fib)))
           (list (car w) (cadr w) (= (cadddr w) (list-ref w 4)))))
       '(177 0 #t))

;; the depth counts active calls; the start word is that of the outermost
(define (descend n) (if (= n 0) (list (list (depth 'descend) (start 'descend))) (cons (start 'descend) (descend (- n 1)))))
(check 'depth-and-start-inside-recursion
       (lambda ()
         (clear!)
         (let* ((r (descend 3)) (base (list-ref r 3)))
           (list (car base)
                 (and (= (car r) (cadr r) (caddr r) (cadr base)) #t)
                 (depth 'descend))))
       '(4 #t 0))

(define (leaf) (spin))
(define (middle) (leaf) (spin))
(define (top-level-fn) (middle) (middle))

;; a caller's exclusive time is its inclusive time less its callees' inclusive time
(check 'nested-times
       (lambda ()
         (clear!)
         (top-level-fn)
         (list (calls 'top-level-fn) (calls 'middle) (calls 'leaf)
               (> (inclusive 'leaf) 0)
               (= (exclusive 'leaf) (inclusive 'leaf))
               (= (exclusive 'middle) (- (inclusive 'middle) (inclusive 'leaf)))
               (= (exclusive 'top-level-fn) (- (inclusive 'top-level-fn) (inclusive 'middle)))
               (>= (inclusive 'top-level-fn) (inclusive 'middle) (inclusive 'leaf))))
       '(1 2 2 #t #t #t #t #t))

(define (two-values) (values 1 2))
(check 'multiple-values-leave-the-body
       (lambda () (clear!) (list (+ (two-values) 3) (calls 'two-values) (depth 'two-values)))
       '(6 1 0))

;; ---- the profile list ----

(define (defined-here) 1)
(check 'list-shape
       (lambda ()
         (clear!)
         (defined-here)
         (let ((i (info)) (k (position-of 'defined-here)))
           (list (length i)
                 (vector? (car i)) (int-vector? (cadr i)) (= (length (cadr i)) (* 5 (length (car i))))
                 (list-ref i 2)
                 (ends-with? (vector-ref (list-ref i 4) k) "profiling.scm")
                 (> (int-vector-ref (list-ref i 5) k) 0)
                 (list-ref i 6))))
       '(7 #t #t #t 1000000 #t #t ()))

(define (twin) 1)
(define first-twin twin)
(define (twin) 2)
(check 'a-name-at-two-positions-is-listed-once
       (lambda () (clear!) (first-twin) (twin) (first-twin) (list-ref (info) 6))
       '(twin))

(set! (*zv* 'profile-prefix) 'module-name)
(define module-fn
  (let ((module-name 'reader))
    (define (module-fn) 1)
    module-fn))
(check 'let-name-from-the-prefix
       (lambda () (clear!) (module-fn) (vector-ref (list-ref (info) 3) (position-of 'module-fn)))
       'reader)
(set! (*zv* 'profile-prefix) #f)

(check 'clearing
       (lambda () (clear!) (fib 3) (list (clear!) (info) (begin (fib 2) (calls 'fib))))
       '(#f #f 3))

;; clearing inside an active profiled call: the call's end finds nothing to
;; end, and the next call is counted and timed as usual
(define (clears-inside clear?) (if clear? (clear!)) (spin) 'ok)
(check 'clearing-inside-a-call
       (lambda ()
         (clear!)
         (clears-inside #t)
         (clears-inside #f)
         (list (calls 'clears-inside) (depth 'clears-inside) (> (inclusive 'clears-inside) 0)))
       '(1 0 #t))

;; recorded gensym names survive the collection of their functions
(check 'gensym-names-are-kept
       (lambda ()
         (clear!)
         (let ((names #f))
           (let ((g (gensym "profiled")) (p (gensym "place")))
             (set! names (list (symbol->string g) (symbol->string p)))
             (set! (*zv* 'profile-prefix) 'place-name)
             (let ((e (inlet 'place-name p)))
               (eval `(define (,g) 1) e)
               (eval (list g) e))
             (set! (*zv* 'profile-prefix) #f))
           (gc) (gc)
           (let* ((i (info)) (k (- (length (car i)) 1)))
             (equal? (list (symbol->string (vector-ref (car i) k)) (symbol->string (vector-ref (list-ref i 3) k)))
                     names))))
       #t)

;; ---- leaving a profiled body early ----

(define (fails x) (spin) (if x (error 'oops "failed") 'fine))
(define (throws) (spin) (throw 'tag 1))
(define (exits k) (spin) (k 'out))
(define (jumps k) (spin) (k 'out))

(check 'left-by-an-error
       (lambda ()
         (clear!)
         (catch #t (lambda () (fails #t)) (lambda args 'caught))
         (let ((after-error (words 'fails)))
           (fails #f)
           (list (car after-error) (cadr after-error) (> (cadddr after-error) 0)
                 (calls 'fails) (depth 'fails) (> (inclusive 'fails) (cadddr after-error)))))
       '(1 0 #t 2 0 #t))

(check 'left-by-throw
       (lambda ()
         (clear!)
         (catch 'tag (lambda () (throws)) (lambda args 'caught))
         (catch 'tag (lambda () (throws)) (lambda args 'caught))
         (list (calls 'throws) (depth 'throws) (> (inclusive 'throws) 0)))
       '(2 0 #t))

(check 'left-by-an-exit-procedure
       (lambda ()
         (clear!)
         (list (call-with-exit (lambda (k) (exits k))) (call-with-exit (lambda (k) (exits k)))
               (calls 'exits) (depth 'exits)))
       '(out out 2 0))

(check 'left-by-a-continuation
       (lambda ()
         (clear!)
         (list (call/cc (lambda (k) (jumps k))) (call/cc (lambda (k) (jumps k)))
               (calls 'jumps) (depth 'jumps) (> (inclusive 'jumps) 0)))
       '(out out 2 0 #t))

;; a continuation re-entering a body that has already returned: the second
;; return finds the call ended, and later calls are timed as usual
(define reentry #f)
(define (returns-twice) (call/cc (lambda (k) (set! reentry k))) 'back)
(check 'reentered-by-a-continuation
       (lambda ()
         (clear!)
         (let ((n 0))
           (returns-twice)
           (set! n (+ n 1))
           (if (< n 3) (reentry #f))
           (returns-twice)
           (list n (calls 'returns-twice) (depth 'returns-twice))))
       '(3 2 0))

;; ---- positions given by Scheme code ----

(check 'profile-in-positions
       (lambda ()
         (map (lambda (p) (error-type (lambda () (profile-in p (curlet)))))
              (list 'a 1.5 "0" -1 (- (expt 2 62)) 1000000000000 (expt 2 62))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg out-of-range out-of-range out-of-range out-of-range))

(define (stack-here) (*zv* 'stack))
(define profile-out (profile-out-of (stack-here)))
(check 'profile-out-positions
       (lambda ()
         (map (lambda (p) (error-type (lambda () (profile-out p #f))))
              (list 'a 2.0 -1 1000000000000 (expt 2 62))))
       '(wrong-type-arg wrong-type-arg out-of-range out-of-range out-of-range))
(check 'profile-out-error-text
       (lambda () (error-message (lambda () (profile-in -3 (curlet)))))
       '(out-of-range "profile-in first argument, -3, is out of range (it is negative)"))

;; a valid position from Scheme: profile-in outside a function records
;; nothing, and profile-out ends the current call at most once
(define (ended-early) (profile-out (position-of 'ended-early) #f) (spin) (depth 'ended-early))
;; (the thunk takes any arguments, so it runs as it is: the ways' named
;; function would be profiled itself)
(check 'valid-positions-from-scheme
       (lambda args
         (clear!)
         (list (profile-in 0 (curlet)) (info) (ended-early) (ended-early) (calls 'ended-early) (depth 'ended-early)))
       '(#f #f 0 0 2 0))

(set! (*zv* 'profile) 0)
(define (made-after-profiling) 1)
(check 'profiling-off
       (lambda () (clear!) (made-after-profiling) (info))
       #f)

(finish)
