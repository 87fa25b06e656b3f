;; A value the program has dropped is gone after (gc), also when its last use
;; was as the argument of a call: a weak table no longer shows its key, a
;; gensym leaves the symbol table, and a file port is closed (so its bytes
;; are written). The calls pass their arguments in reused lists, and the
;; searches and sorts keep them in scratch registers and lets of their own.

(load "lib/check.scm")

(define v (make-vector 4 0))

;; each key goes through calls of one to four arguments, built-ins and
;; closures, searches and sorts, then nothing holds it
(check 'weak-keys-passed-to-calls
       (lambda ()
         (let ((wh (make-weak-hash-table)))
           (define (put) (hash-table-set! wh (list 1 2) 1) 0)
           (define (put-then)
             (let ((k (list 3)))
               (hash-table-set! wh k 1)
               (length k)
               (eq? k v)
               (vector-set! v 0 k)
               (vector k k k k)
               (vector-set! v 0 0))
             0)
           (define (through-searches)
             (let ((k (list 4)))
               (hash-table-set! wh k 1)
               (member k (list 1 k) (lambda (a b) (eq? a b)))
               (assoc k (list (list k)) (lambda (a b) (vector-set! v 1 b) (eq? a b)))
               (vector-set! v 1 0)
               (reverse k)
               (sort! (list k (list 3)) (lambda (a b) (< (car a) (car b)))))
             0)
           (put)
           (put-then)
           (through-searches)
           (gc)
           (gc)
           (hash-table-entries wh)))
       0)

(check 'gensyms-passed-to-calls
       (lambda ()
         (let ((names ()))
           (define (make-one)
             (let ((g (gensym)))
               (set! names (cons (symbol->string g) names))
               (symbol->string g)
               (eq? g 'x)
               0))
           (make-one)
           (make-one)
           (gc)
           (gc)
           (map (lambda (name) (gensym? (string->symbol name))) names)))
       '(#f #f))

(define port-file (read-line (open-input-string (system "mktemp /tmp/zv-dropped-XXXXXXXX" #t))))

(check 'dropped-file-port-is-closed
       (lambda ()
         (define (write-and-drop)
           (let ((p (open-output-file port-file)))
             (write-char #\a p)
             (write-char #\b p)
             #f))
         (write-and-drop)
         (gc)
         (gc)
         (call-with-input-file port-file (lambda (p) (read-string 10 p))))
       "ab")

;; A named function whose calls refill one let of its own keeps no argument of
;; a call that has returned: each key goes through such functions of one to
;; five parameters, with one form or several, a default, apply and a nested
;; operand, then nothing holds it
(check 'weak-keys-passed-to-closures
       (lambda ()
         (let ((wh (make-weak-hash-table)))
           (define (c1 x) (pair? x))
           (define (c2 x y) (car y))
           (define (c3 x y z) (vector-set! v 3 z) (vector-set! v 3 0) x)
           (define (c5 a b c d e) (length e))
           (define* (s1 x (y 2)) (if (pair? x) y 0))
           (define (put n)
             (let ((k (list n)))
               (hash-table-set! wh k 1)
               (c1 k)
               (list (c2 1 k) (c2 k (cdr (list 0 k))))
               (c3 (car k) 2 k)
               (c5 1 2 3 4 k)
               (s1 k)
               (s1 :y k :x 1)
               (apply c2 (list 1 k)))
             0)
           (put 1)
           (put 2)
           (gc)
           (gc)
           (hash-table-entries wh)))
       0)

(check 'gensyms-passed-to-closures
       (lambda ()
         (let ((names ()))
           (define (name-of g) (symbol->string g))
           (define (same? g h) (eq? g h))
           (define (make-one)
             (let ((g (gensym)))
               (set! names (cons (name-of g) names))
               (same? g 'x)
               0))
           (make-one)
           (make-one)
           (gc)
           (gc)
           (map (lambda (name) (gensym? (string->symbol name))) names)))
       '(#f #f))

(check 'dropped-file-port-passed-to-closure
       (lambda ()
         (define (put-char c p) (write-char c p))
         (define (write-and-drop)
           (let ((p (open-output-file port-file)))
             (put-char #\c p)
             (put-char #\d p)
             #f))
         (write-and-drop)
         (gc)
         (gc)
         (call-with-input-file port-file (lambda (p) (read-string 10 p))))
       "cd")

(delete-file port-file)

;; A call still running keeps its arguments through a collection: in its
;; body, in a default, under its own recursive calls and in a tail call
(check 'running-calls-keep-their-arguments
       (lambda ()
         (let ((wh (make-weak-hash-table)))
           (define (count-after-gc x) (gc) (gc) (list (hash-table-entries wh) (car x)))
           (define* (with-default x (y (begin (gc) (car x)))) (list (car x) y))
           (define (sum x n) (if (= n 0) (begin (gc) 0) (+ (car x) (sum x (- n 1)))))
           (define (first-after-gc x) (gc) (car x))
           (define (pass-on x) (first-after-gc (cdr x)))
           (list (count-after-gc (let ((k (list 5))) (hash-table-set! wh k 1) k))
                 (with-default (list 6))
                 (sum (list 2) 4)
                 (pass-on (list 0 7)))))
       '((1 5) (6 6) 8 7))

;; member and assoc keep their own copy of an argument list they were lent:
;; the test's calls of three arguments refill the one lent to them
(check 'searches-keep-their-arguments
       (lambda ()
         (define (search-member x l p) (member x l p))
         (define (search-assoc x l p) (assoc x l p))
         (list (search-member 2 (list 1 2 3) (lambda (a b) (vector-set! v 2 b) (= a b)))
               (search-assoc 2 (list (list 1) (list 2)) (lambda (a b) (vector-set! v 2 b) (= a b)))))
       '((2 3) (2)))

;; A loop keeps nothing of its last pass once it has ended: the variables of
;; a do loop (compiled or not, nested, stepped or set in the body, its value
;; returned), of a named let (one to three variables, its loop reached through
;; if, when or cond, numbers counted in an enclosing let) and of let*, then
;; nothing holds the keys, gensyms or port they had
(define (id x) x)

(check 'weak-keys-left-in-loops
       (lambda ()
         (let ((wh (make-weak-hash-table)))
           (define (put k) (hash-table-set! wh k 1) k)
           (define (do-set) (do ((i 0 (+ i 1)) (k #f)) ((= i 3)) (set! k (list i)) (put k)) 0)
           (define (do-steps) (do ((i 0 (+ i 1)) (k (list 0) (list i)) (j 0 (+ j 2))) ((= i 3)) (put k)) 0)
           (define (do-value) (car (do ((i 0 (+ i 1)) (k #f)) ((= i 3) (list k)) (set! k (list i)) (put k))) 0)
           (define (do-nested)
             (do ((i 0 (+ i 1))) ((= i 2)) (do ((j 0 (+ j 1)) (k #f)) ((= j 2)) (set! k (list i j)) (put k)))
             0)
           (define (do-let) (do ((i 0 (+ i 1))) ((= i 3)) (let ((k (vector i))) (put k))) 0)
           (define (loop-1) (let loop ((k (id (list 0)))) (put k) (if (< (car k) 2) (loop (id (list (+ 1 (car k))))))) 0)
           (define (loop-2) (let loop ((i 0) (k (id (list 0)))) (put k) (if (< i 2) (loop (+ i 1) (id (list i))))) 0)
           (define (loop-3) (let loop ((i 0) (j 1) (k (list 0))) (put k) (when (< i 2) (loop (+ i 1) j (list i)))) 0)
           (define (loop-cond) (let loop ((i 0) (k (id (list 0)))) (put k) (cond ((< i 2) (loop (+ i 1) (id (list i)))))) 0)
           (define (loop-numbers) (let ((k (put (list 9)))) (let loop ((i 0) (n 0)) (if (< i 50) (loop (+ i 1) (+ n i)) n))) 0)
           (define (loop-in-do) (do ((i 0 (+ i 1))) ((= i 2)) (let loop ((j 0) (k (list i))) (put k) (if (< j 2) (loop (+ j 1) (list j))))) 0)
           ;; a loop that runs long enough to be compiled, whose compile fails
           (define (loop-uncompiled)
             (let ((k (put (list 9)))) (let loop ((i 0) (n 0)) (if (>= i 40) n (loop (+ i 1) (car (list i))))))
             0)
           (define (star) (let* ((k (list 1)) (j (cons k k))) (put k) (put j) 0))
           (define (mapped) (for-each (lambda (i) (put (list i))) '(1 2)) (map (lambda (i) (put (list i)) i) '(1 2)) 0)
           ;; each shape on its own table: a later loop may take over what kept an earlier one's key
           (map (lambda (f)
                  (set! wh (make-weak-hash-table))
                  (f)
                  (f)
                  (gc)
                  (gc)
                  (hash-table-entries wh))
                (list do-set do-steps do-value do-nested do-let loop-1 loop-2 loop-3 loop-cond loop-numbers
                      loop-in-do loop-uncompiled star mapped))))
       '(0 0 0 0 0 0 0 0 0 0 0 0 0 0))

(check 'gensyms-left-in-loops
       (lambda ()
         (let ((names ()))
           (define (note g) (set! names (cons (symbol->string g) names)) g)
           (define (do-set) (do ((i 0 (+ i 1)) (g #f)) ((= i 2)) (set! g (note (gensym)))) 0)
           (define (named) (let loop ((i 0) (g (id (note (gensym))))) (if (< i 1) (loop (+ i 1) (id (note (gensym))))))
             0)
           (do-set)
           (named)
           (gc)
           (gc)
           (map (lambda (name) (gensym? (string->symbol name))) names)))
       '(#f #f #f #f))

(define loop-port-file (read-line (open-input-string (system "mktemp /tmp/zv-dropped-XXXXXXXX" #t))))

(check 'dropped-file-port-left-in-loop
       (lambda ()
         (define (write-and-drop)
           (do ((i 0 (+ i 1)) (p #f)) ((= i 1))
             (set! p (open-output-file loop-port-file))
             (write-char #\e p)
             (write-char #\f p))
           #f)
         (write-and-drop)
         (gc)
         (gc)
         (call-with-input-file loop-port-file (lambda (p) (read-string 10 p))))
       "ef")

(delete-file loop-port-file)

;; (zv-optimize form) runs its compiled form at once: the let it ran in
;; goes when nothing else holds it (the optimizer-off build compiles
;; nothing, and kept the let all the same)
(check 'weak-key-in-zv-optimize-let
       (lambda ()
         (let ((wh (make-weak-hash-table)))
           (define (run) (let ((k (list 1 2))) (hash-table-set! wh k 1) (zv-optimize (list '(+ (car k) 1)))))
           (let ((v (run)))
             (gc)
             (gc)
             (list (hash-table-entries wh) (or (eqv? v 2) (eq? v #<undefined>))))))
       '(0 #t))

;; What a loop's let still reaches after the loop stays: a closure made in
;; the body, a continuation taken in it, a loop that runs again
(check 'loops-keep-what-is-still-held
       (lambda ()
         (let ((wh (make-weak-hash-table)) (saved #f) (k-saved #f))
           (define (put k) (hash-table-set! wh k 1) k)
           (define (do-closure) (do ((i 0 (+ i 1)) (k #f)) ((= i 2)) (set! k (put (list i))) (set! saved (lambda () k))))
           (define (named-closure) (let loop ((i 0) (k (id (put (list 5))))) (if (< i 1) (loop (+ i 1) (id (put (list 6)))) (lambda () k))))
           (define (do-continuation)
             (do ((i 0 (+ i 1)) (k #f)) ((= i 2) 0)
               (set! k (put (list 7 i)))
               (if (= i 1) (call/cc (lambda (c) (set! k-saved c))))))
           (define (again) (let loop ((i 0) (k (id (list 8)))) (if (= i 0) (begin (gc) (gc) (loop 1 (id (car k)))) k)))
           (do-closure)
           (let ((f (named-closure)) (v (do-continuation)))
             (gc)
             (gc)
             (list (hash-table-entries wh) (saved) (f) v (procedure? k-saved) (again)))))
       '(4 (1) (6) 0 #t 8))

(finish)
