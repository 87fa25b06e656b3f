;; Helpers of the compiled-cell tests: an expression run through
;; zv-optimize and through eval, each in a fresh let of the same bindings,
;; must give the same outcome (its value, or its error's type and text) and
;; leave the same state behind.

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

(define (outcome thunk)
  (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))

;; (compiled-outcome compiled-state general-outcome general-state) for expr,
;; each run in a fresh let of bindings; state is the value of after there.
(define (both bindings expr after)
  (let ((run (lambda (compiled?)
               (eval `(let ,bindings
                        (let ((r (outcome (lambda ()
                                            ,(if compiled? `(zv-optimize (list ',expr)) expr)))))
                          (list r ,after)))
                     (rootlet)))))
    (append (run #t) (run #f))))

;; Each case is (bindings expr after) or (bindings expr after want-chain).
;; Gives the cases whose compiled outcome or state differs from eval's, or
;; that were to compile and did not, as (bindings expr results).
(define (faults cases)
  (let loop ((cases cases) (bad ()))
    (if (null? cases)
        (reverse bad)
        (let* ((c (car cases))
               (r (both (car c) (cadr c) (caddr c)))
               (compiled (car r))
               (want (and compiling (pair? (cdddr c)) (cadddr c)))
               (ok (if (eq? compiled #<undefined>)
                       (not want)
                       (and compiling (equal? compiled (caddr r)) (equal? (cadr r) (cadddr r))))))
          (loop (cdr cases) (if ok bad (cons (list (car c) (cadr c) r) bad)))))))

(define big (*zv* 'most-positive-fixnum))
