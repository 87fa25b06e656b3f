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

(delete-file port-file)

;; member and assoc keep their own copy of an argument list they were lent:
;; the test's calls of three arguments refill the one lent to them
(check 'searches-keep-their-arguments
       (lambda ()
         (define (search-member x l p) (member x l p))
         (define (search-assoc x l p) (assoc x l p))
         (list (search-member 2 (list 1 2 3) (lambda (a b) (vector-set! v 2 b) (= a b)))
               (search-assoc 2 (list (list 1) (list 2)) (lambda (a b) (vector-set! v 2 b) (= a b)))))
       '((2 3) (2)))

(finish)
