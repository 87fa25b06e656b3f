;; An error raised and caught inside a procedure that C code applies (a
;; let's fallback, a function port's procedure, a method, a setter, a hash
;; table's mapper, a vector's typer, a reader of #-syntax) is over once its
;; handler has run: the procedure goes on and the C code gets its value. It
;; used to end the whole evaluation silently, with exit status 0. Each case
;; runs three ways (see lib/check.scm).

(load "lib/check.scm")

(define (safe-car x) (catch #t (lambda () (car x)) (lambda args 'caught)))
(define (typer-int? x) (safe-car x) (integer? x))

(for-each
 (lambda (row) (check (car row) (cadr row) (caddr row)))
 (list
  (list 'let-ref-fallback
        (lambda () (let ((e (openlet (inlet 'let-ref-fallback (lambda (e s) (safe-car 1)))))) (list (e 'zz) 'after)))
        '(caught after))
  (list 'output-function-port
        (lambda ()
          (let ((seen '()))
            (let ((p (open-output-function (lambda (c) (set! seen (cons (safe-car c) seen))))))
              (write-char #\a p)
              (list seen 'after))))
        '((caught) after))
  (list 'input-function-port
        (lambda () (let ((p (open-input-function (lambda (x) (safe-car x) #\z)))) (list (read-char p) 'after)))
        '(#\z after))
  (list 'object->string-method
        (lambda () (let ((e (openlet (inlet 'object->string (lambda args (safe-car 1) "S"))))) (list (object->string e) 'after)))
        '("S" after))
  (list 'setter
        (lambda ()
          (let ((e (let ((x 1)) (set! (setter 'x) (lambda (s v) (safe-car v) (* 2 v))) (curlet))))
            (let-set! e 'x 4)
            (list (e 'x) 'after)))
        '(8 after))
  (list 'let-temporarily-setter
        (lambda ()
          (let ((e (let ((x 1)) (set! (setter 'x) (lambda (s v) (safe-car v) (* 2 v))) (curlet))))
            (list (with-let e (let-temporarily ((x 3)) x)) (e 'x) 'after)))
        '(6 2 after))
  (list 'hash-table-mapper
        (lambda ()
          (let ((h (make-hash-table 8 (cons (lambda (a b) (= a b)) (lambda (x) (safe-car x) 0)))))
            (hash-table-set! h 1 2)
            (list (h 1) 'after)))
        '(2 after))
  (list 'vector-typer
        (lambda () (let ((v (make-vector 3 0 typer-int?))) (vector-set! v 0 5) (list v 'after)))
        '(#(5 0 0) after))
  (list 'sharp-reader
        (lambda () (let-temporarily ((*#readers* (list (cons #\Q (lambda (s) (safe-car s) 42))))) (list (eval-string "#Qabc") 'after)))
        '(42 after))))

;; let-temporarily putting a place back through a procedure's setter
(define acc-store (vector 1))
(define acc (dilambda (lambda () (vector-ref acc-store 0)) (lambda (v) (safe-car v) (vector-set! acc-store 0 v))))
(check 'let-temporarily-place
       (lambda () (list (let-temporarily (((acc) 5)) (acc)) (acc) 'after))
       '(5 1 after))

;; the evaluator's own nested runs: a callee that an earlier operand rebinds
;; is applied in one, while the call's other operands wait
(define rebound-callee list)
(define (catching-callee . args) (list 'h (safe-car 1)))
(define (rebinding-caller)
  (list 5 (let-set! (rootlet) 'rebound-callee catching-callee) (rebound-callee 1) 'after))
(check 'rebound-callee
       (lambda () (set! rebound-callee list) (rebinding-caller))
       (list 5 catching-callee '(h caught) 'after))

(finish)
