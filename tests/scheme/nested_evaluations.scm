;; Evaluations started from C inside other ones (a hash-table checker, a
;; print method) that nest without end stop with stack-too-big instead of
;; overrunning the machine stack, and the interpreter goes on.

(load "lib/check.scm")

(define h (make-hash-table 8 (cons (lambda (a b) (h a) #t) (lambda (k) 0))))
(set! (h 1) 1)
(define (printed x) (object->string (openlet (inlet 'object->string (lambda (e . args) (printed 1))))))

(check 'runaway-nesting
       (lambda ()
         (list (error-type (lambda () (h 1)))
               (error-type (lambda () (printed 1)))))
       '(stack-too-big stack-too-big))

(check 'goes-on-afterwards
       (lambda () (list (sort! (vector 3 2 1) <) (+ 1 2)))
       '(#(1 2 3) 3))

(finish)
