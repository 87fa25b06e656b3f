;; The checks shared by the Scheme test files. (check name thunk want) runs
;; the body of the thunk three ways, and each must give want:
;;   at top level: a fresh copy of the body, evaluated as a top-level form in
;;     a new let over the thunk's environment, so it is classified form by
;;     form as it runs;
;;   by the first call: another fresh copy, as the body of a function that
;;     eval defines by name in a new let over that environment (its body is
;;     classified when the function is made, as a defined function's is, so
;;     the fast paths of named functions run), called once;
;;   by the second call: that function called again, running the operations
;;     the first call stored.
;; The copies share no annotation with the thunk's own code or each other; the
;; data of quote forms are not copied (they stay shared, cycles and all).
;; A failed way prints FAIL, the case, the form, the way and both values;
;; an error that escapes a way ends the file, as any uncaught error does. A
;; thunk that is not a closure of no parameters is called twice instead.
;; (finish) prints "N passed, N failed" and exits 1 when anything failed.

(define passed 0)
(define failed 0)

;; A copy of every pair of tree except the data of quote forms; shared and
;; cyclic structure is copied as it is. Loops along cdrs, recurs on cars.
(define (check-copy-code tree)
  (let ((copies (make-hash-table 31 eq?)))
    (define (new-pair p)
      (let ((n (cons #f '())))
        (hash-table-set! copies p n)
        n))
    (define (quote-form? x) (and (eq? (car x) 'quote) (pair? (cdr x))))
    (define (copy x)
      (cond ((not (pair? x)) x)
            ((hash-table-ref copies x))
            ((quote-form? x)
             (let ((n (new-pair x)))
               (set-car! n 'quote)
               (set-cdr! n (let ((tail (hash-table-ref copies (cdr x))))
                             (or tail
                                 (let ((t (new-pair (cdr x))))
                                   (set-car! t (cadr x)) ; the datum itself is shared
                                   (set-cdr! t (copy (cddr x)))
                                   t))))
               n))
            (else
             (let ((head (new-pair x)))
               (let loop ((src x) (dst head))
                 (set-car! dst (copy (car src)))
                 (let ((next (cdr src)))
                   (cond ((not (pair? next)) (set-cdr! dst next))
                         ((hash-table-ref copies next) (set-cdr! dst (hash-table-ref copies next)))
                         ((quote-form? next) (set-cdr! dst (copy next)))
                         (else (let ((n (new-pair next)))
                                 (set-cdr! dst n)
                                 (loop next n))))))
               head))))
    (copy tree)))

;; The body of a closure of no parameters, or #f for any other procedure.
(define (check-body thunk)
  (let ((source (procedure-source thunk)))
    (and (pair? source)
         (memq (car source) '(lambda lambda*))
         (pair? (cdr source))
         (null? (cadr source))
         (pair? (cddr source))
         (cddr source))))

;; The three ways, as a list of (way . value).
(define (check-three-ways thunk body)
  (let* ((e (funclet thunk))
         (maker (car (procedure-source thunk)))
         (top (eval (cons 'begin (check-copy-code body)) (sublet e)))
         (f (eval (list 'let '() (cons (if (eq? maker 'lambda) 'define 'define*) (cons (list 'check-way) (check-copy-code body)))
                        'check-way)
                  e))
         (first (f))
         (second (f)))
    (list (cons "at top level" top)
          (cons "by the function's first call" first)
          (cons "by the function's second call" second))))

(define (check name thunk want)
  (let* ((body (check-body thunk))
         (results (if body
                      (check-three-ways thunk body)
                      (let* ((first (thunk)) (second (thunk)))
                        (list (cons "by the first call" first) (cons "by the second call" second)))))
         (form (cond ((not body) thunk)
                     ((null? (cdr body)) (car body))
                     (else (cons 'begin body))))
         (ok #t))
    (for-each
     (lambda (r)
       (unless (equal? (cdr r) want)
         (set! ok #f)
         (display "FAIL ") (write name) (display ": ") (write form)
         (display " ") (display (car r))
         (display ": got ") (write (cdr r)) (display ", want ") (write want) (newline)))
     results)
    (if ok
        (set! passed (+ passed 1))
        (set! failed (+ failed 1)))))

;; the error type a thunk raises, or its value when it raises nothing
(define (error-of thunk)
  (catch #t thunk (lambda (type info) type)))

;; the error a thunk raises as (type control-string), or 'no-error
(define (error-control thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (car info)))))

;; the formatted message of the error a thunk raises, or 'no-error
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (apply format #f info))))

;; (type formatted-message) of the error a thunk raises, or 'no-error
(define (error-message thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

;; the error type a thunk raises, or 'no-error
(define (error-type thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) type)))

(define (finish)
  (display passed) (display " passed, ") (display failed) (display " failed") (newline)
  (flush-output-port)
  (if (> failed 0) (exit 1)))
