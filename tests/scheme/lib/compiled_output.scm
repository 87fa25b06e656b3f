;; Helpers of the tests of do forms compiled whole: an expression run through
;; zv-optimize and through eval, each in a fresh let of the same bindings,
;; must give the same value or error and write the same output.

(define compiling (not (eq? (zv-optimize (list 1)) #<undefined>)))

;; the value or (error type message), and what the form wrote
(define (outcome thunk)
  (let* ((value #f)
         (out (with-output-to-string
                (lambda ()
                  (set! value (catch #t thunk (lambda (type info) (list 'error type (apply format #f info)))))))))
    (list value out)))

;; (compiled general) for expr in a let of bindings; each gets fresh bindings
(define (both bindings expr)
  (list (eval `(let ,bindings (outcome (lambda () (zv-optimize (list ',expr))))) (rootlet))
        (eval `(let ,bindings (outcome (lambda () ,expr))) (rootlet))))

;; Each case is (bindings expr) or (bindings expr want-chain): #t must
;; compile, #f must not; the faults come back as (bindings expr compiled general).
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
               (ok (if (eq? (car compiled) #<undefined>)
                       (not want)
                       (and compiling (not refused) (equal? compiled general)))))
          (loop (cdr cases) (if ok bad (cons (list (car c) (cadr c) compiled general) bad)))))))
