;; The reporting fields of *zv*: the memory report's fixed entries and
;; shapes, the active catches, the frame list, C types and file names.

(load "lib/check.scm")

(define mu (*zv* 'memory-usage))

(check 'fixed-entries
       (lambda () (list (let-ref mu 'small_ints) (let-ref mu 'cell-size) (car (let-ref mu 'symbol-table))))
       '((8192 393216 . "393.2k") 48 32749))

(check 'heap-size-in-bytes
       (lambda ()
         (let ((h (let-ref mu 'heap-size)))
           (list (= (car h) (*zv* 'heap-size)) (= (cadr h) (* 64 (car h))) (string? (cddr h)))))
       '(#t #t #t))

(check 'free-list-bins
       (lambda ()
         (let ((f (let-ref mu 'free-lists)))
           (list (car (car f)) (car (cadr f)) (length (cdr (cadr f))))))
       '(bytes bins 18))

(check 'types-ascending-and-large
       (lambda ()
         (let loop ((ts (let-ref mu 'types)) (ok #t))
           (if (null? ts) ok
               (loop (cdr ts) (and ok (symbol? (caar ts)) (> (cdar ts) 50))))))
       #t)

;; no C types or C objects here: their entries are left out
(check 'absent-entries
       (lambda () (list (let-ref mu 'c-types) (let-ref mu 'c-objects) (*zv* 'c-types)))
       '(#<undefined> #<undefined> ()))

(check 'vectors-shape
       (lambda () (let ((v (let-ref mu 'vectors))) (list (length v) (cadr v) (list-ref v 3) (list-ref v 5) (list-ref v 7))))
       '(9 vlen fvlen ivlen bvlen))

(check 'catches-innermost-first
       (lambda ()
         (catch 'outer
                (lambda () (catch #t (lambda () (catch 'inner (lambda () (*zv* 'catches)) list)) list))
                list))
       '(inner #t outer))

(check 'stack-frames
       (lambda ()
         (let ((s (*zv* 'stack)))
           (list (pair? s)
                 (let loop ((s s) (ok #t))
                   (if (null? s) ok
                       (loop (cdr s) (and ok (= (length (car s)) 4) (string? (list-ref (car s) 3)))))))))
       '(#t #t))

(check 'file-names-start-with-the-standard-ports
       (lambda () (let ((f (*zv* 'file-names))) (list (car f) (cadr f) (caddr f))))
       '("*stdout*" "*stderr*" "*stdin*"))

(check 'read-only
       (lambda () (map (lambda (f) (error-type (lambda () (let-set! *zv* f 1)))) '(memory-usage stack catches c-types)))
       '(immutable-error immutable-error immutable-error immutable-error))

(check 'protected-objects-copy
       (lambda ()
         (let ((v (*zv* 'gc-protected-objects)))
           (list (vector? v) (= (vector-length v) (cdr (let-ref (*zv* 'memory-usage) 'gc-protected-objects)))
                 (not (eq? v (*zv* 'gc-protected-objects))))))
       '(#t #t #t))

(check 'symbol-table-holds-every-symbol
       (lambda ()
         (let ((v (symbol-table)) (g (gensym)))
           (list (vector? v) (not (not (memq 'car (vector->list v))))
                 (not (not (memq g (vector->list (symbol-table))))))))
       '(#t #t #t))

(finish)
